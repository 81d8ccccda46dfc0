/*
 * Tests the db layer beneath datasets. It covers ParamList parsing of connection parameters,
 * parseNamedParameters' rewriting of :NAME markers, Connection's open on demand with its hooks,
 * its error texts and secret redaction. When postgresAdminUri() gives a server, it also covers the
 * statement timeout and a backend that stops answering. The PostgreSQL tests skip themselves when
 * no URI is set; the others use SQLite files or memory databases.
 */
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/ParamList.h"
#include "db/Query.h"
#include "db/SqlText.h"
#include "support/TestEnv.h"

#include <QDir>
#include <gtest/gtest.h>
#include <signal.h>

using namespace velta::db;

// Lines may end in CRLF or LF, and lookups ignore case. setValue on an existing name rewrites that
// line in place with the new spelling. setOrRemove removes the name when the value is empty and
// otherwise appends it at the end.
TEST(ParamList, NamesAreCaseInsensitiveAndEmptyValuesRemove)
{
    ParamList p = ParamList::fromText(QStringLiteral("server name=db1\r\nUser_Name=ANA\n"));
    EXPECT_EQ(p.value(QStringLiteral("SERVER NAME")), QStringLiteral("db1"));
    EXPECT_EQ(p.value(QStringLiteral("missing")), QString());

    p.setValue(QStringLiteral("USER_NAME"), QStringLiteral("BIA"));
    EXPECT_EQ(p.lines(), (QStringList{QStringLiteral("server name=db1"),
                                      QStringLiteral("USER_NAME=BIA")}));
    p.setOrRemove(QStringLiteral("Server Name"), QString());
    EXPECT_FALSE(p.contains(QStringLiteral("SERVER NAME")));
    p.setOrRemove(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("12"));
    EXPECT_EQ(p.lines().last(), QStringLiteral("DEFAULT COMPANY=12"));
}

TEST(SqlText, NamedParametersBecomePositional)
{
    struct Case {
        const char* sql;
        const char* text;
        QStringList names;
    };
    // :id and :Id both become ID, once per occurrence and in order. Markers inside quotes and
    // comments, and the :: of a cast, are left alone.
    const Case cases[] = {
        {"SELECT * FROM T WHERE A = :id AND B = :Id", "SELECT * FROM T WHERE A = ? AND B = ?",
         {"ID", "ID"}},
        {"SELECT ':x', \"a:b\" FROM T WHERE C = :c", "SELECT ':x', \"a:b\" FROM T WHERE C = ?",
         {"C"}},
        {"SELECT 'it''s :no' FROM T", "SELECT 'it''s :no' FROM T", {}},
        {"SELECT x::text FROM T -- :no\nWHERE y = :YES /* :no */",
         "SELECT x::text FROM T -- :no\nWHERE y = ? /* :no */", {"YES"}},
        {"BEGIN VELTA.PKG_VELTA.SET_EMPRESA(:empresa); END;",
         "BEGIN VELTA.PKG_VELTA.SET_EMPRESA(?); END;", {"EMPRESA"}},
    };
    for (const Case& c : cases) {
        const ParsedSql p = parseNamedParameters(QString::fromUtf8(c.sql));
        EXPECT_EQ(p.text, QString::fromUtf8(c.text)) << c.sql;
        EXPECT_EQ(p.names, c.names) << c.sql;
    }
}

// Execute connects on first use, running BeforeConnect then AfterConnect. AfterConnect can already
// run statements, so it creates the table. Later statements reuse the connection, so connectCount
// stays 1, and parameter names bind regardless of case.
TEST(Connection, OpensOnDemandOnceWithHooksInOrder)
{
    Connection conn;
    conn.Params().setValue(QStringLiteral("DataBase"),
                           QDir(velta::test::scratchDir()).filePath(QStringLiteral("a.db")));
    QStringList events;
    conn.BeforeConnect = [&](Connection&) { events << QStringLiteral("before"); };
    conn.AfterConnect = [&](Connection& c) {
        events << QStringLiteral("after");
        c.Execute(QStringLiteral("CREATE TABLE T (ID REAL, NAME TEXT)"));
    };
    EXPECT_FALSE(conn.Connected());
    conn.Execute(QStringLiteral("INSERT INTO T VALUES (:id, :NAME)"),
                 {{QStringLiteral("ID"), 1.0}, {QStringLiteral("name"), QStringLiteral("x")}});
    Query q(conn, QStringLiteral("SELECT NAME FROM T WHERE ID = :Id"));
    q.bind(QStringLiteral("id"), 1.0);
    q.Open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(QStringLiteral("name")).toString(), QStringLiteral("x"));
    EXPECT_EQ(events, (QStringList{QStringLiteral("before"), QStringLiteral("after")}));
    EXPECT_EQ(conn.connectCount(), 1);
}

// An exception from AfterConnect reaches Open's caller and leaves the connection closed.
TEST(Connection, FailingAfterConnectLeavesItClosed)
{
    Connection conn;
    conn.Params().setValue(QStringLiteral("DataBase"), QStringLiteral(":memory:"));
    conn.AfterConnect = [](Connection&) { throw DbError(QStringLiteral("role refused")); };
    EXPECT_THROW(conn.Open(), DbError);
    EXPECT_FALSE(conn.Connected());
}

TEST(Connection, UnknownBackendAndMissingParameterAreClearErrors)
{
    Connection conn;
    // For an unsupported address, the error text names the DataBase value given.
    conn.Params().setValue(QStringLiteral("DataBase"), QStringLiteral("oracle://host/orcl"));
    try {
        conn.Open();
        FAIL() << "expected an error";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("oracle://host/orcl")));
    }
    conn.Params().setValue(QStringLiteral("DataBase"), QStringLiteral(":memory:"));
    // Running a marker with no bound value throws.
    Query q(conn, QStringLiteral("SELECT :A"));
    EXPECT_THROW(q.Open(), DbError);
}

TEST(Connection, SecretsAreRedactedFromTraceAndErrors)
{
    QStringList lines;
    Connection conn;
    conn.Params().setValue(QStringLiteral("DataBase"), QStringLiteral(":memory:"));
    // The secret must be absent from every traced line and from the error text.
    conn.addSecret(QStringLiteral("S3CRET"));
    conn.setTraceEnabled(true);
    QObject::connect(&conn, &Connection::traced, [&](const QString& l) { lines << l; });
    try {
        conn.Execute(QStringLiteral("SET ROLE X IDENTIFIED BY S3CRET"));
    } catch (const DbError& e) {
        EXPECT_FALSE(e.text().contains(QStringLiteral("S3CRET")));
    }
    ASSERT_FALSE(lines.isEmpty());
    for (const QString& l : lines)
        EXPECT_FALSE(l.contains(QStringLiteral("S3CRET"))) << l.toStdString();
}

// A statement that outruns the connection's bound is cancelled by the server with a clear
// message, and the connection goes on working; without the parameter the build's default holds.
TEST(ConnectionPostgres, AStatementBeyondTheStatementTimeoutEndsWithAClearError)
{
    const QString uri = velta::test::postgresAdminUri();
    if (uri.isEmpty())
        GTEST_SKIP() << "VELTA_TEST_PG not set";
    using namespace velta::db;
    // "1" gives 1000 ms. A missing or non-numeric value gives the build default. "0" sets no
    // bound.
    const struct {
        const char* setting; // the "STATEMENT TIMEOUT" parameter (nullptr: none)
        int milliseconds;    // the server session's statement_timeout
    } cases[] = {
        {"1", 1000},
        {nullptr, Connection::defaultStatementTimeoutSeconds() * 1000},
        {"abc", Connection::defaultStatementTimeoutSeconds() * 1000},
        {"0", 0}, // no bound: the server's setting (the test server has none)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "none");
        Connection conn;
        conn.Params().setValue(QStringLiteral("DataBase"), uri);
        if (c.setting)
            conn.Params().setValue(QStringLiteral("STATEMENT TIMEOUT"), QString::fromLatin1(c.setting));
        // Reads the server session's own setting, to check what the connection applied on connect.
        Query show(conn, QStringLiteral("SELECT setting FROM pg_catalog.pg_settings "
                                        "WHERE name = 'statement_timeout'"));
        show.Open();
        ASSERT_TRUE(show.next());
        EXPECT_EQ(show.value(0).toInt(), c.milliseconds);
    }

    Connection conn;
    conn.Params().setValue(QStringLiteral("DataBase"), uri);
    conn.Params().setValue(QStringLiteral("STATEMENT TIMEOUT"), QStringLiteral("1"));
    // With a one-second bound, pg_sleep(60) is cancelled with SQLSTATE 57014, and the error text
    // names the bound.
    try {
        Query sleep(conn, QStringLiteral("SELECT pg_sleep(60)"));
        sleep.Open();
        ADD_FAILURE() << "the statement ran past its bound";
    } catch (const DbError& e) {
        EXPECT_EQ(e.nativeCode(), QStringLiteral("57014"));
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("O servidor de banco de dados não concluiu a "
                                                        "instrução em 1 segundo(s) (limite STATEMENT TIMEOUT)")))
            << e.text().toStdString();
    }
    // The same connection keeps working after the cancel.
    Query after(conn, QStringLiteral("SELECT 1"));
    after.Open();
    EXPECT_TRUE(after.next());
}

// A backend that stops answering (here stopped by a signal: it enforces no statement timeout,
// and its machine still answers keepalives) ends the statement with a clear error once the
// statement timeout and the client's grace have passed; the next statement connects again.
TEST(ConnectionPostgres, AFrozenServerEndsTheStatementWithAClearError)
{
    const QString uri = velta::test::postgresAdminUri();
    if (uri.isEmpty())
        GTEST_SKIP() << "VELTA_TEST_PG not set";
    Connection conn;
    conn.Params().setValue(QStringLiteral("DataBase"), uri);
    conn.Params().setValue(QStringLiteral("STATEMENT TIMEOUT"), QStringLiteral("1"));
    // Returns 0 when the query gives no row.
    auto backendPid = [&] {
        Query q(conn, QStringLiteral("SELECT pg_backend_pid()"));
        q.Open();
        return q.next() ? q.value(0).toInt() : 0;
    };
    const int pid = backendPid();
    ASSERT_GT(pid, 0);
    // SIGSTOP freezes this connection's backend. The test skips when the process may not signal
    // it.
    if (::kill(pid, SIGSTOP) != 0)
        GTEST_SKIP() << "this test may not signal the server's processes";
    // The destructor sends SIGCONT on every exit, including failed assertions, so the backend is
    // never left frozen.
    struct Resume {
        int pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{pid};

    try {
        Query q(conn, QStringLiteral("SELECT 1"));
        q.Open();
        ADD_FAILURE() << "a frozen server answered";
    } catch (const DbError& e) {
        // The expected text gives the one-second bound plus a 5 s client grace.
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("O servidor de banco de dados não respondeu em 1 "
                                                        "segundo(s) (limite STATEMENT TIMEOUT e mais 5 s")))
            << e.text().toStdString();
    }
    // After the frozen statement the connection is closed. The next query connects again and gets
    // a different backend.
    EXPECT_FALSE(conn.Connected());
    const int again = backendPid();
    EXPECT_GT(again, 0);
    EXPECT_NE(again, pid);
}
