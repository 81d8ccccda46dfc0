/*
 * Edits the SQL queries and the query parameters of the template that is current in the template
 * list, as the dialog "Detalhes Comando SQL". The constructor builds four data chains (query,
 * provider, client dataset, data source): the template's queries and its parameters are edited in
 * two grids, one per page. The other two chains only offer query names to the grids' lookup
 * columns. Each posted or deleted row is applied to the database at once by the after-post and
 * after-delete handlers. validaSql gives a statement's parameters test values taken from the
 * parameter rows and runs it through checkQuery. Closing rechecks every stored query of the
 * template and keeps the dialog open at the first one that fails.
 */
#include "templates/F_ModeloDocumentoDetalheSQL.h"

#include "db/Query.h"
#include "framework/DialogService.h"
#include "framework/GridStrip.h"
#include "framework/data/DBGrid.h"
#include "framework/data/DBSqlEditor.h"
#include "session/Global_Library.h"
#include "session/SafeQueryCheck.h"
#include "session/SharedRoutines.h"
#include "session/Statements.h"
#include "templates/F_ModeloDocumento.h"

#include <QCoreApplication>
#include <QDate>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTabWidget>
#include <QVBoxLayout>

namespace velta {

namespace {

// Key fields take part in updates and in the where clause and are marked as key; with WhereKeyOnly
// the provider finds a row to update or delete by these fields alone.
constexpr auto kInKey = db::ProviderFlag::InUpdate | db::ProviderFlag::InWhere | db::ProviderFlag::InKey;
const QString kIdModelo = QStringLiteral("ID_MODELO_DOCUMENTO");
const QString kIdQuery = QStringLiteral("ID_MODELO_DOCUMENTO_QUERY");
const QString kIdParametro = QStringLiteral("ID_MODELO_DOCUMENTO_PARAMETRO");
const QString kPesquisaDescricao = QStringLiteral("PESQUISA_DESCRICAO");

// The caption of every message box this screen shows, translated in the screen's own context.
QString warningCaption()
{
    return QCoreApplication::translate("velta::TF_ModeloDocumentoDetalheSQL", ".:: Advertência ::.");
}

// True while the current row has an edit or an insert not yet posted; saveRow posts only then, and
// the lookup-flag handler calls Edit only when the row is not already in one of these states.
bool editing(const db::ClientDataSet* ds)
{
    return ds->State() == db::DataSetState::Edit || ds->State() == db::DataSetState::Insert;
}

// A number field as the screens read it: an empty value counts as 0.
double numberOf(const db::Field& f)
{
    // A PESQUISA_DESCRICAO left null therefore reads as 0, so the parameter counts as having no
    // lookup query.
    return f.IsNull() ? 0.0 : f.AsFloat();
}

// A column 27 pixels wide holding the buttons stacked with no gaps; the trailing stretch keeps
// them at the top however tall the page is.
QFrame* buttonStrip(const QString& name, const QList<CommandButton*>& buttons)
{
    auto* strip = new QFrame;
    strip->setObjectName(name);
    strip->setFixedWidth(27);
    auto* layout = new QVBoxLayout(strip);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    for (CommandButton* b : buttons)
        layout->addWidget(b);
    layout->addStretch(1);
    return strip;
}

// An editable grid bound to source, with a line at its foot for starting a new row.
data::DBGrid* editGrid(const QString& name, db::DataSource* source)
{
    auto* grid = new data::DBGrid;
    grid->setObjectName(name);
    grid->setDataSource(source);
    grid->setEditable(true);
    grid->setNewRowLine(TF_ModeloDocumentoDetalheSQL::NewRowText());
    // One line per row, cut at the column's edge.
    grid->setWordWrap(false);
    // Row height is the font height plus 8 pixels; for example, a 15-pixel font gives rows 23
    // pixels high.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
    // Enter moves to the next cell, as Tab does.
    markEnterMovesToNextCell(grid);
    return grid;
}

} // namespace

// The choices of the TIPO pick list. validaSql types a parameter only for the first three,
// compared exactly as written here, accent included; a "Lista de Valores" parameter with no
// default gets neither a type nor a value there.
QStringList TF_ModeloDocumentoDetalheSQL::ParameterKinds()
{
    return {QStringLiteral("Caracter"), QStringLiteral("Numérico"), QStringLiteral("Data"),
            QStringLiteral("Lista de Valores")};
}

// Text of the new-row line at the foot of both grids.
QString TF_ModeloDocumentoDetalheSQL::NewRowText()
{
    return tr("Clique aqui para adicionar um novo registro");
}

// Without a list given, the screen falls back to the open global template list.
TF_ModeloDocumentoDetalheSQL::TF_ModeloDocumentoDetalheSQL(QWidget* parent, TF_ModeloDocumento* list)
    : TCF_Dialog_Form7(parent), list_(list ? list : F_ModeloDocumento.data())
{
    // Every query of the screen is filtered by the list's current template id, so without a list
    // the screen cannot work.
    if (!list_)
        throw std::logic_error("TF_ModeloDocumentoDetalheSQL: nenhuma lista de modelos aberta");
    setObjectName(QStringLiteral("F_ModeloDocumentoDetalheSQL"));
    setWindowTitle(tr("Detalhes Comando SQL"));
    setClientSize(942, 508);

    // ---- data chains ---------------------------------------------------------------------------
    db::Connection* conn = connection();
    // Builds one chain, query to provider to client dataset to data source, naming the parts Q_,
    // DSP_, CDS_ and DS_ plus name. The SQL comes from the statement catalogue for this
    // connection, and the template id parameter is typed Float to match the float id that reopen
    // gives it.
    const auto chain = [&](const QString& name, Stmt stmt, const QString& table,
                           db::SqlQuery*& query, db::Provider*& provider, db::ClientDataSet*& cds,
                           db::DataSource*& source) {
        query = new db::SqlQuery(conn, this);
        query->setObjectName(QStringLiteral("Q_") + name);
        query->setSQL(sqlOf(stmt, *conn));
        query->Params().ParamByName(kIdModelo).setDataType(db::ParamType::Float);
        provider = new db::Provider(query, this);
        provider->setObjectName(QStringLiteral("DSP_") + name);
        // Updates and deletes locate the row only by the fields flagged as key (kInKey).
        provider->setUpdateMode(db::UpdateMode::WhereKeyOnly);
        provider->setTableName(table);
        cds = new db::ClientDataSet(this);
        cds->setObjectName(QStringLiteral("CDS_") + name);
        cds->setProvider(provider);
        source = new db::DataSource(cds, this);
        source->setObjectName(QStringLiteral("DS_") + name);
    };
    // Adds a persistent field with an optional size and label, flagged to be written back on
    // update; the key fields then get kInKey in place of that flag.
    const auto field = [](db::ClientDataSet* cds, const QString& name, db::FieldType type,
                          int size, const QString& label) -> db::Field& {
        db::Field& f = cds->AddField(name, type);
        if (size > 0)
            f.setSize(size);
        if (!label.isEmpty())
            f.setDisplayLabel(label);
        f.setProviderFlags(db::ProviderFlag::InUpdate);
        return f;
    };
    // Three chains read this same table: the queries chain edits it, while the lookup and master
    // chains only read names from it.
    const QString queryTable = QStringLiteral("VELTA.MODELO_DOCUMENTO_QUERY");
    chain(QStringLiteral("ModeloDocumentoQuery"), Stmt::QueryEditorQueries, queryTable,
          Q_ModeloDocumentoQuery, DSP_ModeloDocumentoQuery, CDS_ModeloDocumentoQuery,
          DS_ModeloDocumentoQuery);
    // The query id is the row key and must be present; CDS_ModeloDocumentoQueryAfterInsert fills
    // it from a sequence.
    field(CDS_ModeloDocumentoQuery, kIdQuery, db::FieldType::Float, 0, {}).setProviderFlags(kInKey);
    CDS_ModeloDocumentoQuery->FieldByName(kIdQuery).setRequired(true);
    field(CDS_ModeloDocumentoQuery, kIdModelo, db::FieldType::Float, 0, {});
    field(CDS_ModeloDocumentoQuery, QStringLiteral("NOME"), db::FieldType::String, 40, tr("Nome"));
    field(CDS_ModeloDocumentoQuery, QStringLiteral("PESQUISA"), db::FieldType::Integer, 0,
          tr("Pesquisa Parâmetros"));
    field(CDS_ModeloDocumentoQuery, QStringLiteral("COMANDO_SQL"), db::FieldType::String, 0,
          tr("Comando SQL"));
    field(CDS_ModeloDocumentoQuery, QStringLiteral("ID_QUERY_MASTER"), db::FieldType::Float, 0,
          tr("Consulta Principal"));

    // The parameters chain, keyed by ID_MODELO_DOCUMENTO_PARAMETRO.
    chain(QStringLiteral("ModeloDocumentoParametro"), Stmt::QueryEditorParameters,
          QStringLiteral("VELTA.MODELO_DOCUMENTO_PARAMETRO"), Q_ModeloDocumentoParametro,
          DSP_ModeloDocumentoParametro, CDS_ModeloDocumentoParametro, DS_ModeloDocumentoParametro);
    db::ClientDataSet* params = CDS_ModeloDocumentoParametro;
    field(params, kIdParametro, db::FieldType::Float, 0, {}).setProviderFlags(kInKey);
    params->FieldByName(kIdParametro).setRequired(true);
    field(params, kIdModelo, db::FieldType::Float, 0, {});
    // In a parameter row this column holds the query used as the parameter's lookup, chosen by
    // name from CDS_Pesquisa.
    field(params, kIdQuery, db::FieldType::Float, 0, tr("Pesquisa"));
    field(params, QStringLiteral("NOME"), db::FieldType::String, 30, tr("Nome"));
    field(params, QStringLiteral("TIPO"), db::FieldType::String, 16, tr("Tipo"));
    field(params, QStringLiteral("VALOR_DEFAULT"), db::FieldType::String, 30, tr("Valor Inicial"));
    field(params, QStringLiteral("LABEL"), db::FieldType::String, 40, tr("Etiqueta"));
    field(params, QStringLiteral("ORDEM"), db::FieldType::Integer, 0, tr("Ordem"));
    field(params, QStringLiteral("TAMANHO"), db::FieldType::Float, 0, tr("Tamanho"));
    field(params, QStringLiteral("PARAMETRO_INTERNO"), db::FieldType::Integer, 0, tr("Interno"));
    // When 1, the parameter has a lookup query and its lookup column is unlocked; any other value,
    // or null, keeps that column locked.
    field(params, kPesquisaDescricao, db::FieldType::Integer, 0, tr("Possui Pesquisa"));

    // Choices for the parameters' lookup column and for the queries' master column; both read only
    // the id and the name.
    chain(QStringLiteral("Pesquisa"), Stmt::QueryEditorLookupChoices, queryTable, Q_Pesquisa,
          DSP_Pesquisa, CDS_Pesquisa, DS_Pesquisa);
    chain(QStringLiteral("QueryMaster"), Stmt::QueryEditorMasterChoices, queryTable, Q_QueryMaster,
          DSP_QueryMaster, CDS_QueryMaster, DS_QueryMaster);
    for (db::ClientDataSet* choices : {CDS_Pesquisa, CDS_QueryMaster}) {
        field(choices, kIdQuery, db::FieldType::Float, 0, {}).setRequired(true);
        field(choices, QStringLiteral("NOME"), db::FieldType::String, 40, {});
    }

    // Has no SQL of its own: validaSql sets the statement to check on it and fills the parameters
    // it exposes.
    qryTesteSql = new db::SqlQuery(conn, this);
    qryTesteSql->setObjectName(QStringLiteral("qryTesteSql"));

    // A row the database refuses is shown and stays pending in the list.
    for (db::ClientDataSet* edited : {CDS_ModeloDocumentoQuery, CDS_ModeloDocumentoParametro})
        edited->OnReconcileError = [](db::ClientDataSet*, const db::UpdateError& e, db::UpdateKind,
                                      db::ReconcileAction& action) {
            ShowException(e);
            action = db::ReconcileAction::Skip;
        };
    // Inserts get their ids from sequences, and each post or delete is applied to the database at
    // once.
    CDS_ModeloDocumentoQuery->AfterInsert = [this](db::ClientDataSet* d) { CDS_ModeloDocumentoQueryAfterInsert(d); };
    CDS_ModeloDocumentoQuery->AfterPost = [this](db::ClientDataSet* d) { CDS_ModeloDocumentoQueryAfterPost(d); };
    CDS_ModeloDocumentoQuery->AfterDelete = [this](db::ClientDataSet* d) { CDS_ModeloDocumentoQueryAfterDelete(d); };
    params->AfterInsert = [this](db::ClientDataSet* d) { CDS_ModeloDocumentoParametroAfterInsert(d); };
    params->AfterPost = [this](db::ClientDataSet* d) { CDS_ModeloDocumentoParametroAfterPost(d); };
    params->AfterDelete = [this](db::ClientDataSet* d) { CDS_ModeloDocumentoParametroAfterDelete(d); };
    // Moving between parameter rows locks or unlocks the lookup column to match the row's
    // PESQUISA_DESCRICAO.
    params->AfterScroll = [this](db::ClientDataSet* d) { CDS_ModeloDocumentoParametroAfterScroll(d); };

    // ---- pages -----------------------------------------------------------------------------------
    auto* outer = new QVBoxLayout(clientArea());
    outer->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    outer->addWidget(PageControl1);

    // Queries: the grid with its strip of buttons, the SQL of the current query below.
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto* page1 = new QVBoxLayout(TabSheet1);
    page1->setContentsMargins(2, 2, 2, 2);
    page1->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    // Both names refer to the same grid object, and likewise cxGrid2 and cxGrid2DBTableView1
    // below.
    cxGrid1 = cxGrid1DBTableView1 = editGrid(QStringLiteral("cxGrid1"), DS_ModeloDocumentoQuery);
    cxGrid1->setAllowAppend(true);
    b_Adiciona = stripButton(QStringLiteral("b_Adiciona"), QStringLiteral("B_Novo"),
                             tr("Incluir Novo Registro"));
    b_Exclui = stripButton(QStringLiteral("b_Exclui"), QStringLiteral("B_Exclui"), tr("Excluir Registro"));
    b_ValidaSQL = stripButton(QStringLiteral("b_ValidaSQL"), QStringLiteral("B_OK"),
                              tr("Executar Instrução SQL"));
    top->addWidget(cxGrid1, 1);
    top->addWidget(buttonStrip(QStringLiteral("Panel1"), {b_Adiciona, b_Exclui, b_ValidaSQL}));
    page1->addLayout(top, 2);
    GroupBox1 = new QGroupBox(tr("Comando SQL"));
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* box = new QVBoxLayout(GroupBox1);
    box->setContentsMargins(6, 4, 6, 6);
    MemoSql = new data::DBSqlEditor;
    MemoSql->setObjectName(QStringLiteral("MemoSql"));
    MemoSql->setDataSource(DS_ModeloDocumentoQuery);
    MemoSql->setDataField(QStringLiteral("COMANDO_SQL"));
    box->addWidget(MemoSql);
    page1->addWidget(GroupBox1, 3);
    PageControl1->addTab(TabSheet1, tr("C&onsultas"));

    // Parameters: the grid with its strip of buttons.
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    auto* page2 = new QHBoxLayout(TabSheet2);
    page2->setContentsMargins(2, 2, 2, 2);
    page2->setSpacing(0);
    cxGrid2 = cxGrid2DBTableView1 = editGrid(QStringLiteral("cxGrid2"), DS_ModeloDocumentoParametro);
    B_Adiciona1 = stripButton(QStringLiteral("B_Adiciona1"), QStringLiteral("B_Novo"),
                              tr("Incluir Novo Registro"));
    B_Exclui1 = stripButton(QStringLiteral("B_Exclui1"), QStringLiteral("B_Exclui"), tr("Excluir Registro"));
    page2->addWidget(cxGrid2, 1);
    page2->addWidget(buttonStrip(QStringLiteral("Panel2"), {B_Adiciona1, B_Exclui1}));
    PageControl1->addTab(TabSheet2, tr("&Parâmetros"));

    using data::GridColumn;
    using data::GridColumnKind;
    // ID_QUERY_MASTER is shown by the name of the query with that id in CDS_QueryMaster.
    cxGrid1->setColumns({
        GridColumn{.field = QStringLiteral("NOME"), .width = 428},
        GridColumn{.field = QStringLiteral("PESQUISA"), .width = 154, .kind = GridColumnKind::CheckBox},
        GridColumn{.field = QStringLiteral("ID_QUERY_MASTER"), .width = 321,
                   .kind = GridColumnKind::Lookup, .lookupSource = DS_QueryMaster,
                   .lookupKey = kIdQuery, .lookupField = QStringLiteral("NOME")},
    });
    // The last column shows the name of the lookup query from CDS_Pesquisa; setLookupColumnLocked
    // makes it read-only unless PESQUISA_DESCRICAO is 1.
    cxGrid2->setColumns({
        GridColumn{.field = QStringLiteral("ORDEM"), .width = 64},
        GridColumn{.field = QStringLiteral("NOME"), .width = 139},
        GridColumn{.field = QStringLiteral("PARAMETRO_INTERNO"), .width = 65,
                   .kind = GridColumnKind::CheckBox},
        GridColumn{.field = QStringLiteral("TIPO"), .width = 66, .kind = GridColumnKind::PickList,
                   .items = ParameterKinds()},
        GridColumn{.field = QStringLiteral("LABEL"), .width = 138},
        GridColumn{.field = QStringLiteral("TAMANHO"), .width = 100, .caption = tr("Comprimento")},
        GridColumn{.field = QStringLiteral("VALOR_DEFAULT"), .width = 93},
        GridColumn{.field = kPesquisaDescricao, .width = 77, .kind = GridColumnKind::CheckBox,
                   .caption = tr("Pesquisa"), .checkedText = QStringLiteral("true"),
                   .uncheckedText = QStringLiteral("false")},
        GridColumn{.field = kIdQuery, .width = 161, .kind = GridColumnKind::Lookup,
                   .lookupSource = DS_Pesquisa, .lookupKey = kIdQuery,
                   .lookupField = QStringLiteral("NOME")},
    });

    // ---- handlers, then the bindings (which keep the add buttons' handlers as their own) --------
    B_OK->OnClick = [this](QObject* s) { B_OKClick(s); };
    b_Adiciona->OnClick = [this](QObject* s) { b_AdicionaClick(s); };
    B_Adiciona1->OnClick = [this](QObject* s) { B_Adiciona1Click(s); };
    b_ValidaSQL->OnClick = [this](QObject* s) { b_ValidaSQLClick(s); };
    // Only a move to the parameters page does anything (PageControl1Change).
    connect(PageControl1, &QTabWidget::currentChanged, this,
            [this] { guarded([this] { PageControl1Change(PageControl1); }); });
    // Only edits in the PESQUISA_DESCRICAO column, whose name is compared without regard to case,
    // lock or unlock the lookup column.
    connect(cxGrid2, &data::DBGrid::valueEdited, this, [this](const QString& fieldName) {
        if (fieldName.compare(kPesquisaDescricao, Qt::CaseInsensitive) == 0)
            guarded([this] { cxGrid2DBTableView1PESQUISA_DESCRICAOPropertiesChange(cxGrid2); });
    });
    // Key preview is off while the SQL editor has the focus and back on when it loses it.
    connect(MemoSql, &data::DBSqlEditor::entered, this, [this] { MemoSqlEnter(MemoSql); });
    connect(MemoSql, &data::DBSqlEditor::exited, this, [this] { MemoSqlExit(MemoSql); });
    OnShow = [this](QObject* s) { guarded([&] { FormShow(s); }); };
    OnClose = [this](QObject* s, CloseAction& a) { FormClose(s, a); };

    // Each data control drives one table, with a delete button and an insert button; the add
    // buttons keep the OnClick handlers set above.
    ModeloDocumentoQueryDataControl = new TvlDataControl(this);
    ModeloDocumentoQueryDataControl->setObjectName(QStringLiteral("ModeloDocumentoQueryDataControl"));
    ModeloDocumentoQueryDataControl->setMainTable(CDS_ModeloDocumentoQuery);
    ModeloDocumentoQueryDataControl->setButtonDelete(b_Exclui);
    ModeloDocumentoQueryDataControl->setButtonPostInsert(b_Adiciona);
    vlDataControl1 = new TvlDataControl(this);
    vlDataControl1->setObjectName(QStringLiteral("vlDataControl1"));
    vlDataControl1->setMainTable(CDS_ModeloDocumentoParametro);
    vlDataControl1->setButtonDelete(B_Exclui1);
    vlDataControl1->setButtonPostInsert(B_Adiciona1);

    // Applies the grid style once the widgets exist.
    FormCreate(this);
}

TF_ModeloDocumentoDetalheSQL::~TF_ModeloDocumentoDetalheSQL()
{
    // The widgets still emit while QWidget's destructor deletes them (MemoSql reports leaving
    // when it loses the focus), when this object is no longer this screen: cut them off first.
    for (QObject* child : findChildren<QObject*>())
        disconnect(child, nullptr, this, nullptr);
}

// Takes the connection of the list's main query when it has one, otherwise the global library's;
// throws when neither exists.
db::Connection* TF_ModeloDocumentoDetalheSQL::connection() const
{
    if (list_ && list_->Main_QRY->connection())
        return list_->Main_QRY->connection();
    if (!Global_Library)
        throw db::DbError(tr("Nenhuma conexão com o banco de dados."));
    return Global_Library->DBXConnection;
}

TF_ModeloDocumento* TF_ModeloDocumentoDetalheSQL::List() const
{
    return list_;
}

// Throws rather than returning an id when no list is held, so no dataset is opened or filled for
// an unknown template.
double TF_ModeloDocumentoDetalheSQL::CurrentTemplateId() const
{
    if (!list_)
        throw db::DbError(tr("A lista de modelos foi fechada."));
    return list_->CurrentTemplateId();
}

// Both grids take one style, read from the global library when there is one and from the default
// style sheet otherwise.
void TF_ModeloDocumentoDetalheSQL::FormCreate(QObject*)
{
    const data::DataGridStyle style = data::gridStyleFrom(
        Global_Library ? Global_Library->Default() : defaultGridStyleSheet());
    cxGrid1->setGridStyle(style);
    cxGrid2->setGridStyle(style);
}

// Closes the dataset, sets the template id parameter and opens it again, so the dataset holds only
// the current template's rows.
void TF_ModeloDocumentoDetalheSQL::reopen(db::ClientDataSet* DataSet)
{
    DataSet->Close();
    DataSet->ParamByName(kIdModelo).setAsFloat(CurrentTemplateId());
    DataSet->Open();
}

// All four datasets are reopened at each showing, because the list's current template may have
// changed since the last one.
void TF_ModeloDocumentoDetalheSQL::FormShow(QObject*)
{
    for (db::ClientDataSet* ds :
         {CDS_ModeloDocumentoQuery, CDS_ModeloDocumentoParametro, CDS_Pesquisa, CDS_QueryMaster})
        reopen(ds);
    PageControl1->setCurrentWidget(TabSheet1);
    // Sets the lookup column's lock for whichever parameter row is current after reopening.
    CDS_ModeloDocumentoParametroAfterScroll(CDS_ModeloDocumentoParametro);
    if (!namesLoaded_)
        loadCompletionNames();
}

// Flagged before the read, so a catalogue that fails is tried only once and not at every showing.
void TF_ModeloDocumentoDetalheSQL::loadCompletionNames()
{
    namesLoaded_ = true;
    // Completion is a help, not a need: a catalogue that cannot be read offers key words only.
    try {
        db::Connection* conn = connection();
        db::Query q(*conn, sqlOf(Stmt::QueryEditorNames, *conn));
        q.Open();
        QStringList tables, columns;
        // Rows are (table, column) pairs, upper-cased and kept once each in first-seen order;
        // tables come first in the result. For example, (cliente, id), (cliente, nome), (pedido,
        // id) give CLIENTE, PEDIDO, ID, NOME.
        while (q.next()) {
            const QString table = q.value(0).toString().toUpper();
            const QString column = q.value(1).toString().toUpper();
            if (!tables.contains(table))
                tables << table;
            if (!columns.contains(column))
                columns << column;
        }
        MemoSql->setCompletionNames(tables + columns);
    } catch (const std::exception&) {
    }
}

// Only moving to the parameters page does anything; moving back to the queries page does nothing.
void TF_ModeloDocumentoDetalheSQL::PageControl1Change(QObject*)
{
    if (PageControl1->currentWidget() != TabSheet2)
        return;
    // A query row still being written on the first page is saved first, so that a lookup query
    // just added there is among the choices.
    guarded([this] { saveRow(cxGrid1, CDS_ModeloDocumentoQuery); });
    // Re-reads the lookup choices for the current template, as reopen does, so the query saved
    // above appears among them.
    CDS_Pesquisa->Close();
    CDS_Pesquisa->ParamByName(kIdModelo).setAsFloat(CurrentTemplateId());
    CDS_Pesquisa->Open();
    // Sets the lock again, since the parameter grid has just come into view.
    CDS_ModeloDocumentoParametroAfterScroll(CDS_ModeloDocumentoParametro);
}

// Read-only state and the locked style change together; nullopt puts the grid's default style back
// on the column.
void TF_ModeloDocumentoDetalheSQL::setLookupColumnLocked(bool locked)
{
    cxGrid2->setColumnStyle(kIdQuery, locked ? std::optional<data::GridCellStyle>(lockedColumnStyle())
                                             : std::nullopt);
    cxGrid2->setColumnReadOnly(kIdQuery, locked);
}

// The column is unlocked only on an open dataset whose current row has PESQUISA_DESCRICAO equal to
// 1.
void TF_ModeloDocumentoDetalheSQL::CDS_ModeloDocumentoParametroAfterScroll(db::ClientDataSet* DataSet)
{
    const bool hasLookup = DataSet->Active() && numberOf(DataSet->FieldByName(kPesquisaDescricao)) == 1;
    setLookupColumnLocked(!hasLookup);
}

// Unchecking locks the column and clears the lookup query id, so a parameter without a lookup
// keeps no query; checking unlocks the column. In both cases the row is put into edit first if it
// is not in edit or insert already.
void TF_ModeloDocumentoDetalheSQL::cxGrid2DBTableView1PESQUISA_DESCRICAOPropertiesChange(QObject*)
{
    db::ClientDataSet* ds = CDS_ModeloDocumentoParametro;
    if (numberOf(ds->FieldByName(kPesquisaDescricao)) != 1) {
        setLookupColumnLocked(true);
        if (!editing(ds))
            ds->Edit();
        ds->FieldByName(kIdQuery).Clear();
    } else {
        if (!editing(ds))
            ds->Edit();
        setLookupColumnLocked(false);
    }
}

// A new query row draws its id from the sequence at insertion, so a row dropped afterwards leaves
// that number unused; it belongs to the current template and is not a lookup (PESQUISA 0).
void TF_ModeloDocumentoDetalheSQL::CDS_ModeloDocumentoQueryAfterInsert(db::ClientDataSet* DataSet)
{
    DataSet->FieldByName(kIdQuery).setAsFloat(
        NextSequenceValue(*connection(), QStringLiteral("VELTA.SQ_MODELO_DOCUMENTO_QUERY")));
    DataSet->FieldByName(kIdModelo).setAsFloat(CurrentTemplateId());
    DataSet->FieldByName(QStringLiteral("PESQUISA")).setAsInteger(0);
}

// New parameters start as not internal, without a lookup (so the lookup column stays locked) and
// with a length of 50.
void TF_ModeloDocumentoDetalheSQL::CDS_ModeloDocumentoParametroAfterInsert(db::ClientDataSet* DataSet)
{
    DataSet->FieldByName(kIdParametro).setAsFloat(
        NextSequenceValue(*connection(), QStringLiteral("VELTA.SQ_MODELO_DOCUMENTO_PARAMETRO")));
    DataSet->FieldByName(kIdModelo).setAsFloat(CurrentTemplateId());
    DataSet->FieldByName(QStringLiteral("PARAMETRO_INTERNO")).setAsInteger(0);
    DataSet->FieldByName(kPesquisaDescricao).setAsInteger(0);
    DataSet->FieldByName(QStringLiteral("TAMANHO")).setAsFloat(50);
}

// Posting sets off the after-post handler, which applies the row, so a saved row is in the
// database once this returns.
void TF_ModeloDocumentoDetalheSQL::saveRow(data::DBGrid* grid, db::ClientDataSet* DataSet)
{
    // A row started in the grid's new-row line (or appended) and left empty is no row.
    grid->dropUntouchedNewRow();
    if (DataSet->Active() && editing(DataSet))
        DataSet->Post(); // applied by the after-post handler
}

// Every after-post and after-delete handler comes here, so changes are sent one row at a time;
// rows the database refuses go to OnReconcileError.
void TF_ModeloDocumentoDetalheSQL::applyChanges(db::ClientDataSet* DataSet)
{
    DataSet->ApplyUpdates(-1);
}

void TF_ModeloDocumentoDetalheSQL::CDS_ModeloDocumentoQueryAfterPost(db::ClientDataSet* DataSet)
{
    applyChanges(DataSet);
}

void TF_ModeloDocumentoDetalheSQL::CDS_ModeloDocumentoQueryAfterDelete(db::ClientDataSet* DataSet)
{
    applyChanges(DataSet);
}

void TF_ModeloDocumentoDetalheSQL::CDS_ModeloDocumentoParametroAfterPost(db::ClientDataSet* DataSet)
{
    applyChanges(DataSet);
}

void TF_ModeloDocumentoDetalheSQL::CDS_ModeloDocumentoParametroAfterDelete(db::ClientDataSet* DataSet)
{
    applyChanges(DataSet);
}

// Only shows the queries page and focuses its grid; the insert itself belongs to the data control
// bound to this button.
void TF_ModeloDocumentoDetalheSQL::b_AdicionaClick(QObject*)
{
    PageControl1->setCurrentWidget(TabSheet1);
    cxGrid1->setFocus();
}

void TF_ModeloDocumentoDetalheSQL::B_Adiciona1Click(QObject*)
{
    PageControl1->setCurrentWidget(TabSheet2);
    cxGrid2->setFocus();
}

void TF_ModeloDocumentoDetalheSQL::MemoSqlEnter(QObject*)
{
    // Enter must reach the SQL text as a line break.
    setKeyPreview(false);
}

// The form handles keys again once the SQL editor loses the focus.
void TF_ModeloDocumentoDetalheSQL::MemoSqlExit(QObject*)
{
    setKeyPreview(true);
}

// Checks the text in the editor as it is now, whether or not the row has been posted; on failure
// the details are the error kept by validaSql.
void TF_ModeloDocumentoDetalheSQL::b_ValidaSQLClick(QObject*)
{
    if (validaSql(MemoSql->text()))
        ShowMessage(tr("Comando correto!"), warningCaption(), QMessageBox::Information);
    else
        ShowDetailedMessage(tr("Sql com erro na estrutura!"), lastCheckError_, warningCaption(),
                            QMessageBox::Critical);
}

// Records from this check replace those of the last one; on any exception the text goes to
// lastCheckError_ and the result is false.
bool TF_ModeloDocumentoDetalheSQL::validaSql(const QString& Sql)
{
    lastCheckError_.clear();
    lastCheckColumns_.clear();
    try {
        // Setting the SQL is what gives qryTesteSql the parameter list that the loop below fills.
        qryTesteSql->setSQL(Sql);
        db::ClientDataSet* params = CDS_ModeloDocumentoParametro;
        if (!params->Active())
            reopen(params);
        // Brings the parameter dataset out of edit state before its rows are read by position.
        params->CheckBrowseMode();
        const int nome = params->FieldByName(QStringLiteral("NOME")).Index();
        for (db::Param& p : qryTesteSql->Params()) {
            p.Clear();
            p.setDataType(db::ParamType::Unknown);
            // The row of the same name, the whole name compared without regard to case.
            int found = -1;
            // Stops at the first row whose name matches; record numbers start at 1, hence found +
            // 1, so a match at index 2 becomes record 3.
            for (int r = 0; r < params->RecordCount() && found < 0; ++r)
                if (parameterNameMatches(params->valueAt(r, nome).toString(), p.Name()))
                    found = r;
            // An unknown parameter is reported and left without type or value, and checking goes
            // on with the others.
            if (found < 0) {
                ShowMessage(tr("O Parâmetro %1 não foi encontrado no cadastro.").arg(p.Name()),
                            warningCaption(), QMessageBox::Critical);
                continue;
            }
            params->setRecNo(found + 1);
            const QString tipo = params->FieldByName(QStringLiteral("TIPO")).AsString();
            // The kind is compared exactly, case and accent included, so any other text leaves the
            // parameter untyped.
            if (tipo == QLatin1String("Caracter"))
                p.setDataType(db::ParamType::String);
            else if (tipo == QStringLiteral("Numérico"))
                p.setDataType(db::ParamType::Float);
            else if (tipo == QLatin1String("Data"))
                p.setDataType(db::ParamType::Date);
            const QString initial = params->FieldByName(QStringLiteral("VALOR_DEFAULT")).AsString();
            if (!initial.isEmpty()) {
                p.setValue(initial);
                continue;
            }
            switch (p.DataType()) {
            case db::ParamType::String: p.setAsString(QStringLiteral(" ")); break;
            case db::ParamType::Float: p.setAsFloat(1); break;
            case db::ParamType::Date: p.setValue(QDate::currentDate()); break;
            default: break; // no type: no value, and the statement cannot run
            }
        }
        // The column list of a check that passes is kept in lastCheckColumns_.
        const QueryCheckResult result = checkQuery(*connection(), Sql, qryTesteSql->Params());
        lastCheckColumns_ = result.columns;
        return true;
    } catch (const std::exception& e) {
        lastCheckError_ = exceptionText(e);
        return false;
    }
}

// The grids' unposted rows are saved before the base closing runs, so that FormClose checks them
// with the rest.
void TF_ModeloDocumentoDetalheSQL::B_OKClick(QObject* Sender)
{
    // The rows still being written are saved first; the closing that the base handler asks
    // for then checks them with the others.
    saveRow(cxGrid1, CDS_ModeloDocumentoQuery);
    saveRow(cxGrid2, CDS_ModeloDocumentoParametro);
    TCF_Dialog_Form7::B_OKClick(Sender);
}

// A close already refused elsewhere (None) is left as it is and checks nothing.
void TF_ModeloDocumentoDetalheSQL::FormClose(QObject*, CloseAction& Action)
{
    if (Action == CloseAction::None)
        return;
    QString name;
    bool passed = true;
    lastCheckError_.clear();
    try {
        db::Connection* conn = connection();
        std::vector<std::pair<QString, QString>> stored; // read whole before checking
        {
            // Reads the queries as stored in the database for the current template, not as shown
            // in the grid.
            db::Query q(*conn, sqlOf(Stmt::QueryEditorStoredQueries, *conn));
            q.bind(kIdModelo, CurrentTemplateId());
            q.Open();
            while (q.next())
                stored.emplace_back(q.value(QStringLiteral("NOME")).toString(),
                                    q.value(QStringLiteral("COMANDO_SQL")).toString());
        }
        // Checks in the order read and stops at the first failure; name then holds that query's
        // name.
        for (const auto& [nome, sql] : stored) {
            name = nome;
            if (!validaSql(sql)) {
                passed = false;
                break;
            }
        }
    } catch (const std::exception& e) {
        passed = false;
        lastCheckError_ = exceptionText(e);
    }
    if (passed)
        return;
    // When the stored queries could not be read at all, name is still empty, and the details carry
    // the reading error.
    ShowDetailedMessage(tr("Comando %1 com erro.").arg(name), lastCheckError_, warningCaption(),
                        QMessageBox::Critical);
    // Refusing the close keeps the dialog open so the failing query can be corrected.
    Action = CloseAction::None;
}

} // namespace velta
