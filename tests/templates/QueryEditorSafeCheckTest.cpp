// The check of a template's SQL on every backend: statements that would write are refused
// and leave every table, sequence and the session as they were; a runaway query is stopped at
// the time bound; a query that opens reports its columns and first row.
#include "db/Query.h"
#include "session/Global_Library.h"
#include "session/InitDb.h"
#include "session/SafeQueryCheck.h"
#include "session/SharedRoutines.h"
#include "session/Statements.h"
#include "support/QtPrinters.h"
#include "support/SessionDb.h"

#include <QCryptographicHash>
#include <QSqlRecord>
#include <gtest/gtest.h>
#include <memory>

using namespace velta;

namespace {

// Fixture run once per backend name; each test gets the library's signed-in session connection, on
// which every check runs, and a second connection, admin_, that observes the database from outside
// that session.
class SafeCheck : public ::testing::TestWithParam<QString> {
protected:
    void SetUp() override
    {
        // The SessionDb is built from the backend parameter first, because both the login and
        // adminUri() below depend on it.
        db_ = std::make_unique<test::SessionDb>(GetParam());
        lib_ = std::make_unique<TGlobal_Library>();
        // conn() returns this same DBXConnection, so every checkQuery call in the tests runs
        // inside the signed-in session.
        db_->login(*lib_->DBXConnection);
        // column() and fingerprint() read through admin_ rather than through the session, so
        // anything the session has staged but not committed stays invisible to them; the last
        // lines of the first test rely on this.
        admin_ = std::make_unique<db::Connection>();
        configureAdminConnection(*admin_, db_->adminUri());
    }
    bool postgres() const { return db_->postgres(); }
    db::Connection& conn() { return *lib_->DBXConnection; }

    // Runs sql on admin_ and returns the first column of each row as text; a query with no rows
    // gives an empty list.
    QStringList column(const QString& sql)
    {
        db::Query q(*admin_, sql);
        q.Open();
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

    // Every table of the schema, row by row, and every sequence's position, as one digest per
    // table: what "nothing changed" is compared against. The role gate's own bookkeeping
    // (portao_*: enabled sessions and their one-time challenges) changes whenever a session
    // signs in, and holds no data of the module.
    QMap<QString, QByteArray> fingerprint()
    {
        QMap<QString, QByteArray> all;
        // On PostgreSQL the backslash escapes the underscore, so only names that really begin with
        // "portao_" are left out (an unescaped _ would match any character). The SQLite branch
        // reads the tables of the schema attached as VELTA.
        const QStringList tables = postgres()
            ? column(QStringLiteral("SELECT table_name FROM information_schema.tables "
                                    "WHERE table_schema = 'velta' AND table_type = 'BASE TABLE' "
                                    "AND table_name NOT LIKE 'portao\\_%'"))
            : column(QStringLiteral("SELECT name FROM VELTA.sqlite_master WHERE type = 'table'"));
        // Guards the comparison itself: if the listing found no tables, two empty fingerprints
        // would compare equal and the test would pass without checking anything.
        EXPECT_GT(tables.size(), 10);
        for (const QString& table : tables) {
            db::Query q(*admin_, QStringLiteral("SELECT * FROM velta.%1").arg(table));
            q.Open();
            QStringList rows;
            while (q.next()) {
                QStringList values;
                // Each row becomes its values joined by '|', in column order.
                for (int i = 0; i < q.record().count(); ++i)
                    values << q.value(i).toString();
                rows << values.join(QLatin1Char('|'));
            }
            // Sorting makes the digest independent of the order in which the backend returns rows.
            rows.sort();
            // Keys are upper-cased so that PostgreSQL's lower-case names and SQLite's names give
            // the same keys; the test then looks up "CLIENTE". The value is a SHA-1 of the sorted
            // rows joined by newlines.
            all[table.toUpper()] = QCryptographicHash::hash(rows.join(QLatin1Char('\n')).toUtf8(),
                                                            QCryptographicHash::Sha1);
        }
        // PostgreSQL only: each sequence's position is stored as plain text, not as a digest. For
        // example, "12true" would become "13true" after one nextval, so a sequence moved by a
        // check shows up as a changed entry.
        if (postgres())
            for (const QString& seq : column(QStringLiteral(
                     "SELECT sequence_name FROM information_schema.sequences "
                     "WHERE sequence_schema = 'velta'")))
                all[seq.toUpper()] = column(QStringLiteral("SELECT last_value::text || is_called::text "
                                                           "FROM velta.%1")
                                                .arg(seq))
                                         .join(QString())
                                         .toUtf8();
        return all;
    }

    // Reads the session's current company through the session connection, because the value is
    // per-session state that admin_ cannot see. The result of next() is not checked: the value
    // comes from whatever row the query stands on.
    double company()
    {
        db::Query q(conn(), sqlOf(Stmt::GetEmpresa, conn()));
        q.Open();
        q.next();
        return q.value(0).toDouble();
    }

    // Members are destroyed in reverse order: admin_ closes first, then the library with its
    // session connection, and the SessionDb last.
    std::unique_ptr<test::SessionDb> db_;
    std::unique_ptr<TGlobal_Library> lib_;
    std::unique_ptr<db::Connection> admin_;
};

TEST_P(SafeCheck, StatementsThatWouldWriteAreRefusedAndChangeNothing)
{
    // Advancing a sequence is a write even though the statement begins with SELECT; on SQLite it
    // goes through the VELTA_NEXTVAL function.
    const QString nextval = postgres() ? QStringLiteral("SELECT nextval('velta.sq_modelo_documento')")
                                       : QStringLiteral("SELECT VELTA_NEXTVAL('VELTA.SQ_MODELO_DOCUMENTO')");
    struct Case {
        QString sql;
        bool lexical; // refused before reaching the database
    };
    const Case cases[] = {
        {QStringLiteral("DELETE FROM VELTA.CLIENTE"), true},
        {QStringLiteral("UPDATE VELTA.PEDIDO SET VALOR_TOTAL = 0"), true},
        {QStringLiteral("INSERT INTO VELTA.CLAUSULA_IN (CHAVE, CARACTER) VALUES (99, 'x') "
                        "RETURNING CHAVE"),
         true},
        {QStringLiteral("SELECT 1 AS X; DELETE FROM VELTA.PEDIDO_ITEM"), true},
        {QStringLiteral("/* SELECT */ DROP TABLE VELTA.PRODUTO"), true},
        // Past the first word, the database itself refuses to write.
        {QStringLiteral("WITH X AS (SELECT 1) DELETE FROM VELTA.CLIENTE"), false},
        {QStringLiteral("WITH D AS (DELETE FROM VELTA.PEDIDO RETURNING ID_PEDIDO) "
                        "SELECT COUNT(*) FROM D"),
         false},
        {nextval, false},
    };
    // Taken before any check runs, so that any write by a refused statement would show as a
    // difference at the end.
    const auto before = fingerprint();
    ASSERT_TRUE(before.contains(QStringLiteral("CLIENTE")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        try {
            checkQuery(conn(), c.sql, {});
            // Reached only if checkQuery returned normally, which no case here may do.
            ADD_FAILURE() << "the statement passed the check";
        } catch (const QueryCheckError& e) {
            // Only the lexical cases fix the reason. The others may fail with whatever reason the
            // database's refusal maps to, but they must still carry a message.
            if (c.lexical) {
                EXPECT_EQ(e.reason(), QueryCheckError::NotAQuery);
            }
            EXPECT_FALSE(e.text().isEmpty());
        }
        // Checked after every case, including the ones that threw: a check must not leave a
        // transaction open on the session.
        EXPECT_FALSE(conn().InTransaction());
    }
    // QMap equality: the same tables and sequences, with identical digests and positions.
    EXPECT_EQ(fingerprint(), before);

    // The session goes on writing as before: nothing was left read-only or half-done.
    const double next = NextSequenceValue(conn(), QStringLiteral("VELTA.SQ_MODELO_DOCUMENTO"));
    EXPECT_GT(next, 0);
    // Key 98 differs from the 99 that the refused INSERT tried, so a leftover from that case
    // cannot be mistaken for this row.
    conn().Execute(QStringLiteral("INSERT INTO VELTA.CLAUSULA_IN (CHAVE, CARACTER) VALUES (98, 'y')"));
    // Staged rows are private to the session that staged them: the session sees its row, the
    // administrator's connection does not.
    db::Query own(conn(), QStringLiteral("SELECT CARACTER FROM VELTA.CLAUSULA_IN WHERE CHAVE = 98"));
    own.Open();
    ASSERT_TRUE(own.next());
    EXPECT_EQ(own.value(0).toString(), QStringLiteral("y"));
    EXPECT_TRUE(column(QStringLiteral("SELECT CARACTER FROM VELTA.CLAUSULA_IN WHERE CHAVE = 98")).isEmpty());
}

// The company is first set to 5 on the session. The checked query calls the routine that would set
// it to 77; the check succeeds with one column and a row, yet the session still reads 5
// afterwards.
TEST_P(SafeCheck, ASessionSideEffectOfAQueryIsUndone)
{
    conn().Execute(sqlOf(Stmt::SetEmpresa, conn()), {{QStringLiteral("empresa"), 5.0}});
    const QString sql = postgres() ? QStringLiteral("SELECT velta.pkg_velta_set_empresa(77) AS X")
                                   : QStringLiteral("SELECT VELTA_PKG_VELTA_SET_EMPRESA(77) AS X");
    const QueryCheckResult r = checkQuery(conn(), sql, {});
    EXPECT_EQ(r.columns.size(), 1);
    EXPECT_TRUE(r.hasRow);
    EXPECT_DOUBLE_EQ(company(), 5.0);
}

TEST_P(SafeCheck, AQueryThatOpensGivesItsColumnsAndFirstRowWithItsMarkersBound)
{
    db::ParamSet params;
    // Everything here must be accepted as one query: the trailing semicolon and the quoted ';'
    // inside the line comment. The markers are written :id and :Nome, yet they are later found as
    // "ID" and "NOME".
    const QString sql = QStringLiteral(
        "SELECT C.ID_CLIENTE AS \"ID_CLIENTE\", C.NOME AS \"NOME\" FROM VELTA.CLIENTE C\n"
        "WHERE C.ID_CLIENTE >= :id AND C.NOME LIKE :Nome -- o nome: 'x;y'\n"
        "ORDER BY C.ID_CLIENTE;");
    // parseFrom collects the markers from the text; it must come before the ParamByName calls that
    // fill them.
    params.parseFrom(sql);
    // The value is given as the text "3" in a Float parameter. Ids >= 3, in ascending order, put
    // id 3 in the first row, which the check reports.
    params.ParamByName(QStringLiteral("ID")).setDataType(db::ParamType::Float);
    params.ParamByName(QStringLiteral("ID")).setValue(QStringLiteral("3"));
    // '%' matches every name, so only the id bound limits the rows.
    params.ParamByName(QStringLiteral("NOME")).setValue(QStringLiteral("%"));
    const QueryCheckResult r = checkQuery(conn(), sql, params);
    EXPECT_EQ(r.columns, (QStringList{QStringLiteral("ID_CLIENTE"), QStringLiteral("NOME")}));
    ASSERT_TRUE(r.hasRow);
    EXPECT_EQ(r.firstRow.value(0).toInt(), 3);

    // No row is no failure; a marker without a value is.
    params.ParamByName(QStringLiteral("NOME")).setValue(QStringLiteral("ninguém%"));
    const QueryCheckResult empty = checkQuery(conn(), sql, params);
    EXPECT_FALSE(empty.hasRow);
    EXPECT_EQ(empty.columns.size(), 2);
    // With NOME cleared, the check fails as MissingValue, and the message names the marker.
    params.ParamByName(QStringLiteral("NOME")).Clear();
    try {
        checkQuery(conn(), sql, params);
        ADD_FAILURE() << "a marker without a value passed";
    } catch (const QueryCheckError& e) {
        EXPECT_EQ(e.reason(), QueryCheckError::MissingValue);
        EXPECT_TRUE(e.text().contains(QStringLiteral("NOME"))) << e.text().toStdString();
    }

    // The database's own words for what it refuses.
    try {
        checkQuery(conn(), QStringLiteral("SELECT NADA FROM VELTA.TABELA_QUE_NAO_EXISTE"), {});
        ADD_FAILURE() << "an unknown table passed";
    } catch (const QueryCheckError& e) {
        EXPECT_EQ(e.reason(), QueryCheckError::Database);
        // Compared without case because PostgreSQL reports unquoted names in lower case.
        EXPECT_TRUE(e.text().contains(QStringLiteral("tabela_que_nao_existe"), Qt::CaseInsensitive))
            << e.text().toStdString();
    }
}

TEST_P(SafeCheck, ARunawayQueryIsStoppedAtTheBoundWithAClearMessage)
{
    // Counting to ten thousand million: minutes on either backend.
    const QString sql = QStringLiteral(
        "WITH RECURSIVE N(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM N WHERE X < 10000000000)\n"
        "SELECT COUNT(*) AS TOTAL FROM N");
    // The bound is read from the connection's parameters as text; queryCheckTimeout turns "300"
    // into 300 ms.
    conn().Params().setValue(QLatin1String(kQueryCheckTimeoutParam), QStringLiteral("300"));
    EXPECT_EQ(queryCheckTimeout(conn()), 300);
    try {
        checkQuery(conn(), sql, {});
        ADD_FAILURE() << "the query ran to its end";
    } catch (const QueryCheckError& e) {
        EXPECT_EQ(e.reason(), QueryCheckError::TimedOut);
        EXPECT_EQ(e.text(), QStringLiteral("A consulta foi interrompida: passou do tempo limite "
                                           "de 300 ms sem terminar."));
    }
    // An explicit bound wins over the setting; the connection serves the next check at once.
    try {
        // The explicit 1000 ms overrides the 300 ms setting, and the message expresses it as "1
        // segundo" rather than in milliseconds.
        checkQuery(conn(), sql, {}, 1000);
        ADD_FAILURE() << "the query ran to its end";
    } catch (const QueryCheckError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("1 segundo"))) << e.text().toStdString();
    }
    // After two timed-out checks the session has no transaction open and answers a trivial query
    // straight away.
    EXPECT_FALSE(conn().InTransaction());
    EXPECT_EQ(checkQuery(conn(), QStringLiteral("SELECT 1 AS UM"), {}).firstRow.value(0).toInt(), 1);
    // Removing the setting makes queryCheckTimeout fall back to kDefaultQueryCheckTimeoutMs.
    conn().Params().remove(QLatin1String(kQueryCheckTimeoutParam));
    EXPECT_EQ(queryCheckTimeout(conn()), kDefaultQueryCheckTimeoutMs);
}

// One instance per entry of test::backends(); the backend name becomes the suffix of each test's
// name.
INSTANTIATE_TEST_SUITE_P(Backends, SafeCheck, ::testing::ValuesIn(test::backends()),
                         [](const auto& info) { return info.param.toStdString(); });

TEST(SafeCheckText, OnlyOneQueryPasses)
{
    struct Case {
        const char* sql;
        const char* body; // nullptr: refused
    };
    const Case cases[] = {
        {"SELECT 1", "SELECT 1"},
        {"  -- lista\n  select * from t", "  -- lista\n  select * from t"},
        {"(SELECT 1) UNION (SELECT 2)", "(SELECT 1) UNION (SELECT 2)"},
        {"WITH A AS (SELECT 1) SELECT * FROM A", "WITH A AS (SELECT 1) SELECT * FROM A"},
        {"VALUES (1)", "VALUES (1)"},
        {"SELECT ';' AS X, \"a;b\" FROM T; \n -- fim\n", "SELECT ';' AS X, \"a;b\" FROM T"},
        {"SELECT $$;$$ AS X", "SELECT $$;$$ AS X"},
        {"SELECT 1 /* ; */ ;", "SELECT 1 /* ; */ "},
        {"SELECT 1; SELECT 2", nullptr},
        {"SELECT 1;;", nullptr},
        {"", nullptr},
        {" -- nada", nullptr},
        {"EXPLAIN SELECT 1", nullptr},
        {"SELECTED FROM T", nullptr},
        {"PRAGMA query_only = OFF", nullptr},
        {"ATTACH DATABASE 'x' AS Y", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // reason is only inspected for refused cases, where it must not be empty.
        QString reason;
        const QString body = singleQueryText(QString::fromUtf8(c.sql), &reason);
        if (c.body) {
            EXPECT_EQ(body, QString::fromUtf8(c.body));
        } else {
            EXPECT_TRUE(body.isEmpty());
            EXPECT_FALSE(reason.isEmpty());
        }
    }
}

// Names match without case and ignoring surrounding blanks, but only as a whole: neither name
// matching the start of the other is enough.
TEST(SafeCheckText, ParameterNamesMatchWhole)
{
    EXPECT_TRUE(parameterNameMatches(QStringLiteral("DATA"), QStringLiteral("data")));
    EXPECT_TRUE(parameterNameMatches(QStringLiteral(" Data "), QStringLiteral("DATA")));
    EXPECT_FALSE(parameterNameMatches(QStringLiteral("DATA_INICIAL"), QStringLiteral("DATA")));
    EXPECT_FALSE(parameterNameMatches(QStringLiteral("DATA"), QStringLiteral("DATA_INICIAL")));
}

} // namespace
