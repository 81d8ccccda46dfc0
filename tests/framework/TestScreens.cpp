/*
 * Builds the fixture the framework screen tests run against: a TestDatabase that makes two small
 * tables on SQLite or on PostgreSQL, and a list screen with its detail screen bound to one of
 * them. Every connection goes through configure, whose AfterConnect hook turns on SQLite foreign
 * keys or points PostgreSQL at the test's own schema. TF_Teste sets up its dataset, grid and
 * TvlDataControl, and stores its Main_DTS in the static TF_TesteDetalhe::source as its last step.
 * Each detail screen binds its controls to whatever source holds when it is constructed.
 */
#include "TestScreens.h"

#include "db/Query.h"
#include "framework/DialogService.h"
#include "support/TestEnv.h"

#include <QGridLayout>
#include <QLabel>
#include <QUuid>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace velta::test {

// Starts null, so a detail screen built before any TF_Teste has its three controls bound to no
// data source.
db::DataSource* TF_TesteDetalhe::source = nullptr;
// Shared by every TF_Teste in the process and only ever incremented. New rows therefore get 100,
// 101 and so on, clear of the seeded keys 1 to 3.
double TF_Teste::nextId = 100;

namespace {
// The hook captures copies of backend and schema, so it does not depend on the caller's strings
// after this returns. Any backend other than "sqlite" takes the search_path branch.
void configure(db::Connection& c, const QString& uri, const QString& backend, const QString& schema)
{
    c.Params().setValue(QStringLiteral("DataBase"), uri);
    c.AfterConnect = [backend, schema](db::Connection& conn) {
        // SQLite enforces REFERENCES only when foreign_keys is on for that connection, and it is a
        // per-connection setting, so it is set on every connect. Without it, row 3 could be
        // deleted.
        if (backend == u"sqlite")
            conn.Execute(QStringLiteral("PRAGMA foreign_keys = ON"));
        else
            conn.Execute(QStringLiteral("SET search_path TO %1").arg(schema));
    };
}
} // namespace

TestDatabase::TestDatabase(const QString& b) : backend(b)
{
    if (backend == u"sqlite") {
        // All TestDatabase objects on SQLite point at the same teste.db file name inside
        // scratchDir().
        uri = QStringLiteral("sqlite:") + scratchDir() + QStringLiteral("/teste.db");
    } else {
        uri = postgresAdminUri();
        // Id128 renders the UUID as 32 hex digits with no braces or dashes. left(12) keeps 12 of
        // them, giving a name like fw_ plus 12 hex digits, which is usable unquoted in the CREATE
        // SCHEMA and SET search_path text.
        schema = QStringLiteral("fw_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        // This admin connection skips configure, so no search_path is set on it. It is destroyed
        // at the end of the block.
        db::Connection admin;
        admin.Params().setValue(QStringLiteral("DataBase"), uri);
        admin.Execute(QStringLiteral("CREATE SCHEMA %1").arg(schema));
    }
    // Goes through connect() so that the CREATE TABLE statements below land in the new schema via
    // search_path.
    conn = connect();
    // The CHECK gives tests a way to make the database reject a write: saving NOME as 'PROIBIDO'.
    conn->Execute(QStringLiteral(
        "CREATE TABLE TESTE_FW (ID_TESTE NUMERIC(10) PRIMARY KEY, NOME VARCHAR(40) NOT NULL CHECK (NOME <> 'PROIBIDO'), "
        "VALOR NUMERIC(12,2))"));
    conn->Execute(QStringLiteral(
        "CREATE TABLE TESTE_FILHO (ID_FILHO NUMERIC(10) PRIMARY KEY, "
        "ID_TESTE NUMERIC(10) NOT NULL REFERENCES TESTE_FW (ID_TESTE))"));
    conn->Execute(QStringLiteral("INSERT INTO TESTE_FW VALUES (1, 'ALFA', 10.5)"));
    conn->Execute(QStringLiteral("INSERT INTO TESTE_FW VALUES (2, 'BETA', 20)"));
    conn->Execute(QStringLiteral("INSERT INTO TESTE_FW VALUES (3, 'GAMA', NULL)"));
    // This single child row makes deleting TESTE_FW row 3 fail on the foreign key, while rows 1
    // and 2 stay deletable.
    conn->Execute(QStringLiteral("INSERT INTO TESTE_FILHO VALUES (1, 3)"));
}

TestDatabase::~TestDatabase()
{
    // Releases the fixture's own connection before the schema is dropped. On SQLite, schema is
    // empty and nothing further is removed.
    conn.reset();
    if (!schema.isEmpty()) {
        db::Connection admin;
        admin.Params().setValue(QStringLiteral("DataBase"), uri);
        // CASCADE also drops the two tables inside the schema.
        admin.Execute(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema));
    }
}

// Each call yields an independent connection with the same hook. Tests use it to read or write as
// a second user.
std::unique_ptr<db::Connection> TestDatabase::connect() const
{
    auto c = std::make_unique<db::Connection>();
    configure(*c, uri, backend, schema);
    return c;
}

// column is pasted into the SQL text and must be a real column name; only id is bound. When no row
// has that id, an invalid QVariant is returned.
QVariant TestDatabase::valueOf(double id, const QString& column) const
{
    auto c = connect();
    db::Query q(*c, QStringLiteral("SELECT %1 FROM TESTE_FW WHERE ID_TESTE = :ID").arg(column));
    q.bind(QStringLiteral("ID"), id);
    q.Open();
    return q.next() ? q.value(0) : QVariant();
}

int TestDatabase::rowCount() const
{
    auto c = connect();
    db::Query q(*c, QStringLiteral("SELECT COUNT(*) FROM TESTE_FW"));
    q.Open();
    // COUNT(*) always yields exactly one row, so the result of next() is not checked.
    q.next();
    return q.value(0).toInt();
}

TF_TesteDetalhe::TF_TesteDetalhe(QWidget* parent) : TCF_DetailGrid7(parent)
{
    setObjectName(QStringLiteral("F_TesteDetalhe"));
    setWindowTitle(tr("Teste - Detalhe"));
    // Three label and control rows in a grid. The stretch on row 3 keeps them at the top of the
    // client area.
    auto* grid = new QGridLayout(clientArea());
    DBTextID_TESTE = new data::DBText;
    DBTextID_TESTE->setObjectName(QStringLiteral("DBTextID_TESTE"));
    DBEditNOME = new data::DBEdit;
    DBEditNOME->setObjectName(QStringLiteral("DBEditNOME"));
    // NOME is typed in upper case through this edit.
    DBEditNOME->setCharCase(data::CharCase::UpperCase);
    DBEditVALOR = new data::DBEdit;
    DBEditVALOR->setObjectName(QStringLiteral("DBEditVALOR"));
    grid->addWidget(new QLabel(tr("Código")), 0, 0);
    grid->addWidget(DBTextID_TESTE, 0, 1);
    grid->addWidget(new QLabel(tr("Descrição")), 1, 0);
    grid->addWidget(DBEditNOME, 1, 1);
    grid->addWidget(new QLabel(tr("Valor")), 2, 0);
    grid->addWidget(DBEditVALOR, 2, 1);
    grid->setRowStretch(3, 1);
    // Reads the static source at construction time, so the detail follows the list screen that set
    // it most recently.
    DBTextID_TESTE->setDataSource(source);
    DBTextID_TESTE->setDataField(QStringLiteral("ID_TESTE"));
    DBEditNOME->setDataSource(source);
    DBEditNOME->setDataField(QStringLiteral("NOME"));
    DBEditVALOR->setDataSource(source);
    DBEditVALOR->setDataField(QStringLiteral("VALOR"));
    // Tests count "show" entries to see how many times the show handler ran, and "grava" entries
    // for this screen's own B_Grava handler.
    OnShow = [this](QObject*) { log << QStringLiteral("show"); };
    B_Grava->OnClick = [this](QObject*) { log << QStringLiteral("grava"); };
}

TF_Teste::TF_Teste(db::Connection* conn, ScreenPermissions p)
    : TCF_EntryGrid7(nullptr, conn), permissions(std::move(p))
{
    setObjectName(QStringLiteral("F_Teste"));
    setWindowTitle(tr("Cadastro de Teste"));
    // ORDER BY keeps the grid in key order: 1 ALFA, 2 BETA, 3 GAMA.
    Main_QRY->setSQL(QStringLiteral("SELECT ID_TESTE, NOME, VALOR FROM TESTE_FW ORDER BY ID_TESTE"));
    // ID_TESTE is flagged for update, WHERE and key use, and it is the only field given provider
    // flags here.
    Main_CDS->AddField(QStringLiteral("ID_TESTE"), db::FieldType::Float)
        .setProviderFlags(db::ProviderFlag::InUpdate | db::ProviderFlag::InWhere
                          | db::ProviderFlag::InKey);
    // NOME is required at the dataset level, in addition to the NOT NULL on the column.
    Main_CDS->AddField(QStringLiteral("NOME"), db::FieldType::String).setRequired(true);
    Main_CDS->AddField(QStringLiteral("VALOR"), db::FieldType::Float);
    Main_CDS->FieldByName(QStringLiteral("ID_TESTE")).setDisplayLabel(tr("Código"));
    Main_CDS->FieldByName(QStringLiteral("NOME")).setDisplayLabel(tr("Descrição"));
    Main_CDS->FieldByName(QStringLiteral("VALOR")).setDisplayLabel(tr("Valor"));
    // Post-increment: the first inserted row gets 100, and nextId becomes 101.
    Main_CDS->AfterInsert = [](db::ClientDataSet* ds) {
        ds->FieldByName(QStringLiteral("ID_TESTE")).setAsFloat(nextId++);
    };
    // Ignores the connection and always answers with the permissions given to the constructor.
    PermissionQuery = [this](db::Connection&) { return permissions; };

    cxGrid1 = new QTableView;
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    model = new data::DataSetModel(Main_DTS, this);
    cxGrid1->setModel(model);
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto* l = new QVBoxLayout(clientArea());
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(cxGrid1);
    // A double click on the grid runs Altera1Click wrapped in guarded.
    connect(cxGrid1, &QAbstractItemView::doubleClicked, this, [this] { guarded([this] { Altera1Click(this); }); });
    PrintGrid->setCurrentLink(PrintGrid->addLink(QStringLiteral("PrintGridLink1"), cxGrid1));

    // Own handlers on the list's buttons, recorded in log, before the data control is given those
    // buttons.
    B_Novo->OnClick = [this](QObject*) { log << QStringLiteral("novo"); };
    B_Exclui->OnClick = [this](QObject*) { log << QStringLiteral("exclui"); };
    vlDataControl1 = new TvlDataControl(this);
    vlDataControl1->setMainTable(Main_CDS);
    vlDataControl1->setButtonInsert(B_Novo);
    vlDataControl1->setButtonEdit(B_Altera);
    vlDataControl1->setButtonDelete(B_Exclui);
    // The save buttons are named by object name, not passed as pointers.
    vlDataControl1->setButtonPost(QStringLiteral("B_Grava"));
    vlDataControl1->setButtonPostInsert(QStringLiteral("B_Novo"));
    vlDataControl1->setFirstTabField(QStringLiteral("DBEditNOME"));
    vlDataControl1->setDetailFormClass<TF_TesteDetalhe>();
    // Done last, after setDetailFormClass, so every detail built from here on binds to this
    // screen's Main_DTS.
    TF_TesteDetalhe::source = Main_DTS;
}

} // namespace velta::test
