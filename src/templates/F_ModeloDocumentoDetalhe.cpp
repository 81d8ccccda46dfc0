/*
 * Edits the list's current template in place: every data-aware control is bound to the list's own
 * data source, so there is no copy of the row. The constructor needs a template list, taken from
 * the parent or from F_ModeloDocumento, and throws without one. A document template (TIPO "D")
 * keeps a file in MODELO with its name in NOME_ARQUIVO. "Abrir" writes that file to a private
 * temporary folder and hands the path to the placement editor. Any other kind opens the report
 * designer: LoadReport reads the template through ppCDS_Reports and builds data sources from the
 * template's stored queries via QueryPreparation. The designer saves the layout back through
 * TemplateLayoutStore, and each post or delete on ppCDS_Reports is applied to the database at
 * once. Before leaving for an editor, SaveBeforeLeaving posts the row and applies it.
 */
#include "templates/F_ModeloDocumentoDetalhe.h"

#include "framework/DialogService.h"
#include "framework/ModalRunner.h"
#include "framework/data/DataAware.h"
#include "lookup/EditEvents.h"
#include "lookup/vlPesquisa.h"
#include "printing/QueryPreparation.h"
#include "printing/ReportRunner.h"
#include "printing/office/DocumentFiller.h"
#include "report/designer/ReportDesigner.h"
#include "session/Global_Library.h"
#include "session/SharedRoutines.h"
#include "session/Statements.h"
#include "templates/DetailEditors.h"
#include "templates/F_ModeloDocumento.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTemporaryDir>

namespace velta {

namespace {

// Only the key of ppCDS_Reports carries these flags, so rows are found and updated by
// ID_MODELO_DOCUMENTO.
constexpr auto kInKey = db::ProviderFlag::InUpdate | db::ProviderFlag::InWhere | db::ProviderFlag::InKey;
const QString kId = QStringLiteral("ID_MODELO_DOCUMENTO");
const QString kTipo = QStringLiteral("TIPO");
const QString kNomeArquivo = QStringLiteral("NOME_ARQUIVO");
const QString kModelo = QStringLiteral("MODELO");

QString warningCaption()
{
    // The screen's class is used as the translation context, so these captions share the screen's
    // translations.
    return QCoreApplication::translate("velta::TF_ModeloDocumentoDetalhe", ".:: Advertência ::.");
}
QString noticeCaption()
{
    return QCoreApplication::translate("velta::TF_ModeloDocumentoDetalhe", ".:: Aviso ::.");
}

bool editing(const db::ClientDataSet* ds)
{
    // Insert counts as editing too, so a new row is posted, not put into Edit again.
    return ds->State() == db::DataSetState::Edit || ds->State() == db::DataSetState::Insert;
}

QLabel* caption(const QString& name, const QString& text, QWidget* parent, int x, int y)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->move(x, y);
    // The label is placed first and then sized to fit its text.
    l->adjustSize();
    return l;
}

data::DBText* sunkenText(const QString& name, QWidget* parent, const QRect& geometry)
{
    auto* t = new data::DBText(parent);
    t->setObjectName(name);
    t->setGeometry(geometry);
    t->setFrameShape(QFrame::Panel);
    t->setFrameShadow(QFrame::Sunken);
    return t;
}

QPushButton* pushButton(const QString& name, const QString& text, QWidget* parent,
                        const QRect& geometry)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setGeometry(geometry);
    b->setAutoDefault(false);
    return b;
}

} // namespace

TF_ModeloDocumentoDetalhe::TF_ModeloDocumentoDetalhe(QWidget* parent)
    : TCF_DetailGrid7(parent), list_(qobject_cast<TF_ModeloDocumento*>(parent))
{
    // The fallback is the most recently launched list. With neither, nothing can be bound, so
    // construction throws.
    if (!list_)
        list_ = F_ModeloDocumento;
    if (!list_)
        throw std::logic_error("TF_ModeloDocumentoDetalhe: nenhuma lista de modelos aberta");
    setObjectName(QStringLiteral("F_ModeloDocumentoDetalhe"));
    setWindowTitle(tr("Detalhes do Modelo Documento"));
    setClientSize(624, 262);
    ToolButton1 = addToolSeparator(QStringLiteral("ToolButton1"));

    db::Connection* conn = connection();
    // All bindings below use this source, so changes land directly in list_->Main_CDS.
    db::DataSource* row = list_->Main_DTS;
    QWidget* area = clientArea();

    // ---- name, kind and folder of the list's current template -----------------------------
    Label1 = caption(QStringLiteral("Label1"), tr("Código"), area, 8, 10);
    DBText1 = sunkenText(QStringLiteral("DBText1"), area, QRect(8, 28, 90, 21));
    DBText1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label2 = caption(QStringLiteral("Label2"), tr("Descrição"), area, 110, 10);
    DBEditDESCRICAO = new data::DBEdit(area);
    DBEditDESCRICAO->setObjectName(QStringLiteral("DBEditDESCRICAO"));
    DBEditDESCRICAO->setGeometry(110, 28, 290, 21);
    DBEditDESCRICAO->setCharCase(data::CharCase::UpperCase);
    DBEditDESCRICAO->setMaxLength(40);
    Label2->setBuddy(DBEditDESCRICAO);
    Label3 = caption(QStringLiteral("Label3"), tr("Tipo"), area, 412, 10);
    cxDBRadioGroupTIPO = new data::DBRadioGroup(area);
    cxDBRadioGroupTIPO->setObjectName(QStringLiteral("cxDBRadioGroupTIPO"));
    cxDBRadioGroupTIPO->setGeometry(412, 24, 204, 30);
    cxDBRadioGroupTIPO->setColumns(2);
    cxDBRadioGroupTIPO->setItems({tr("Documento"), tr("Relatório")});
    cxDBRadioGroupTIPO->setValues({QStringLiteral("D"), QStringLiteral("R")});
    cxDBRadioGroupTIPO->layout()->setContentsMargins(8, 2, 4, 2);
    Label3->setBuddy(cxDBRadioGroupTIPO);

    Label4 = caption(QStringLiteral("Label4"), tr("Pasta"), area, 8, 60);
    DBEditID_GRUPO_DOCUMENTO_PASTA = new data::DBEdit(area);
    DBEditID_GRUPO_DOCUMENTO_PASTA->setObjectName(QStringLiteral("DBEditID_GRUPO_DOCUMENTO_PASTA"));
    DBEditID_GRUPO_DOCUMENTO_PASTA->setGeometry(8, 78, 90, 21);
    DBEditID_GRUPO_DOCUMENTO_PASTA->setAlignment(Qt::AlignRight);
    Label4->setBuddy(DBEditID_GRUPO_DOCUMENTO_PASTA);
    vlPesquisa1 = new TvlPesquisa(area);
    vlPesquisa1->setObjectName(QStringLiteral("vlPesquisa1"));
    vlPesquisa1->setGeometry(100, 77, 23, 22);
    DBTextDESCRICAO_PASTA = new data::DBText(area);
    DBTextDESCRICAO_PASTA->setObjectName(QStringLiteral("DBTextDESCRICAO_PASTA"));
    DBTextDESCRICAO_PASTA->setGeometry(128, 80, 272, 17);
    QFont bold = DBTextDESCRICAO_PASTA->font();
    bold.setBold(true);
    DBTextDESCRICAO_PASTA->setFont(bold);
    DBTextDESCRICAO_PASTA->setStyleSheet(QStringLiteral("color: navy;"));

    B_ConsultaSQL = pushButton(QStringLiteral("B_ConsultaSQL"), tr("Consulta S&QL"), area,
                               QRect(412, 76, 204, 25));

    GroupBox1 = new QGroupBox(tr("Modelo"), area);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 116, 608, 98);
    B_AnexarArquivo = pushButton(QStringLiteral("B_AnexarArquivo"), tr("&Anexar Arquivo"),
                                 GroupBox1, QRect(12, 26, 130, 25));
    B_AbrirArquivo = pushButton(QStringLiteral("B_AbrirArquivo"), tr("A&brir Arquivo"), GroupBox1,
                                QRect(150, 26, 130, 25));
    DBTextNOME_ARQUIVO = sunkenText(QStringLiteral("DBTextNOME_ARQUIVO"), GroupBox1,
                                    QRect(12, 62, 584, 21));

    for (auto* text : {DBText1, DBTextDESCRICAO_PASTA, DBTextNOME_ARQUIVO})
        text->setDataSource(row);
    DBText1->setDataField(kId);
    DBTextDESCRICAO_PASTA->setDataField(QStringLiteral("DESCRICAO_PASTA"));
    DBTextNOME_ARQUIVO->setDataField(kNomeArquivo);
    DBEditDESCRICAO->setDataSource(row);
    DBEditDESCRICAO->setDataField(QStringLiteral("DESCRICAO"));
    cxDBRadioGroupTIPO->setDataSource(row);
    cxDBRadioGroupTIPO->setDataField(kTipo);
    DBEditID_GRUPO_DOCUMENTO_PASTA->setDataSource(row);
    DBEditID_GRUPO_DOCUMENTO_PASTA->setDataField(QStringLiteral("ID_GRUPO_DOCUMENTO_PASTA"));

    setTabOrder(DBEditDESCRICAO, cxDBRadioGroupTIPO);
    setTabOrder(cxDBRadioGroupTIPO, DBEditID_GRUPO_DOCUMENTO_PASTA);
    setTabOrder(DBEditID_GRUPO_DOCUMENTO_PASTA, B_ConsultaSQL);
    setTabOrder(B_ConsultaSQL, B_AnexarArquivo);
    setTabOrder(B_AnexarArquivo, B_AbrirArquivo);

    // ---- the folder lookup: the folders of the groups that list the user -------------------
    TCorvanta& o = vlPesquisa1->CorvantaOptions();
    o.SQLConnection = conn;
    o.PacketRecords = -1;
    o.Result = 1;
    o.ResultDesc = 2;
    o.Default = 1;
    o.Operator = TOperador::Iniciado;
    // When no folder matches, the lookup shows this text in the description label; keepFolderName
    // compares against it so the message never becomes a folder name.
    o.MsgNotFound = tr("Pasta Não Encontrada");
    o.Description = DBTextDESCRICAO_PASTA;
    o.setSQL({sqlOf(Stmt::ModeloDocumentoPastasUsuario, *conn)});
    // The name the lookup found becomes the row's folder name too, so that the label and the
    // list keep it when the row is shown again (the screen's exit handler goes first: the
    // lookup calls it after resolving the code).
    EditEvents::of(DBEditID_GRUPO_DOCUMENTO_PASTA).OnExit = [this](QObject*) { keepFolderName(); };
    vlPesquisa1->OnClick = [this](QObject*) { keepFolderName(); };
    // The lookup writes the resolved code into the folder edit.
    o.setReturn(DBEditID_GRUPO_DOCUMENTO_PASTA);

    // ---- the layout-access chain and the designer's queries ---------------------------------
    ppQ_Reports = new db::SqlQuery(conn, this);
    ppQ_Reports->setObjectName(QStringLiteral("ppQ_Reports"));
    ppQ_Reports->setSQL(sqlOf(Stmt::ModeloDocumentoReports, *conn));
    ppQ_Reports->Params().ParamByName(kId).setDataType(db::ParamType::Float);
    ppDSP_Reports = new db::Provider(ppQ_Reports, this);
    ppDSP_Reports->setObjectName(QStringLiteral("ppDSP_Reports"));
    ppDSP_Reports->setUpdateMode(db::UpdateMode::WhereKeyOnly);
    ppDSP_Reports->setTableName(QStringLiteral("VELTA.MODELO_DOCUMENTO"));
    ppCDS_Reports = new db::ClientDataSet(this);
    ppCDS_Reports->setObjectName(QStringLiteral("ppCDS_Reports"));
    ppCDS_Reports->setProvider(ppDSP_Reports);
    ppCDS_Reports->AddField(kId, db::FieldType::Float).setProviderFlags(kInKey);
    ppCDS_Reports->FieldByName(kId).setRequired(true);
    for (const char* name : {"ID_GRUPO_DOCUMENTO_PASTA", "DESCRICAO", "TIPO", "NOME_ARQUIVO"})
        ppCDS_Reports->AddField(QLatin1String(name)).setProviderFlags(db::ProviderFlag::InUpdate);
    ppCDS_Reports->AddField(kModelo, db::FieldType::Blob).setProviderFlags(db::ProviderFlag::InUpdate);
    // Posts and deletes go to the database right away through ppCDS_ReportsAfterPost.
    ppCDS_Reports->AfterPost = [this](db::ClientDataSet* d) { ppCDS_ReportsAfterPost(d); };
    ppCDS_Reports->AfterDelete = [this](db::ClientDataSet* d) { ppCDS_ReportsAfterDelete(d); };
    ppDTS_Reports = new db::DataSource(ppCDS_Reports, this);
    ppDTS_Reports->setObjectName(QStringLiteral("ppDTS_Reports"));

    // This chain lists the template's stored queries, with the NOME, MASTER_NAME and COMANDO_SQL
    // columns read by CreateReportDataSource, and is re-read per template by reopenQueries.
    Q_ModeloDocumentoQuery = new db::SqlQuery(conn, this);
    Q_ModeloDocumentoQuery->setObjectName(QStringLiteral("Q_ModeloDocumentoQuery"));
    Q_ModeloDocumentoQuery->setSQL(sqlOf(Stmt::ModeloDocumentoQueries, *conn));
    Q_ModeloDocumentoQuery->Params().ParamByName(kId).setDataType(db::ParamType::Float);
    DSP_ModeloDocumentoQuery = new db::Provider(Q_ModeloDocumentoQuery, this);
    DSP_ModeloDocumentoQuery->setObjectName(QStringLiteral("DSP_ModeloDocumentoQuery"));
    CDS_ModeloDocumentoQuery = new db::ClientDataSet(this);
    CDS_ModeloDocumentoQuery->setObjectName(QStringLiteral("CDS_ModeloDocumentoQuery"));
    CDS_ModeloDocumentoQuery->setProvider(DSP_ModeloDocumentoQuery);
    DTS_ModeloDocumentoQuery = new db::DataSource(CDS_ModeloDocumentoQuery, this);
    DTS_ModeloDocumentoQuery->setObjectName(QStringLiteral("DTS_ModeloDocumentoQuery"));

    // The designer's data objects are this screen's children, built as the printing screen
    // builds its own.
    preparation_ = new QueryPreparation(conn, this, this);
    preparation_->ParameterStatement = Stmt::ModeloDocumentoParametros;
    preparation_->DetailStatement = Stmt::ModeloDocumentoDetalhes;

    // ---- handlers ---------------------------------------------------------------------------
    connect(B_ConsultaSQL, &QPushButton::clicked, this,
            [this] { guarded([this] { B_ConsultaSQLClick(B_ConsultaSQL); }); });
    connect(B_AnexarArquivo, &QPushButton::clicked, this,
            [this] { guarded([this] { B_AnexarArquivoClick(B_AnexarArquivo); }); });
    connect(B_AbrirArquivo, &QPushButton::clicked, this,
            [this] { guarded([this] { B_AbrirArquivoClick(B_AbrirArquivo); }); });
    connect(cxDBRadioGroupTIPO, &data::DBRadioGroup::itemIndexChanged, this,
            [this] { guarded([this] { cxDBRadioGroupTIPOClick(cxDBRadioGroupTIPO); }); });
    // Errors while showing are caught by guarded; FormClose runs outside it.
    OnShow = [this](QObject* s) { guarded([&] { FormShow(s); }); };
    OnClose = [this](QObject* s, CloseAction& a) { FormClose(s, a); };

    // FormCreate runs last and makes the placement editor, which is owned by this screen.
    FormCreate(this);
}

TF_ModeloDocumentoDetalhe::~TF_ModeloDocumentoDetalhe()
{
    // FormDestroy deletes the placement editor before the screen's children go.
    FormDestroy(this);
}

db::Connection* TF_ModeloDocumentoDetalhe::connection() const
{
    // The list's own connection comes first, then the session's DBXConnection; the screen throws
    // when neither exists.
    if (list_ && list_->Main_QRY->connection())
        return list_->Main_QRY->connection();
    if (!Global_Library)
        throw db::DbError(tr("Nenhuma conexão com o banco de dados."));
    return Global_Library->DBXConnection;
}

db::ClientDataSet* TF_ModeloDocumentoDetalhe::mainTable() const
{
    // Every access to the row passes through here, so use after the list closes raises an error
    // instead of touching a missing list.
    if (!list_)
        throw db::DbError(tr("A lista de modelos foi fechada."));
    return list_->Main_CDS;
}

void TF_ModeloDocumentoDetalhe::FormCreate(QObject*)
{
    // The factory may return nullptr; B_AbrirArquivoClick then shows no editor.
    placementEditor_ = detailEditors().createPlacementEditor(this);
}

void TF_ModeloDocumentoDetalhe::FormDestroy(QObject*)
{
    // Deleting a null pointer does nothing, so a screen without a placement editor is handled too.
    delete placementEditor_.data();
}

void TF_ModeloDocumentoDetalhe::FormShow(QObject*)
{
    // The role is checked on every show, so only VELTA_ADMIN users see the SQL button.
    B_ConsultaSQL->setVisible(UserHasRole(*connection(), QStringLiteral("VELTA_ADMIN")));
    // A private folder for the documents this screen writes; made once, removed with the
    // screen.
    if (!temporaryDir_) {
        auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath()
                                                   + QStringLiteral("/velta-modelo-XXXXXX"));
        // QTemporaryDir replaces the XXXXXX with random characters and removes the folder when it
        // is destroyed. If creation fails, temporaryFolder_ stays empty and opening a document
        // reports the error there.
        if (dir->isValid()) {
            temporaryDir_ = std::move(dir);
            temporaryFolder_ = temporaryDir_->path() + QLatin1Char('/');
        }
    }
    updateAttachButton();
    // The kind can change only while the template is being inserted.
    cxDBRadioGroupTIPO->setEnabled(mainTable()->State() == db::DataSetState::Insert);
}

void TF_ModeloDocumentoDetalhe::FormClose(QObject*, CloseAction& Action)
{
    // A cancelled close leaves the list as it is.
    if (Action == CloseAction::None)
        return;
    // Re-read the list; rows the database refused stay pending and are not read over.
    db::ClientDataSet* list = mainTable();
    // A refresh runs only when the list is open and browsing with no pending changes, so unsaved
    // or refused rows are not lost.
    if (list->Active() && list->State() == db::DataSetState::Browse && list->ChangeCount() == 0)
        list->Refresh();
}

void TF_ModeloDocumentoDetalhe::updateAttachButton()
{
    db::ClientDataSet* list = mainTable();
    // Attaching is offered only for document templates on an open list.
    B_AnexarArquivo->setEnabled(list->Active()
                                && list->FieldByName(kTipo).AsString() == QLatin1String("D"));
}

void TF_ModeloDocumentoDetalhe::keepFolderName()
{
    db::ClientDataSet* list = mainTable();
    const QString found = DBTextDESCRICAO_PASTA->text();
    // Nothing is written outside Edit or Insert, and nothing is written when the label holds the
    // not-found message.
    if (!editing(list) || found == vlPesquisa1->CorvantaOptions().MsgNotFound)
        return;
    db::Field& name = list->FieldByName(QStringLiteral("DESCRICAO_PASTA"));
    // The field is written only when it differs, so leaving the field unchanged does not alter the
    // row.
    if (name.AsString() != found)
        name.setAsString(found);
}

void TF_ModeloDocumentoDetalhe::cxDBRadioGroupTIPOClick(QObject*)
{
    // Switching between Documento and Relatório turns the attach button on or off right away.
    updateAttachButton();
}

void TF_ModeloDocumentoDetalhe::SaveBeforeLeaving()
{
    db::ClientDataSet* list = mainTable();
    if (!editing(list))
        return;
    // Post runs the list's BeforePost folder check. An AbortError from it propagates and ends the
    // calling handler.
    list->Post(); // the folder check may refuse it: the handler ends here
    // A positive count from ApplyUpdates is taken as a refusal by the database.
    if (list->ApplyUpdates(-1) > 0)
        throw AbortError(); // refused by the database; the update-error dialog said why
    // The row is put back in Edit so the screen goes on editing the same template after the save.
    list->Edit();
}

void TF_ModeloDocumentoDetalhe::B_ConsultaSQLClick(QObject*)
{
    // The template is stored first, so the editor works on a saved row.
    SaveBeforeLeaving();
    // The editor is owned here and released when the modal run ends; no editor means nothing is
    // shown.
    std::unique_ptr<TCF_Global_Form7> editor(detailEditors().createQueryEditor(this));
    if (editor)
        ShowModal(*editor);
}

void TF_ModeloDocumentoDetalhe::B_AnexarArquivoClick(QObject*)
{
    const QString path = OpenFileName(
        tr("Anexar Arquivo"),
        tr("Documentos (*.odt *.docx *.doc *.rtf);;Todos os arquivos (*)"));
    if (path.isEmpty())
        return;
    db::ClientDataSet* list = mainTable();
    // An existing file is replaced only after the user confirms.
    if (!list->FieldByName(kNomeArquivo).AsString().isEmpty()
        && !AskYesNo(tr("Deseja substituir o arquivo existente?"), noticeCaption()))
        return;
    const QString name = QFileInfo(path).fileName();
    // The limit of 100 matches the size of the NOME_ARQUIVO field in the list.
    if (name.size() > 100)
        throw db::DbError(tr("O nome do arquivo \"%1\" passa de 100 caracteres.").arg(name));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw db::DbError(tr("Não foi possível ler o arquivo \"%1\": %2").arg(path, file.errorString()));
    const QByteArray contents = file.readAll();
    // If the row cannot enter Edit, the file read so far is dropped and the row stays unchanged.
    if (!editing(list) && !list_->Main_DTS->Edit())
        return;
    list->FieldByName(kNomeArquivo).setAsString(name);
    // The name and contents stay in the row and are stored when the row is next posted and
    // applied.
    list->FieldByName(kModelo).setValue(contents);
}

void TF_ModeloDocumentoDetalhe::B_AbrirArquivoClick(QObject*)
{
    // Saving first makes the stored MODELO and TIPO the ones acted on below.
    SaveBeforeLeaving();
    db::ClientDataSet* list = mainTable();
    if (list->FieldByName(kTipo).AsString() != QLatin1String("D")) {
        // The current template's data sources are removed before DesignReport, which builds them
        // again in LoadReport.
        DestroyReportDataSource(list->FieldByName(kId).AsFloat());
        DesignReport();
        return;
    }
    const QString nome = list->FieldByName(kNomeArquivo).AsString();
    if (nome.isEmpty()) {
        ShowMessage(tr("É necessário anexar o arquivo! "), warningCaption(), QMessageBox::Critical,
                    QMessageBox::Ok);
        return;
    }
    if (temporaryFolder_.isEmpty())
        throw db::DbError(tr("Não foi possível criar a pasta temporária dos documentos."));
    const QString path = temporaryFolder_ + DocumentFiller::StoredFileName(nome);
    QFile file(path);
    const QByteArray contents = list->FieldByName(kModelo).Value().toByteArray();
    // A short write counts as a failure, just as a failed open does.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(contents) != contents.size())
        throw db::DbError(tr("Não foi possível gravar o arquivo \"%1\": %2").arg(path, file.errorString()));
    file.close();
    // The path is kept on the screen so the written document outlives this handler.
    documentPath_ = path;
    if (placementEditor_)
        detailEditors().showPlacementEditor(*placementEditor_, documentPath_);
}

// ---- the layout and its designer ---------------------------------------------------------------

void TF_ModeloDocumentoDetalhe::ppCDS_ReportsAfterPost(db::ClientDataSet* DataSet)
{
    // The layout reaches the database at once. A refused row is dropped from the log and its
    // error raised, so the designer keeps the unsaved layout and says why.
    QString refusal;
    // The existing reconcile handler is saved and restored on both the normal path and the
    // exception path.
    const db::ReconcileErrorEvent previous = DataSet->OnReconcileError;
    DataSet->OnReconcileError = [&](db::ClientDataSet*, const db::UpdateError& e, db::UpdateKind,
                                    db::ReconcileAction& action) {
        refusal = e.text();
        // Cancel drops the refused change from the log, so it is not sent again.
        action = db::ReconcileAction::Cancel;
    };
    try {
        DataSet->ApplyUpdates(-1);
    } catch (...) {
        DataSet->OnReconcileError = previous;
        throw;
    }
    DataSet->OnReconcileError = previous;
    if (!refusal.isEmpty())
        throw db::DbError(refusal);
}

void TF_ModeloDocumentoDetalhe::ppCDS_ReportsAfterDelete(db::ClientDataSet* DataSet)
{
    // A delete is pushed to the database the same way as a post.
    ppCDS_ReportsAfterPost(DataSet);
}

void TF_ModeloDocumentoDetalhe::NewReport()
{
    // Each load starts from a new report object, so no layout carries over between templates.
    report_ = std::make_unique<TemplateReport>();
    report_->AllowPrintToArchive = true;
    report_->AllowPrintToFile = true;
    report_->NewTemplate();
}

void TF_ModeloDocumentoDetalhe::LoadReport()
{
    // The data sources of the template loaded before are removed first; 0 means none was loaded.
    if (loadedTemplateId_ > 0)
        DestroyReportDataSource(loadedTemplateId_);
    NewReport();
    db::ClientDataSet* list = mainTable();
    ppCDS_Reports->Close();
    ppCDS_Reports->ParamByName(kId).setAsFloat(list->FieldByName(kId).AsFloat());
    ppCDS_Reports->Open();
    // An id with no stored row yields 0, so the next load removes nothing.
    loadedTemplateId_ = ppCDS_Reports->IsEmpty() ? 0 : ppCDS_Reports->FieldByName(kId).AsFloat();
    CreateReportDataSource(loadedTemplateId_);
    layoutStore_ = std::make_unique<TemplateLayoutStore>(*ppCDS_Reports, loadedTemplateId_);
    const QString name = list->FieldByName(QStringLiteral("DESCRICAO")).AsString();
    // A stored layout is loaded only when MODELO is non-null and non-empty; otherwise the designer
    // starts from an empty layout.
    if (!ppCDS_Reports->IsEmpty() && !ppCDS_Reports->FieldByName(kModelo).IsNull()
        && !ppCDS_Reports->FieldByName(kModelo).Value().toByteArray().isEmpty())
        report_->LoadFromDatabase(*layoutStore_, name, preparation_->pipelines());
    else
        report_->setLayout(report::emptyLayout(), preparation_->pipelines());
}

void TF_ModeloDocumentoDetalhe::DesignReport()
{
    LoadReport();
    std::unique_ptr<report::ReportDesigner> designer(new report::ReportDesigner(this));
    // designer_ lets DesignerClose reach the model while the designer is open.
    designer_ = designer.get();
    designer->setWindowTitle(tr("Gerador de Relatórios"));
    designer->setAllowSaveToFile(true);
    // The designer asks through the module's dialogs.
    designer->askOpenFile = [](QWidget*, const QString& caption, const QString& filter) {
        return OpenFileName(caption, filter);
    };
    designer->askSaveFile = [](QWidget*, const QString& caption, const QString& filter) {
        return SaveFileName(caption, filter);
    };
    designer->showError = [](QWidget*, const QString& text) {
        ShowMessage(text, warningCaption(), QMessageBox::Critical, QMessageBox::Ok);
    };
    designer->runPreview = [](QDialog& preview) { ShowModal(preview); };
    designer->setCloseHandler([this](report::ReportDesigner& sender,
                                     report::ReportDesigner::CloseAction& action) {
        // Hide is the default. DesignerClose sets None to keep the designer open, and that maps to
        // the designer's None.
        CloseAction a = CloseAction::Hide;
        DesignerClose(&sender, a);
        action = a == CloseAction::None ? report::ReportDesigner::CloseAction::None
                                        : report::ReportDesigner::CloseAction::Hide;
    });
    report::DesignerModel& model = designer->model();
    model.setPipelines(&report_->pipelines());
    model.setStore(layoutStore_.get(),
                   mainTable()->FieldByName(QStringLiteral("DESCRICAO")).AsString());
    model.setLayout(report_->layout());
    designer->centreOnScreen();
    designer->setWindowState(designer->windowState() | Qt::WindowMaximized);
    ShowModal(*designer);
    // The report object keeps the last layout; the data objects stay until the next load.
    report_->setLayout(model.layout(), preparation_->pipelines());
}

void TF_ModeloDocumentoDetalhe::DesignerClose(QObject*, CloseAction& Action)
{
    if (!designer_)
        return;
    report::DesignerModel& model = designer_->model();
    if (!model.isModified())
        return;
    if (model.storeName().isEmpty()) {
        const QString name = mainTable()->FieldByName(QStringLiteral("DESCRICAO")).AsString();
        // Example: a template 42 with no description is stored under "42", since 'f' with 0
        // decimals drops the fraction.
        model.setStoreName(name.isEmpty() ? QString::number(loadedTemplateId_, 'f', 0) : name);
    }
    // Yes saves and closes, No closes without saving, and any other answer keeps the designer
    // open.
    switch (AskYesNoCancel(tr("Deseja salvar as alterações?"), noticeCaption())) {
    case QMessageBox::Yes:
        model.saveToStore();
        break;
    case QMessageBox::No:
        break;
    default:
        Action = CloseAction::None;
        break;
    }
}

void TF_ModeloDocumentoDetalhe::reopenQueries(double TemplateId)
{
    // Close, set the parameter, open: this re-reads the query list for the given template.
    CDS_ModeloDocumentoQuery->Close();
    CDS_ModeloDocumentoQuery->ParamByName(kId).setAsFloat(TemplateId);
    CDS_ModeloDocumentoQuery->Open();
}

void TF_ModeloDocumentoDetalhe::CreateReportDataSource(double TemplateId)
{
    reopenQueries(TemplateId);
    std::vector<QueryPreparation::QueryRow> queries;
    QStringList names;
    // Column indexes are looked up once, and each row is then read by index.
    const int nome = CDS_ModeloDocumentoQuery->FieldByName(QStringLiteral("NOME")).Index();
    const int master = CDS_ModeloDocumentoQuery->FieldByName(QStringLiteral("MASTER_NAME")).Index();
    const int sql = CDS_ModeloDocumentoQuery->FieldByName(QStringLiteral("COMANDO_SQL")).Index();
    for (int r = 0; r < CDS_ModeloDocumentoQuery->RecordCount(); ++r) {
        queries.push_back({CDS_ModeloDocumentoQuery->valueAt(r, nome).toString(),
                           CDS_ModeloDocumentoQuery->valueAt(r, master).toString(),
                           CDS_ModeloDocumentoQuery->valueAt(r, sql).toString()});
        names << queries.back().name;
    }
    // Each name goes with its master name and SQL, so a query can be set up as a detail of
    // another.
    preparation_->CreateDataSources(queries, QStringLiteral("R"), TemplateId);
    // The preview reads the queries with the values the printing screen's panel starts with.
    preparation_->ApplyValues(
        names, defaultPanelValues(readParameterRows(*connection(), TemplateId,
                                                    Stmt::ModeloDocumentoParametrosPainel)));
}

void TF_ModeloDocumentoDetalhe::DestroyReportDataSource(double TemplateId)
{
    reopenQueries(TemplateId);
    QStringList names;
    const int nome = CDS_ModeloDocumentoQuery->FieldByName(QStringLiteral("NOME")).Index();
    for (int r = 0; r < CDS_ModeloDocumentoQuery->RecordCount(); ++r)
        names << CDS_ModeloDocumentoQuery->valueAt(r, nome).toString();
    // Only the names are needed to remove the data sources that CreateReportDataSource made for
    // this template.
    preparation_->RemoveDataSources(names);
}

void TF_ModeloDocumentoDetalhe::RefreshDetailDataSets(db::ClientDataSet* DataSet)
{
    // Detail datasets are refreshed by the same preparation object that built the data sources.
    preparation_->RefreshDetailDataSets(DataSet);
}

} // namespace velta
