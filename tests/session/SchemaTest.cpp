// The schema's foreign keys and its version: init-db makes the current version; upgrade-db
// brings a database made before versions were recorded (version 1: schema.sql and
// services.sql, as the first builds ran them) to it, keeping every row, and refuses one whose
// rows already dangle; the keys cascade and refuse as the screens rely on, on a user session.
#include "Version1Db.h"
#include "db/DbError.h"
#include "db/Query.h"
#include "session/Global_Library.h"
#include "session/InitDb.h"
#include "session/SchemaUpgrade.h"
#include "support/DbErrors.h"
#include "support/DemoDbTest.h"
#include "support/QtPrinters.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

using namespace velta;

namespace {

using test::dbErrorOf;
using test::kFolderRefusal;
using test::kGroupRefusal;

// Runs the statement and returns the first column of its first row. It returns an invalid QVariant
// when no row comes back, so callers can test isValid() for "no row".
QVariant scalar(db::Connection& conn, const QString& sql)
{
    db::Query q(conn, sql);
    q.Open();
    return q.next() ? q.value(0) : QVariant();
}

// Every row of the document tables, a line each (large values by their hash).
QStringList dump(db::Connection& conn)
{
    // Builds a snapshot that can be compared before and after an upgrade. Each line is the table
    // name followed by every column value, joined with '|'. Ordering by the first column makes the
    // list deterministic, so two dumps are equal only when every row and every value match.
    QStringList lines;
    for (const char* table : {"GRUPO_DOCUMENTO", "GRUPO_DOCUMENTO_PASTA", "GRUPO_DOCUMENTO_USUARIO",
                              "MODELO_DOCUMENTO", "MODELO_DOCUMENTO_QUERY",
                              "MODELO_DOCUMENTO_PARAMETRO"}) {
        db::Query q(conn, QStringLiteral("SELECT * FROM VELTA.%1 ORDER BY 1").arg(QLatin1String(table)));
        q.Open();
        while (q.next()) {
            QStringList values{QLatin1String(table)};
            for (int i = 0; i < q.record().count(); ++i) {
                const QVariant v = q.value(i);
                // Byte-array columns are replaced by their SHA-1 hex digest. This keeps the lines
                // short while any change in the stored bytes still changes the line. Every other
                // type goes through toString().
                values << (v.typeId() == QMetaType::QByteArray
                               ? QString::fromLatin1(QCryptographicHash::hash(
                                     v.toByteArray(), QCryptographicHash::Sha1).toHex())
                               : v.toString());
            }
            lines << values.join(QLatin1Char('|'));
        }
    }
    return lines;
}

// One row for each foreign key, referring to a row that does not exist, and the line
// upgrade-db lists it with (":M" stands for a template that exists).
struct DanglingRow {
    // The INSERT statement. Where it contains ":M", a real template id is bound there, so only the
    // row's other foreign key points at a missing row.
    const char* insert;
    // The exact text the upgrade error is expected to carry for this row, compared after trimming.
    const char* listed;
};
// Seven rows, one per foreign key checked. The refusal test expects the count 7 in the error
// header, so adding or removing an entry means changing that text too. Ids above 9000 stay clear
// of the demo rows, and the user-session test counts folders above 9000 to prove none got in.
const DanglingRow kDangling[] = {
    {"INSERT INTO VELTA.GRUPO_DOCUMENTO_PASTA (ID_GRUPO_DOCUMENTO_PASTA, ID_GRUPO_DOCUMENTO, "
     "DESCRICAO) VALUES (9001, 777, 'ORFA')",
     "GRUPO_DOCUMENTO_PASTA 9001: ID_GRUPO_DOCUMENTO 777 não existe em GRUPO_DOCUMENTO"},
    {"INSERT INTO VELTA.GRUPO_DOCUMENTO_USUARIO (ID_GRUPO_DOCUMENTO_USUARIO, "
     "ID_GRUPO_DOCUMENTO, USUARIO) VALUES (9002, 777, 'ANA')",
     "GRUPO_DOCUMENTO_USUARIO 9002: ID_GRUPO_DOCUMENTO 777 não existe em GRUPO_DOCUMENTO"},
    {"INSERT INTO VELTA.MODELO_DOCUMENTO (ID_MODELO_DOCUMENTO, ID_GRUPO_DOCUMENTO_PASTA, "
     "DESCRICAO) VALUES (9003, 778, 'SEM PASTA')",
     "MODELO_DOCUMENTO 9003: ID_GRUPO_DOCUMENTO_PASTA 778 não existe em GRUPO_DOCUMENTO_PASTA"},
    {"INSERT INTO VELTA.MODELO_DOCUMENTO_QUERY (ID_MODELO_DOCUMENTO_QUERY, "
     "ID_MODELO_DOCUMENTO, NOME) VALUES (9004, 779, 'SEM MODELO')",
     "MODELO_DOCUMENTO_QUERY 9004: ID_MODELO_DOCUMENTO 779 não existe em MODELO_DOCUMENTO"},
    {"INSERT INTO VELTA.MODELO_DOCUMENTO_QUERY (ID_MODELO_DOCUMENTO_QUERY, "
     "ID_MODELO_DOCUMENTO, NOME, ID_QUERY_MASTER) VALUES (9005, :M, 'SEM MASTER', 780)",
     "MODELO_DOCUMENTO_QUERY 9005: ID_QUERY_MASTER 780 não existe em MODELO_DOCUMENTO_QUERY"},
    {"INSERT INTO VELTA.MODELO_DOCUMENTO_PARAMETRO (ID_MODELO_DOCUMENTO_PARAMETRO, "
     "ID_MODELO_DOCUMENTO, NOME) VALUES (9006, 781, 'SEM_MODELO')",
     "MODELO_DOCUMENTO_PARAMETRO 9006: ID_MODELO_DOCUMENTO 781 não existe em MODELO_DOCUMENTO"},
    {"INSERT INTO VELTA.MODELO_DOCUMENTO_PARAMETRO (ID_MODELO_DOCUMENTO_PARAMETRO, "
     "ID_MODELO_DOCUMENTO, ID_MODELO_DOCUMENTO_QUERY, NOME) VALUES (9007, :M, 782, 'SEM_PESQUISA')",
     "MODELO_DOCUMENTO_PARAMETRO 9007: ID_MODELO_DOCUMENTO_QUERY 782 não existe em "
     "MODELO_DOCUMENTO_QUERY"},
};

// Binds M to the given template id only when the statement uses that placeholder. All other
// statements run with empty bindings.
void insertRow(db::Connection& conn, const DanglingRow& row, double modelo)
{
    const QString sql = QString::fromUtf8(row.insert);
    conn.Execute(sql, sql.contains(QLatin1String(":M")) ? db::Bindings{{QStringLiteral("M"), modelo}}
                                                        : db::Bindings{});
}

// Parameterised by a backend name from test::backends(). Each test runs once per backend, and the
// instantiation below names it after that backend.
class SchemaUpgrade : public ::testing::TestWithParam<QString> {};

TEST_P(SchemaUpgrade, InitDbMakesTheCurrentVersion)
{
    test::SessionDb db(GetParam(), false);
    db::Connection admin;
    configureAdminConnection(admin, db.adminUri());
    // A freshly initialised database already reports the current version, so upgrade-db finds
    // nothing to do and reports from equal to kSchemaVersion.
    EXPECT_EQ(schemaVersion(admin), kSchemaVersion);
    EXPECT_EQ(upgradeDatabase(db.adminUri()).from, kSchemaVersion);

    // With the extra false, the test expects no schema at all: the version reads 0, and upgrade-db
    // refuses with an error that points to init-db.
    test::SessionDb empty(GetParam(), false, false);
    db::Connection none;
    configureAdminConnection(none, empty.adminUri());
    EXPECT_EQ(schemaVersion(none), 0);
    EXPECT_TRUE(dbErrorOf([&] { upgradeDatabase(empty.adminUri()); }).contains(QLatin1String("init-db")));
}

TEST_P(SchemaUpgrade, AVersion1DatabaseGainsTheKeysAndKeepsEveryRow)
{
    test::Version1Db v1(GetParam());
    // Guards that the fixture really is at version 1 before anything is compared.
    ASSERT_EQ(schemaVersion(v1.admin()), 1);
    const QStringList before = dump(v1.admin());
    // Requiring more than 20 lines keeps the row comparison from passing trivially on near-empty
    // tables.
    ASSERT_GT(before.size(), 20);
    QStringList log;
    // The callback gets one line per step applied. The log must list exactly versions 2 through
    // kSchemaVersion, in order. For example, if kSchemaVersion were 3, the log would hold the
    // lines for versions 2 and 3.
    const UpgradeResult result
        = upgradeDatabase(v1.db().adminUri(), [&](const QString& line) { log << line; });
    EXPECT_EQ(result.from, 1);
    EXPECT_EQ(result.to, kSchemaVersion);
    QStringList steps;
    for (int version = 2; version <= kSchemaVersion; ++version)
        steps << QStringLiteral("esquema: versão %1").arg(version);
    EXPECT_EQ(log, steps);
    EXPECT_EQ(schemaVersion(v1.admin()), kSchemaVersion);
    // Every row as it was: masters and lookups included (a table made again must not let the
    // old one's deletion clear the references to it).
    EXPECT_EQ(dump(v1.admin()), before);
    // A second run finds the stored version equal to the current one and applies no step.
    EXPECT_EQ(upgradeDatabase(v1.db().adminUri()).from, kSchemaVersion); // nothing left to do

    // The module works on it, and the keys hold on a user session.
    TGlobal_Library lib;
    // The library object owns the connection. Logging in as a user rather than admin checks the
    // keys under ordinary session privileges.
    db::Connection& conn = *lib.DBXConnection;
    v1.db().login(conn);
    const QString folder = QStringLiteral(
        "DELETE FROM VELTA.GRUPO_DOCUMENTO_PASTA WHERE DESCRICAO = 'PEDIDOS'");
    // The PEDIDOS folder still holds templates, so the server refuses the delete with its
    // foreign-key message.
    EXPECT_TRUE(dbErrorOf([&] { conn.Execute(folder); }).contains(kFolderRefusal));
    // Deleting every template must cascade to their queries, leaving a count of 0. The emptied
    // folder then deletes, with one affected row.
    conn.Execute(QStringLiteral("DELETE FROM VELTA.MODELO_DOCUMENTO"));
    EXPECT_EQ(scalar(conn, QStringLiteral("SELECT COUNT(*) FROM VELTA.MODELO_DOCUMENTO_QUERY")).toInt(), 0);
    EXPECT_EQ(conn.Execute(folder), 1);
}

TEST_P(SchemaUpgrade, RowsThatDangleAreListedAndNothingChanges)
{
    test::Version1Db v1(GetParam());
    db::Connection& admin = v1.admin();
    // The smallest existing template id is bound as ":M", so rows 9005 and 9007 dangle only on
    // their second key.
    const double modelo = scalar(admin, QStringLiteral("SELECT MIN(ID_MODELO_DOCUMENTO) FROM "
                                                       "VELTA.MODELO_DOCUMENTO")).toDouble();
    QStringList expected;
    for (const DanglingRow& row : kDangling) {
        // Inserted through admin on the version-1 database, which does not yet have the keys, so
        // these inserts are accepted.
        insertRow(admin, row, modelo);
        expected << QString::fromUtf8(row.listed);
    }
    const QStringList before = dump(admin);

    const QString error = dbErrorOf([&] { upgradeDatabase(v1.db().adminUri()); });
    // The header carries the count, seven here, matching kDangling. Each following line names one
    // dangling row.
    EXPECT_TRUE(error.startsWith(QStringLiteral("O esquema não foi atualizado: 7 linha(s) se referem "
                                                "a registros que não existem.")))
        << error.toStdString();
    // Drops the header line and trims each listed line's indentation before comparing.
    QStringList listed = error.split(QLatin1Char('\n')).mid(1);
    for (QString& line : listed)
        line = line.trimmed();
    expected.sort(); // listed by table, then key
    // Sorting the expected texts gives table-then-key order, because each text starts with the
    // table name followed by a four-digit id.
    EXPECT_EQ(listed, expected);
    // The refusal leaves the version at 1 and every row untouched, the seven inserted ones
    // included.
    EXPECT_EQ(schemaVersion(admin), 1);
    EXPECT_EQ(dump(admin), before);
}

TEST_P(SchemaUpgrade, ANewerSchemaIsLeftAlone)
{
    test::SessionDb db(GetParam(), false);
    db::Connection admin;
    configureAdminConnection(admin, db.adminUri());
    // Stamps a version beyond the current one. upgrade-db must refuse it, and the stored 99 must
    // stay as it was.
    admin.Execute(QStringLiteral("UPDATE VELTA.VELTA_VERSAO SET VERSAO = 99"));
    const QString error = dbErrorOf([&] { upgradeDatabase(db.adminUri()); });
    EXPECT_TRUE(error.contains(QStringLiteral("versão 99, mais nova"))) << error.toStdString();
    EXPECT_EQ(schemaVersion(admin), 99);
}

// The name generator turns each backend string into the test-name suffix.
INSTANTIATE_TEST_SUITE_P(Backends, SchemaUpgrade, ::testing::ValuesIn(test::backends()),
                         [](const auto& info) { return info.param.toStdString(); });

// The keys on a user session of the demo database.
class SchemaKeys : public test::DemoDbTest {
protected:
    // How many rows of the table hold the key in the column.
    int rowsWith(const char* table, const char* column, double key)
    {
        // Table and column are formatted into the SQL text because identifiers cannot be bound.
        // Only the key is bound, as :K, and callers pass literal names only.
        return demo()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM VELTA.%1 WHERE %2 = :K")
                        .arg(QLatin1String(table), QLatin1String(column)),
                    {{QStringLiteral("K"), key}})
            .toInt();
    }
    // The helpers below count child rows by parent id, so a test can check a cascade went through.
    int queriesOf(double modelo)
    {
        return rowsWith("MODELO_DOCUMENTO_QUERY", "ID_MODELO_DOCUMENTO", modelo);
    }
    int paramsOf(double modelo)
    {
        return rowsWith("MODELO_DOCUMENTO_PARAMETRO", "ID_MODELO_DOCUMENTO", modelo);
    }
    int foldersOf(double group) { return rowsWith("GRUPO_DOCUMENTO_PASTA", "ID_GRUPO_DOCUMENTO", group); }
    int usersOf(double group) { return rowsWith("GRUPO_DOCUMENTO_USUARIO", "ID_GRUPO_DOCUMENTO", group); }
    double groupNamed(const QString& name)
    {
        return demo().scalar(QStringLiteral("SELECT ID_GRUPO_DOCUMENTO FROM VELTA.GRUPO_DOCUMENTO "
                                            "WHERE DESCRICAO = :D"), {{QStringLiteral("D"), name}})
            .toDouble();
    }
};

TEST_P(SchemaKeys, DeletingATemplateTakesItsQueriesAndParameters)
{
    // Two demo templates: one is deleted, and the other shows that the cascade does not spread
    // past its own rows.
    const double period = templateId(QStringLiteral("Pedidos por período"));
    const double orders = templateId(QStringLiteral("Clientes e pedidos"));
    // The template starts with 3 queries and 4 parameters. Deleting it (1 row) must bring both
    // counts to 0, while the other template keeps its 2 queries.
    ASSERT_EQ(queriesOf(period), 3);
    ASSERT_EQ(paramsOf(period), 4);
    EXPECT_EQ(conn().Execute(QStringLiteral("DELETE FROM VELTA.MODELO_DOCUMENTO "
                                            "WHERE ID_MODELO_DOCUMENTO = :K"),
                             {{QStringLiteral("K"), period}}),
              1);
    EXPECT_EQ(queriesOf(period), 0);
    EXPECT_EQ(paramsOf(period), 0);
    EXPECT_EQ(queriesOf(orders), 2); // the other templates keep theirs

    // A deleted query leaves its details top-level and its parameters without a search.
    const auto master = [&](const char* name) {
        return demo().scalar(QStringLiteral("SELECT ID_QUERY_MASTER FROM VELTA.MODELO_DOCUMENTO_QUERY "
                                            "WHERE NOME = :N"), {{QStringLiteral("N"), QLatin1String(name)}});
    };
    // ITEM has a master before the delete. Deleting the top-level PEDIDO query sets ITEM's master
    // to null instead of deleting ITEM.
    ASSERT_FALSE(master("ITEM").isNull());
    conn().Execute(QStringLiteral("DELETE FROM VELTA.MODELO_DOCUMENTO_QUERY WHERE NOME = 'PEDIDO' "
                                  "AND ID_QUERY_MASTER IS NULL"));
    EXPECT_TRUE(master("ITEM").isNull());
    // ID_CLIENTE is still tied to a query at this point. Deleting the CLIENTES query nulls that
    // link, so the same select then finds no row and returns an invalid value.
    EXPECT_TRUE(demo().scalar(QStringLiteral("SELECT ID_MODELO_DOCUMENTO_QUERY FROM "
                                             "VELTA.MODELO_DOCUMENTO_PARAMETRO WHERE NOME = 'ID_CLIENTE' "
                                             "AND ID_MODELO_DOCUMENTO_QUERY IS NOT NULL")).isValid());
    conn().Execute(QStringLiteral("DELETE FROM VELTA.MODELO_DOCUMENTO_QUERY WHERE NOME = 'CLIENTES'"));
    EXPECT_FALSE(demo().scalar(QStringLiteral("SELECT ID_MODELO_DOCUMENTO_QUERY FROM "
                                              "VELTA.MODELO_DOCUMENTO_PARAMETRO WHERE NOME = 'ID_CLIENTE' "
                                              "AND ID_MODELO_DOCUMENTO_QUERY IS NOT NULL")).isValid());
}

TEST_P(SchemaKeys, FoldersAndGroupsHoldingTemplatesStay)
{
    const double comercial = groupNamed(QStringLiteral("COMERCIAL"));
    // The server's words (PostgreSQL adds its own framing around them).
    EXPECT_TRUE(dbErrorOf([&] {
                    conn().Execute(QStringLiteral("DELETE FROM VELTA.GRUPO_DOCUMENTO_PASTA "
                                                  "WHERE DESCRICAO = 'PEDIDOS'"));
                }).contains(kFolderRefusal));
    EXPECT_TRUE(dbErrorOf([&] {
                    conn().Execute(QStringLiteral("DELETE FROM VELTA.GRUPO_DOCUMENTO "
                                                  "WHERE ID_GRUPO_DOCUMENTO = :K"),
                                   {{QStringLiteral("K"), comercial}});
                }).contains(kGroupRefusal));
    // Both refused deletes left the group's two folders and two users in place.
    EXPECT_EQ(foldersOf(comercial), 2);
    EXPECT_EQ(usersOf(comercial), 2);

    // A folder without templates goes; so does, with its folders and users, a group none of
    // whose folders holds one.
    EXPECT_EQ(conn().Execute(QStringLiteral("DELETE FROM VELTA.GRUPO_DOCUMENTO_PASTA "
                                            "WHERE DESCRICAO = 'PROPOSTAS'")),
              1);
    // Moves the PEDIDOS templates to RECIBOS. The group delete that succeeds below shows that
    // RECIBOS belongs to another group; otherwise the group would still hold templates.
    conn().Execute(QStringLiteral("UPDATE VELTA.MODELO_DOCUMENTO SET ID_GRUPO_DOCUMENTO_PASTA = "
                                  "(SELECT ID_GRUPO_DOCUMENTO_PASTA FROM VELTA.GRUPO_DOCUMENTO_PASTA "
                                  "WHERE DESCRICAO = 'RECIBOS') WHERE ID_GRUPO_DOCUMENTO_PASTA = "
                                  "(SELECT ID_GRUPO_DOCUMENTO_PASTA FROM VELTA.GRUPO_DOCUMENTO_PASTA "
                                  "WHERE DESCRICAO = 'PEDIDOS')"));
    // Deleting the group, now holding no templates, cascades to its folders and users, taking both
    // counts from 2 to 0.
    EXPECT_EQ(conn().Execute(QStringLiteral("DELETE FROM VELTA.GRUPO_DOCUMENTO "
                                            "WHERE ID_GRUPO_DOCUMENTO = :K"),
                             {{QStringLiteral("K"), comercial}}),
              1);
    EXPECT_EQ(foldersOf(comercial), 0);
    EXPECT_EQ(usersOf(comercial), 0);
}

TEST_P(SchemaKeys, ARowCannotReferToWhatDoesNotExist)
{
    const double modelo = templateId(QStringLiteral("Clientes e pedidos"));
    // On a user session each dangling insert must fail. A real template is bound for ":M", so only
    // the other key is missing.
    for (const DanglingRow& row : kDangling)
        EXPECT_FALSE(dbErrorOf([&] { insertRow(conn(), row, modelo); }).isEmpty()) << row.insert;
    // An update that points a template at a missing folder is refused just as an insert is.
    EXPECT_FALSE(dbErrorOf([&] {
                     conn().Execute(QStringLiteral("UPDATE VELTA.MODELO_DOCUMENTO SET "
                                                   "ID_GRUPO_DOCUMENTO_PASTA = 778 WHERE "
                                                   "ID_MODELO_DOCUMENTO = :M"),
                                    {{QStringLiteral("M"), modelo}});
                 }).isEmpty());
    // None of the refused inserts left a folder row behind, checked by the 9000+ id range.
    EXPECT_EQ(demo().scalar(QStringLiteral("SELECT COUNT(*) FROM VELTA.GRUPO_DOCUMENTO_PASTA "
                                           "WHERE ID_GRUPO_DOCUMENTO_PASTA > 9000")).toInt(),
              0);
}

INSTANTIATE_TEST_SUITE_P(Backends, SchemaKeys, ::testing::ValuesIn(test::backends()),
                         [](const auto& info) { return info.param.toStdString(); });

} // namespace
