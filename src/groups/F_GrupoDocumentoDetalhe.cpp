/*
 * Builds the group detail screen: a header bound to the list's current row, and two tabs of grids
 * for the group's folders and its users. Each grid is fed by its own query, provider, client
 * dataset and data source, and a data-control binding adds and deletes its rows. The screen finds
 * its list as its parent or through the global, and takes the group key and the connection from
 * that list. On every show both child datasets are reopened for the current group. Before a child
 * row is posted the group itself is saved, and each posted child row is applied at once.
 */
#include "groups/F_GrupoDocumentoDetalhe.h"

#include "framework/DialogService.h"
#include "framework/GridStrip.h"
#include "framework/data/DBGrid.h"
#include "framework/data/DataAware.h"
#include "groups/F_GrupoDocumento.h"
#include "lookup/F_PesquisaGlobal7.h"
#include "session/Global_Library.h"
#include "session/SharedRoutines.h"
#include "session/Statements.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QVBoxLayout>

namespace velta {

namespace {

constexpr auto kInKey = db::ProviderFlag::InUpdate | db::ProviderFlag::InWhere | db::ProviderFlag::InKey;
// Used both as a field name and as the name of the child queries' parameter.
const QString kGroupId = QStringLiteral("ID_GRUPO_DOCUMENTO");

bool editing(const db::ClientDataSet* ds)
{
    // Insert counts as editing, so a new group that has not been saved yet is also saved by
    // SaveGroupFirst.
    return ds->State() == db::DataSetState::Edit || ds->State() == db::DataSetState::Insert;
}

const GridStyleSheet& sharedGridSheet()
{
    // The same sheet source as the list: the session's default, or the built-in sheet when there
    // is no session.
    return Global_Library ? Global_Library->Default() : defaultGridStyleSheet();
}

} // namespace

TF_GrupoDocumentoDetalhe::TF_GrupoDocumentoDetalhe(QWidget* parent)
    : TCF_DetailGrid7(parent), list_(qobject_cast<TF_GrupoDocumento*>(parent))
{
    // A parent that is not a group list, or no parent at all, falls back to the most recently
    // launched list; with neither, construction fails, because the header and both children read
    // the list's row.
    if (!list_)
        list_ = F_GrupoDocumento;
    if (!list_)
        throw std::logic_error("TF_GrupoDocumentoDetalhe: nenhuma lista de grupos aberta");
    setObjectName(QStringLiteral("F_GrupoDocumentoDetalhe"));
    setWindowTitle(tr("Detalhes Grupos de Documento"));
    setClientSize(692, 397);

    // ---- data chains of the folders and the users of the group --------------------------
    db::Connection* conn = connection();
    // Builds one chain of query, provider, client dataset and data source, all parented to this
    // screen; the query's group-key parameter is typed Float to match the key fields.
    const auto chain = [&](const QString& name, Stmt stmt, db::SqlQuery*& query,
                           db::Provider*& provider, db::ClientDataSet*& cds,
                           db::DataSource*& source) {
        query = new db::SqlQuery(conn, this);
        query->setObjectName(QStringLiteral("Q_") + name);
        query->setSQL(sqlOf(stmt, *conn));
        query->Params().ParamByName(kGroupId).setDataType(db::ParamType::Float);
        provider = new db::Provider(query, this); // where-all: the key is the only where field
        provider->setObjectName(QStringLiteral("DSP_") + name);
        cds = new db::ClientDataSet(this);
        cds->setObjectName(QStringLiteral("CDS_") + name);
        cds->setProvider(provider);
        source = new db::DataSource(cds, this);
        source->setObjectName(QStringLiteral("DS_") + name);
    };
    // Adds the three columns each child table has: its own key (key flags, required), the group
    // key (written on update only) and one text column of the given size.
    const auto fields = [](db::ClientDataSet* cds, const QString& key, const QString& keyLabel,
                           const QString& text, int size, const QString& textLabel) {
        db::Field& k = cds->AddField(key, db::FieldType::Float);
        k.setProviderFlags(kInKey);
        k.setRequired(true);
        k.setDisplayLabel(keyLabel);
        cds->AddField(kGroupId, db::FieldType::Float).setProviderFlags(db::ProviderFlag::InUpdate);
        db::Field& t = cds->AddField(text, db::FieldType::String);
        t.setSize(size);
        t.setDisplayLabel(textLabel);
        t.setProviderFlags(db::ProviderFlag::InUpdate);
    };
    chain(QStringLiteral("GrupoDocumentoPasta"), Stmt::GrupoDocumentoPastas, Q_GrupoDocumentoPasta,
          DSP_GrupoDocumentoPasta, CDS_GrupoDocumentoPasta, DS_GrupoDocumentoPasta);
    fields(CDS_GrupoDocumentoPasta, QStringLiteral("ID_GRUPO_DOCUMENTO_PASTA"), tr("Código"),
           QStringLiteral("DESCRICAO"), 40, tr("Descrição"));
    chain(QStringLiteral("GrupoDocumentoUsuario"), Stmt::GrupoDocumentoUsuarios,
          Q_GrupoDocumentoUsuario, DSP_GrupoDocumentoUsuario, CDS_GrupoDocumentoUsuario,
          DS_GrupoDocumentoUsuario);
    // The users' own key gets no display label; their grid shows only the USUARIO column.
    fields(CDS_GrupoDocumentoUsuario, QStringLiteral("ID_GRUPO_DOCUMENTO_USUARIO"), QString(),
           QStringLiteral("USUARIO"), 30, tr("Usuário"));

    // Both child tables follow the same pattern: AfterInsert fills both keys, BeforePost saves the
    // group first, and AfterPost applies the row.
    CDS_GrupoDocumentoPasta->AfterInsert = [this](db::ClientDataSet* d) { CDS_GrupoDocumentoPastaAfterInsert(d); };
    CDS_GrupoDocumentoPasta->BeforePost = [this](db::ClientDataSet* d) { CDS_GrupoDocumentoPastaBeforePost(d); };
    CDS_GrupoDocumentoPasta->AfterPost = [this](db::ClientDataSet* d) { CDS_GrupoDocumentoPastaAfterPost(d); };
    CDS_GrupoDocumentoUsuario->AfterInsert = [this](db::ClientDataSet* d) { CDS_GrupoDocumentoUsuarioAfterInsert(d); };
    CDS_GrupoDocumentoUsuario->BeforePost = [this](db::ClientDataSet* d) { CDS_GrupoDocumentoUsuarioBeforePost(d); };
    CDS_GrupoDocumentoUsuario->AfterPost = [this](db::ClientDataSet* d) { CDS_GrupoDocumentoUsuarioAfterPost(d); };

    // ---- header: the group's key and description, on the list's row ---------------------
    auto* outer = new QVBoxLayout(clientArea());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    Panel1 = new QFrame;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(57);
    Panel1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Panel1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { Detail_PopupMenu->popup(Panel1->mapToGlobal(p)); });
    Label1 = new QLabel(tr("Código"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 8, 90, 16);
    DBTextID_GRUPO_DOCUMENTO = new data::DBText(Panel1);
    DBTextID_GRUPO_DOCUMENTO->setObjectName(QStringLiteral("DBTextID_GRUPO_DOCUMENTO"));
    DBTextID_GRUPO_DOCUMENTO->setGeometry(8, 26, 90, 21);
    DBTextID_GRUPO_DOCUMENTO->setFrameShape(QFrame::Panel);
    DBTextID_GRUPO_DOCUMENTO->setFrameShadow(QFrame::Sunken);
    Label2 = new QLabel(tr("Descrição"), Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(110, 8, 200, 16);
    DBEditDESCRICAO = new data::DBEdit(Panel1);
    DBEditDESCRICAO->setObjectName(QStringLiteral("DBEditDESCRICAO"));
    DBEditDESCRICAO->setGeometry(110, 26, 320, 21);
    // Upper case, with the same 40-character limit as the DESCRICAO field's size.
    DBEditDESCRICAO->setCharCase(data::CharCase::UpperCase);
    DBEditDESCRICAO->setMaxLength(40);
    Label2->setBuddy(DBEditDESCRICAO);
    // Bound to the list's data source, so the header shows and edits the list's current row,
    // including a new group being inserted.
    DBTextID_GRUPO_DOCUMENTO->setDataSource(list_->Main_DTS);
    DBTextID_GRUPO_DOCUMENTO->setDataField(kGroupId);
    DBEditDESCRICAO->setDataSource(list_->Main_DTS);
    DBEditDESCRICAO->setDataField(QStringLiteral("DESCRICAO"));
    outer->addWidget(Panel1);

    // ---- pages: folders and users, each a grid with its add and delete strip -------------
    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    outer->addWidget(PageControl1, 1);
    // Builds one tab: the grid, editable in place and filling the row, with a 27-pixel strip to
    // its right holding the add and delete buttons at the top.
    const auto page = [this](const QString& sheetName, const QString& caption,
                             const QString& gridName, db::DataSource* source,
                             const QString& stripName, CommandButton* add, CommandButton* del,
                             data::DBGrid*& grid, QFrame*& strip) {
        auto* sheet = new QWidget;
        sheet->setObjectName(sheetName);
        auto* row = new QHBoxLayout(sheet);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        grid = new data::DBGrid;
        grid->setObjectName(gridName);
        grid->setDataSource(source);
        grid->setEditable(true);
        markPlainGrid(grid);
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        row->addWidget(grid, 1);
        strip = new QFrame;
        strip->setObjectName(stripName);
        strip->setFixedWidth(27);
        auto* buttons = new QVBoxLayout(strip);
        buttons->setContentsMargins(1, 1, 1, 1);
        buttons->setSpacing(0);
        buttons->addWidget(add);
        buttons->addWidget(del);
        buttons->addStretch(1);
        row->addWidget(strip);
        PageControl1->addTab(sheet, caption);
        return sheet;
    };
    b_adiciona = stripButton(QStringLiteral("b_adiciona"), QStringLiteral("B_Novo"),
                             tr("Incluir Novo Registro"));
    b_exclui = stripButton(QStringLiteral("b_exclui"), QStringLiteral("B_Exclui"), tr("Excluir Registro"));
    TabSheet1 = page(QStringLiteral("TabSheet1"), tr("&Pastas"), QStringLiteral("cxGrid1"),
                     DS_GrupoDocumentoPasta, QStringLiteral("Panel2"), b_adiciona, b_exclui,
                     cxGrid1, Panel2);
    b_adicionausuario = stripButton(QStringLiteral("b_adicionausuario"), QStringLiteral("B_Novo"),
                                    tr("Incluir Novo Registro"));
    b_excluiusuario = stripButton(QStringLiteral("b_excluiusuario"), QStringLiteral("B_Exclui"),
                                  tr("Excluir Registro"));
    TabSheet2 = page(QStringLiteral("TabSheet2"), tr("&Usuários"), QStringLiteral("cxGrid2"),
                     DS_GrupoDocumentoUsuario, QStringLiteral("Panel3"), b_adicionausuario,
                     b_excluiusuario, cxGrid2, Panel3);
    cxGrid1->setColumns({{QStringLiteral("ID_GRUPO_DOCUMENTO_PASTA"), 149, true, lockedColumnStyle()},
                         {QStringLiteral("DESCRICAO"), 464, false, {}}});
    cxGrid2->setColumns({{QStringLiteral("USUARIO"), 623, true, lockedColumnStyle()}});

    // ---- menus of the child grids; their shortcuts work inside their own grid -------------
    const auto gridShortcut = [](MenuItem* item, QWidget* grid) {
        // Limits each key to the time the focus is inside that grid or its children, so the two
        // menus' keys act only in their own grid.
        item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        grid->addAction(item);
    };
    Adiciona1->OnClick = [this](QObject* s) { AdicionaClick(s); };
    // Modify is hidden and disabled, because rows are edited directly in the grid.
    Modifica1->setEnabled(false);
    Modifica1->setVisible(false);
    Exclui1->OnClick = [this](QObject* s) { Exclui1Click(s); };
    gridShortcut(Adiciona1, cxGrid1);
    gridShortcut(Exclui1, cxGrid1);
    connect(cxGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { Child_PopupMenu->popup(cxGrid1->viewport()->mapToGlobal(p)); });

    // The users' menu is built here, mirroring the folders' menu with its modify item likewise
    // hidden.
    Child_PopupMenu1 = new QMenu(this);
    Child_PopupMenu1->setObjectName(QStringLiteral("Child_PopupMenu1"));
    MenuItem1 = addMenuItem(Child_PopupMenu1, QStringLiteral("MenuItem1"), tr("&Adiciona"),
                            QKeySequence(Qt::CTRL | Qt::Key_Insert), nullptr, nullptr);
    MenuItem2 = addMenuItem(Child_PopupMenu1, QStringLiteral("MenuItem2"), tr("&Modifica"),
                            QKeySequence(Qt::CTRL | Qt::Key_Return), nullptr, nullptr);
    MenuItem3 = addMenuItem(Child_PopupMenu1, QStringLiteral("MenuItem3"), tr("&Exclui"),
                            QKeySequence(Qt::CTRL | Qt::Key_Delete), nullptr, nullptr);
    MenuItem1->OnClick = [this](QObject* s) { MenuItem1Click(s); };
    MenuItem2->setEnabled(false);
    MenuItem2->setVisible(false);
    MenuItem3->OnClick = [this](QObject* s) { MenuItem3Click(s); };
    gridShortcut(MenuItem1, cxGrid2);
    gridShortcut(MenuItem3, cxGrid2);
    connect(cxGrid2, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { Child_PopupMenu1->popup(cxGrid2->viewport()->mapToGlobal(p)); });

    // ---- own handlers, then the child bindings (which keep them as saved handlers) ---------
    B_Grava->OnClick = [this](QObject* s) { B_GravaClick(s); };
    // Set before the bindings below, so each binding saves these handlers and runs them around its
    // own step.
    b_adiciona->OnClick = [this](QObject* s) { b_adicionaClick(s); };
    b_adicionausuario->OnClick = [this](QObject* s) { b_adicionausuarioClick(s); };
    // The list's binding reuses one detail screen for every group, so the children must be
    // reloaded on each showing.
    OnShow = [this](QObject* s) { guarded([&] { FormShow(s); }); };

    GrupoDocumentoPasta_DataControl = new TvlDataControl(this);
    GrupoDocumentoPasta_DataControl->setObjectName(QStringLiteral("GrupoDocumentoPasta_DataControl"));
    GrupoDocumentoPasta_DataControl->setMainTable(CDS_GrupoDocumentoPasta);
    GrupoDocumentoPasta_DataControl->setButtonDelete(b_exclui);
    // Clicking add posts any pending folder row, inserts a new one whose keys come from
    // AfterInsert, and then runs b_adicionaClick to bring the folder tab and grid forward.
    GrupoDocumentoPasta_DataControl->setButtonPostInsert(b_adiciona);
    vlDataControl2 = new TvlDataControl(this);
    vlDataControl2->setObjectName(QStringLiteral("vlDataControl2"));
    vlDataControl2->setMainTable(CDS_GrupoDocumentoUsuario);
    vlDataControl2->setButtonDelete(b_excluiusuario);
    // The same sequence for users; b_adicionausuarioClick then names the inserted row, or drops it
    // when nothing is chosen.
    vlDataControl2->setButtonPostInsert(b_adicionausuario);

    // Creates the shared search dialog on first need, points it back at this screen, and runs it
    // with the given SQL.
    UserSearch = [this](const QString& sql) -> QVariant {
        if (!F_PesquisaGlobal7)
            CreateSharedSearchDialog(nullptr);
        F_PesquisaGlobal7->setCaller(this);
        return F_PesquisaGlobal7->Open(sql, 1, 1, 3, true);
    };

    FormCreate(this);
}

db::Connection* TF_GrupoDocumentoDetalhe::connection() const
{
    // Prefers the list's query connection, so the group and its children read and write on the
    // same connection as the list.
    if (list_ && list_->Main_QRY->connection())
        return list_->Main_QRY->connection();
    if (!Global_Library)
        throw db::DbError(tr("Nenhuma conexão com o banco de dados."));
    return Global_Library->DBXConnection;
}

void TF_GrupoDocumentoDetalhe::FormCreate(QObject*)
{
    // One style, built once and given to both grids.
    const data::DataGridStyle style = data::gridStyleFrom(sharedGridSheet());
    cxGrid1->setGridStyle(style);
    cxGrid2->setGridStyle(style);
}

void TF_GrupoDocumentoDetalhe::ReopenChild(db::ClientDataSet* DataSet)
{
    // Close, then reopen, so the new parameter value takes effect: after group 12 the screen shows
    // group 15, and both grids reload with ID_GRUPO_DOCUMENTO = 15.
    DataSet->Close();
    DataSet->ParamByName(kGroupId).setAsFloat(list_->CurrentGroupId());
    DataSet->Open();
}

void TF_GrupoDocumentoDetalhe::FormShow(QObject*)
{
    ReopenChild(CDS_GrupoDocumentoPasta);
    ReopenChild(CDS_GrupoDocumentoUsuario);
    // Each showing starts on the folders tab.
    PageControl1->setCurrentWidget(TabSheet1);
}

void TF_GrupoDocumentoDetalhe::SaveGroupFirst()
{
    db::ClientDataSet* group = list_->Main_CDS;
    if (!editing(group))
        return;
    // The group row reaches the database before any child row that carries its key is applied.
    group->Post();
    group->ApplyUpdates(1);
}

void TF_GrupoDocumentoDetalhe::CDS_GrupoDocumentoPastaAfterInsert(db::ClientDataSet* DataSet)
{
    // The folder key comes from its own sequence on this screen's connection; the group key comes
    // from the list's current row, which for a new group is the key assigned on insert.
    DataSet->FieldByName(QStringLiteral("ID_GRUPO_DOCUMENTO_PASTA"))
        .setAsFloat(NextSequenceValue(*connection(), QStringLiteral("VELTA.SQ_GRUPO_DOCUMENTO_PASTA")));
    DataSet->FieldByName(kGroupId).setAsFloat(list_->CurrentGroupId());
}

void TF_GrupoDocumentoDetalhe::CDS_GrupoDocumentoPastaBeforePost(db::ClientDataSet*)
{
    SaveGroupFirst();
}

void TF_GrupoDocumentoDetalhe::CDS_GrupoDocumentoPastaAfterPost(db::ClientDataSet* DataSet)
{
    // Each posted folder row is applied at once, not when the screen closes.
    DataSet->ApplyUpdates(1);
}

void TF_GrupoDocumentoDetalhe::CDS_GrupoDocumentoUsuarioAfterInsert(db::ClientDataSet* DataSet)
{
    DataSet->FieldByName(QStringLiteral("ID_GRUPO_DOCUMENTO_USUARIO"))
        .setAsFloat(NextSequenceValue(*connection(), QStringLiteral("VELTA.SQ_GRUPO_DOCUMENTO_USUARIO")));
    DataSet->FieldByName(kGroupId).setAsFloat(list_->CurrentGroupId());
}

void TF_GrupoDocumentoDetalhe::CDS_GrupoDocumentoUsuarioBeforePost(db::ClientDataSet*)
{
    SaveGroupFirst();
}

void TF_GrupoDocumentoDetalhe::CDS_GrupoDocumentoUsuarioAfterPost(db::ClientDataSet* DataSet)
{
    DataSet->ApplyUpdates(1);
}

void TF_GrupoDocumentoDetalhe::B_GravaClick(QObject*)
{
    // Only the folder table is posted here; when the list's binding holds this button, this
    // handler runs first and the binding then posts the group and closes the screen.
    if (editing(CDS_GrupoDocumentoPasta))
        CDS_GrupoDocumentoPasta->Post();
}

void TF_GrupoDocumentoDetalhe::b_adicionaClick(QObject*)
{
    // Runs after the binding has inserted the new folder row, and puts the focus in the grid to
    // edit it.
    PageControl1->setCurrentWidget(TabSheet1);
    cxGrid1->setFocus();
}

QString TF_GrupoDocumentoDetalhe::AbsentUsersSql(double groupId) const
{
    // The key goes in as a number literal, never as text taken from a control.
    QString sql = sqlOf(Stmt::GrupoDocumentoUsuariosAusentes, *connection());
    // The group id is written with 17 significant digits, so it reads back as the same value (42.0
    // becomes "42"); every occurrence of the placeholder is replaced.
    return sql.replace(QStringLiteral(":ID_GRUPO_DOCUMENTO"), QString::number(groupId, 'g', 17));
}

void TF_GrupoDocumentoDetalhe::b_adicionausuarioClick(QObject*)
{
    // The search statement gets the current group's key, taken from the list.
    const QVariant chosen = UserSearch(AbsentUsersSql(list_->CurrentGroupId()));
    if (chosen.isNull() || chosen.toString().isEmpty()) {
        // No choice: the new row would authorise nobody, so it is dropped rather than left
        // pending to be saved without a name by a later post.
        if (CDS_GrupoDocumentoUsuario->State() == db::DataSetState::Insert)
            CDS_GrupoDocumentoUsuario->Cancel();
        return;
    }
    // The row inserted by the binding's PostInsert step gets the chosen user; Post then runs
    // BeforePost, which saves the group, and AfterPost, which applies the row.
    CDS_GrupoDocumentoUsuario->FieldByName(QStringLiteral("USUARIO")).setAsString(chosen.toString());
    CDS_GrupoDocumentoUsuario->Post();
}

void TF_GrupoDocumentoDetalhe::AdicionaClick(QObject*)
{
    // Going through the button runs the binding's wrapper; the menu item does nothing while the
    // button is disabled.
    if (b_adiciona->isEnabled())
        b_adiciona->Click();
}

void TF_GrupoDocumentoDetalhe::Exclui1Click(QObject*)
{
    // Goes through the binding, so the deletion is confirmed and runs inside a transaction.
    if (b_exclui->isEnabled())
        b_exclui->Click();
}

void TF_GrupoDocumentoDetalhe::MenuItem1Click(QObject*)
{
    // Same route for users: the binding inserts the row, then the search names it.
    if (b_adicionausuario->isEnabled())
        b_adicionausuario->Click();
}

void TF_GrupoDocumentoDetalhe::MenuItem3Click(QObject*)
{
    // The user deletion is confirmed and run inside a transaction by the users' binding.
    if (b_excluiusuario->isEnabled())
        b_excluiusuario->Click();
}

} // namespace velta
