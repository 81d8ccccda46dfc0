/*
 * Builds the template list screen and keeps its rows consistent. The constructor picks the list
 * statement for the connection's backend and declares the client dataset's fields, with provider
 * flags that decide which columns are written. It binds a grouped grid, a print link and a
 * data-control binding to the list's data source. New rows get the next sequence value and kind
 * "D". Before each post, the folder-permission query runs with the row's folder, and the post is
 * aborted with a message when that query returns no row.
 */
#include "templates/F_ModeloDocumento.h"

#include "db/Query.h"
#include "framework/DialogService.h"
#include "framework/data/DBGroupedGrid.h"
#include "session/Global_Library.h"
#include "session/SharedRoutines.h"
#include "session/Statements.h"
#include "templates/F_ModeloDocumentoDetalhe.h"

#include <QMenu>
#include <QVBoxLayout>

namespace velta {

namespace {

// The flags that mark a field as written, as part of the WHERE clause and as the row key; only
// ID_MODELO_DOCUMENTO carries them.
constexpr auto kInKey = db::ProviderFlag::InUpdate | db::ProviderFlag::InWhere | db::ProviderFlag::InKey;
const QString kId = QStringLiteral("ID_MODELO_DOCUMENTO");
const QString kPasta = QStringLiteral("ID_GRUPO_DOCUMENTO_PASTA");

} // namespace

TF_ModeloDocumento::TF_ModeloDocumento(QWidget* parent, db::Connection* connection)
    : TCF_EntryGrid7(parent, connection)
{
    setObjectName(QStringLiteral("F_ModeloDocumento"));
    setWindowTitle(tr("Modelos de Documento"));
    setClientSize(692, 397);

    // ---- the list's statement and fields: the template row, then three joined columns
    // that are never written ----------------------------------------------------------------
    db::Connection* conn = Main_QRY->connection();
    // A list without a connection falls back to the SQLite text, and the folder check below shares
    // that backend.
    const db::Backend backend = conn ? conn->backend() : db::Backend::SQLite;
    Main_QRY->setSQL(sqlOf(Stmt::ModeloDocumentoLista, backend));
    Main_DSP->setTableName(QStringLiteral("VELTA.MODELO_DOCUMENTO"));
    // Adds a field to Main_CDS. A size of 0 or an empty label leaves that property at the field's
    // default. The field is returned so a caller can chain more settings, as setRequired does for
    // the key.
    const auto field = [this](const QString& name, db::FieldType type, int size,
                              const QString& label, db::ProviderFlags flags) -> db::Field& {
        db::Field& f = Main_CDS->AddField(name, type);
        if (size > 0)
            f.setSize(size);
        if (!label.isEmpty())
            f.setDisplayLabel(label);
        f.setProviderFlags(flags);
        return f;
    };
    field(kId, db::FieldType::Float, 0, tr("Código"), kInKey).setRequired(true);
    field(kPasta, db::FieldType::Float, 0, tr("Pasta"), db::ProviderFlag::InUpdate);
    field(QStringLiteral("DESCRICAO"), db::FieldType::String, 40, tr("Descrição"),
          db::ProviderFlag::InUpdate);
    field(QStringLiteral("TIPO"), db::FieldType::String, 1, tr("Tipo"), db::ProviderFlag::InUpdate);
    field(QStringLiteral("NOME_ARQUIVO"), db::FieldType::String, 100, QString(),
          db::ProviderFlag::InUpdate);
    field(QStringLiteral("MODELO"), db::FieldType::Blob, 0, QString(), db::ProviderFlag::InUpdate);
    field(QStringLiteral("DESCRICAO_PASTA"), db::FieldType::String, 40, tr("Pasta"), {});
    field(QStringLiteral("ID_GRUPO_DOCUMENTO"), db::FieldType::Float, 0, QString(), {});
    field(QStringLiteral("GRUPO"), db::FieldType::String, 40, tr("Grupo"), {});
    // AfterInsert gives a new row its key and kind; BeforePost runs the folder check that can
    // refuse the post.
    Main_CDS->AfterInsert = [this](db::ClientDataSet* d) { Main_CDSAfterInsert(d); };
    Main_CDS->BeforePost = [this](db::ClientDataSet* d) { Main_CDSBeforePost(d); };

    // Only the SQL text and the typed parameter of this query are used; Main_CDSBeforePost runs
    // them through a separate db::Query on the same connection.
    Q_GrupoDocumentoPasta = new db::SqlQuery(conn, this);
    Q_GrupoDocumentoPasta->setObjectName(QStringLiteral("Q_GrupoDocumentoPasta"));
    Q_GrupoDocumentoPasta->setSQL(sqlOf(Stmt::ModeloDocumentoPastaPermitida, backend));
    Q_GrupoDocumentoPasta->Params().ParamByName(kPasta).setDataType(db::ParamType::Float);

    // ---- the grid: group, then folder headings over the code and name columns ------------
    cxGrid1 = new data::DBGroupedGrid;
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setDataSource(Main_DTS);
    // The order sets the nesting: a GRUPO heading, with one heading per DESCRICAO_PASTA inside it.
    cxGrid1->setGroupFields({QStringLiteral("GRUPO"), QStringLiteral("DESCRICAO_PASTA")});
    cxGrid1->setColumns({{kId, 117, true, {}}, {QStringLiteral("DESCRICAO"), 471, true, {}}});
    auto* layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cxGrid1);
    // Double-clicking a data row edits the current template, the same way as the edit action,
    // inside guarded.
    connect(cxGrid1, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // A heading only opens or closes (the tree does that itself).
        if (!cxGrid1->isHeading(index))
            guarded([this] { Altera1Click(cxGrid1); });
    });
    cxGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The request gives a point in viewport coordinates, and popup needs global ones, so the point
    // is mapped through the viewport.
    connect(cxGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { Main_PopupMenu->popup(cxGrid1->viewport()->mapToGlobal(p)); });

    // A link prints on Letter with 12.7 mm margins and 6.35 mm header and footer.
    PrintGridLink1 = PrintGrid->addLink(QStringLiteral("PrintGridLink1"), cxGrid1);
    PrintGrid->setCurrentLink(PrintGridLink1);

    Main_DataControl = new TvlDataControl(this);
    Main_DataControl->setObjectName(QStringLiteral("Main_DataControl"));
    Main_DataControl->setMainTable(Main_CDS);
    // Insert, edit and delete are bound by button object; post and post-insert are bound only by
    // object name.
    Main_DataControl->setButtonInsert(B_Novo);
    Main_DataControl->setButtonEdit(B_Altera);
    Main_DataControl->setButtonDelete(B_Exclui);
    Main_DataControl->setButtonPost(QStringLiteral("B_Grava"));
    Main_DataControl->setButtonPostInsert(QStringLiteral("B_Novo"));
    Main_DataControl->setFirstTabField(QStringLiteral("DBEditDESCRICAO"));

    // This runs last because FormCreate uses Main_DataControl and cxGrid1, which must already
    // exist.
    FormCreate(this);
}

TF_ModeloDocumento::~TF_ModeloDocumento()
{
    // The detail screen and its editors go first: they are bound to this list's data source.
    delete Main_DataControl;
    // The pointer is cleared so that later code does not reach the deleted binding.
    Main_DataControl = nullptr;
}

void TF_ModeloDocumento::FormCreate(QObject*)
{
    // The base screen's creation (hiding the search items) ran in its constructor.
    Main_DataControl->setDetailFormClass<TF_ModeloDocumentoDetalhe>();
    // The style comes from the global library's default when a library exists, otherwise from
    // defaultGridStyleSheet().
    cxGrid1->setGridStyle(
        data::gridStyleFrom(Global_Library ? Global_Library->Default() : defaultGridStyleSheet()));
}

double TF_ModeloDocumento::CurrentTemplateId() const
{
    return Main_CDS->FieldByName(kId).AsFloat();
}

void TF_ModeloDocumento::Main_CDSAfterInsert(db::ClientDataSet* DataSet)
{
    db::Connection* conn = Main_QRY->connection();
    const QString sequence = QStringLiteral("VELTA.SQ_MODELO_DOCUMENTO");
    // When the list's query has no connection, the overload that takes only the sequence name is
    // used.
    DataSet->FieldByName(kId).setAsFloat(conn ? NextSequenceValue(*conn, sequence)
                                              : NextSequenceValue(sequence));
    // A new template starts as a document ("D"); the detail screen lets the kind change only while
    // the row is being inserted.
    DataSet->FieldByName(QStringLiteral("TIPO")).setAsString(QStringLiteral("D"));
}

void TF_ModeloDocumento::Main_CDSBeforePost(db::ClientDataSet* DataSet)
{
    db::Connection* conn = Q_GrupoDocumentoPasta->connection();
    // A post is refused outright when there is no connection to run the check on.
    if (!conn)
        throw db::DbError(tr("Nenhuma conexão com o banco de dados."));
    // An empty folder is folder 0, which no group holds.
    const db::Field& pasta = DataSet->FieldByName(kPasta);
    // Example: a row with a null folder binds 0.0, finds no row and ends in the message and the
    // abort below. The value goes into the stored parameter first and is then bound from it, so
    // both hold the same folder.
    Q_GrupoDocumentoPasta->Params().ParamByName(kPasta).setAsFloat(pasta.IsNull() ? 0.0
                                                                                  : pasta.AsFloat());
    db::Query q(*conn, Q_GrupoDocumentoPasta->SQL());
    q.bind(kPasta, Q_GrupoDocumentoPasta->Params().ParamByName(kPasta).Value());
    q.Open();
    // Any returned row means the user may file templates in this folder, and the post goes ahead.
    if (q.next())
        return;
    ShowMessage(tr("Usuário sem permissão nesta Pasta! "), tr(".:: Advertência ::."),
                QMessageBox::Critical, QMessageBox::Ok);
    throw AbortError(); // the row keeps its values and its state
}

} // namespace velta
