// The PostgreSQL gate: a login with only his own password reaches nothing of the schema, whatever
// he does with a plain connection; the module's session, which answers the role's challenge,
// reaches everything; the role password never reaches the server. Run on a fresh database and
// on one made by the first builds and upgraded.
#include "Version1Db.h"
#include "db/DbError.h"
#include "db/Query.h"
#include "session/Global_Library.h"
#include "session/InitDb.h"
#include "session/PasswordHash.h"
#include "session/SchemaUpgrade.h"
#include "session/SharedRoutines.h"
#include "session/Statements.h"
#include "support/DbErrors.h"
#include "support/SessionDb.h"
#include "support/TestEnv.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace velta;

namespace {

// A connection as psql would make it: QPSQL, the user's own login and password, nothing else.
class PlainLogin {
public:
    // Each instance registers its own QSqlDatabase under a random name, because Qt keeps
    // connections in a process-wide table by name and one test opens two logins at once. A failed
    // open is recorded as a test failure but leaves the object usable, so callers check opened().
    PlainLogin(const QString& uri, const QString& user, const QString& password)
        : name_(QStringLiteral("plain-%1").arg(QRandomGenerator::global()->generate64()))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
        db::Connection::configurePostgres(db, uri, user, password);
        opened_ = db.open();
        if (!opened_)
            ADD_FAILURE() << db.lastError().text().toStdString();
    }
    // The connection is closed first; the handle that database() returns is a temporary gone by
    // the end of that statement, so removeDatabase finds none still in use.
    ~PlainLogin()
    {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    bool opened() const { return opened_; }
    // Rows returned (a query) or affected (a change); nullopt when the server refuses.
    std::optional<int> run(const QString& sql)
    {
        // Passing false returns the registered connection without trying to reopen it.
        QSqlQuery q(QSqlDatabase::database(name_, false));
        if (!q.exec(sql))
            return std::nullopt;
        // A change the server accepts but that touches no row counts as 0, the same as a query
        // that returns nothing.
        if (!q.isSelect())
            return q.numRowsAffected();
        int rows = 0;
        while (q.next())
            ++rows;
        return rows;
    }
    QVariant scalar(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        // A null QVariant on refusal or when there is no row, which toBool() reads as false and
        // toString() as empty.
        return q.exec(sql) && q.next() ? q.value(0) : QVariant();
    }

private:
    QString name_;
    bool opened_ = false;
};

// Wraps text in single quotes and doubles those inside, e.g. O'Neil becomes 'O''Neil', for use as
// an SQL literal.
QString quoted(const QString& text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("''"))
        + QLatin1Char('\'');
}

// The first column of every row as text, in the order the query returns them.
QStringList column(db::Connection& conn, const QString& sql)
{
    db::Query q(conn, sql);
    q.Open();
    QStringList values;
    while (q.next())
        values << q.value(0).toString();
    return values;
}

// Whether `verifier` (as pg_authid keeps it) is the SCRAM-SHA-256 verifier of `password`:
// StoredKey = SHA-256(HMAC(SaltedPassword, "Client Key")), ServerKey = HMAC(SaltedPassword,
// "Server Key"), SaltedPassword = PBKDF2-HMAC-SHA-256(password, salt, iterations).
bool scramVerifies(const QString& verifier, const QString& password)
{
    // The captures are the iteration count, the base64 salt, the base64 StoredKey and the base64
    // ServerKey; any other shape, such as an empty string, gives false.
    static const QRegularExpression shape(
        QStringLiteral("^SCRAM-SHA-256\\$(\\d+):([^$]+)\\$([^:]+):(.+)$"));
    const auto m = shape.match(verifier);
    if (!m.hasMatch())
        return false;
    // PBKDF2 with one block of SHA-256's size.
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password.toUtf8());
    // The first block is HMAC(password, salt followed by the four bytes 0 0 0 1), the big-endian
    // index of block 1; it is both U1 and the starting SaltedPassword.
    mac.addData(QByteArray::fromBase64(m.captured(2).toLatin1()) + QByteArray("\0\0\0\1", 4));
    QByteArray u = mac.result();
    QByteArray salted = u;
    // Each further round computes U(i) = HMAC(password, U(i-1)) and XORs it into salted; with 4096
    // iterations the loop runs 4095 times, and reset() keeps the key.
    for (int i = 1; i < m.captured(1).toInt(); ++i) {
        mac.reset();
        mac.addData(u);
        u = mac.result();
        for (qsizetype k = 0; k < salted.size(); ++k)
            salted[k] = char(salted[k] ^ u[k]);
    }
    const QByteArray clientKey = QMessageAuthenticationCode::hash(
        QByteArrayLiteral("Client Key"), salted, QCryptographicHash::Sha256);
    const QByteArray serverKey = QMessageAuthenticationCode::hash(
        QByteArrayLiteral("Server Key"), salted, QCryptographicHash::Sha256);
    // Both keys must match as base64 text, as pg_authid stores them.
    return QCryptographicHash::hash(clientKey, QCryptographicHash::Sha256).toBase64()
            == m.captured(3).toLatin1()
        && serverKey.toBase64() == m.captured(4).toLatin1();
}

class RoleGate : public ::testing::TestWithParam<QString> {
protected:
    // Without an admin URI for PostgreSQL the whole suite is skipped. "upgraded" builds a
    // version-1 database and upgrades it; any other name builds a fresh one. Either way admin_
    // ends up connected as the administrator.
    void SetUp() override
    {
        if (test::postgresAdminUri().isEmpty())
            GTEST_SKIP() << "VELTA_TEST_PG is not set";
        if (GetParam() == QLatin1String("upgraded")) {
            v1_ = std::make_unique<test::Version1Db>(QStringLiteral("postgresql"));
            upgradeDatabase(v1_->db().adminUri());
        } else {
            fresh_ = std::make_unique<test::SessionDb>(QStringLiteral("postgresql"));
        }
        configureAdminConnection(admin_, db().adminUri());
    }
    // Exactly one of fresh_ and v1_ is set by SetUp, and this returns that one.
    test::SessionDb& db() { return fresh_ ? *fresh_ : v1_->db(); }

    // Every table, view and sequence of the schema.
    QStringList relations(const QString& kinds)
    {
        // kinds goes into an array literal of pg_class relkind letters, e.g. "r" for ordinary
        // tables and "S" for sequences.
        return column(admin_, QStringLiteral("SELECT c.relname FROM pg_catalog.pg_class c "
                                             "WHERE c.relnamespace = 'velta'::regnamespace "
                                             "AND c.relkind = ANY ('{%1}') ORDER BY 1")
                                  .arg(kinds));
    }
    // Each table's rows and each sequence's position, as the owner sees them.
    QStringList snapshot()
    {
        // One line per table with its name, row count and an md5 of all rows as text in sorted
        // order, e.g. "grupo_documento 0 " for an empty one, then each sequence's last_value; any
        // insert, update, delete, nextval or setval changes some line.
        QStringList lines;
        for (const QString& t : relations(QStringLiteral("r")))
            lines << t + QLatin1Char(' ')
                    + column(admin_, QStringLiteral("SELECT count(*)::text || ' ' || coalesce(md5("
                                                    "string_agg(t::text, ',' ORDER BY t::text)), '')"
                                                    " FROM velta.%1 t").arg(t))
                          .value(0);
        for (const QString& s : relations(QStringLiteral("S")))
            lines << s + QLatin1Char(' ')
                    + column(admin_, QStringLiteral("SELECT last_value::text FROM velta.%1").arg(s))
                          .value(0);
        return lines;
    }

    std::unique_ptr<test::SessionDb> fresh_;
    std::unique_ptr<test::Version1Db> v1_;
    db::Connection admin_;
};

// Membership lets the login SET ROLE "VELTA_USER" from psql; the gate must hold either way.
TEST_P(RoleGate, APlainLoginReachesNoTableSequenceOrRoutine)
{
    // These counts pin the schema, and a non-empty modelo_documento_query makes an empty SELECT as
    // ANA mean the rows were hidden rather than absent.
    const QStringList tables = relations(QStringLiteral("r"));
    const QStringList sequences = relations(QStringLiteral("S"));
    ASSERT_GE(tables.size(), 10);
    ASSERT_EQ(sequences.size(), 6);
    ASSERT_GT(column(admin_, QStringLiteral("SELECT count(*) FROM velta.modelo_documento_query"))
                  .value(0).toInt(), 0);
    const QStringList before = snapshot();

    PlainLogin ana(db().uri(), QStringLiteral("ANA"), QStringLiteral("ana"));
    ASSERT_TRUE(ana.opened());
    // Every check runs twice, as the login and after SET ROLE "VELTA_USER", which his membership
    // allows and which must itself succeed.
    for (const bool asRole : {false, true}) {
        SCOPED_TRACE(asRole ? "after SET ROLE" : "as the login");
        if (asRole) {
            ASSERT_TRUE(ana.run(QStringLiteral("SET ROLE \"VELTA_USER\"")).has_value());
        }
        // nothing accepts a refusal or a statement that returns or touches no row; refused demands
        // that the server reject the statement.
        auto nothing = [&](const QString& sql) {
            const std::optional<int> rows = ana.run(sql);
            EXPECT_TRUE(!rows || *rows == 0) << sql.toStdString() << " -> " << rows.value_or(-1);
        };
        auto refused = [&](const QString& sql) {
            EXPECT_FALSE(ana.run(sql).has_value()) << sql.toStdString();
        };
        for (const QString& t : tables) {
            SCOPED_TRACE(t.toStdString());
            // The table's first column, by attnum 1, gives the INSERT and the UPDATE a real column
            // to name, so a refusal comes from the gate and not from a bad column.
            const QString first = column(admin_, QStringLiteral(
                "SELECT attname FROM pg_catalog.pg_attribute WHERE attrelid = 'velta.%1'::regclass "
                "AND attnum = 1").arg(t)).value(0);
            nothing(QStringLiteral("SELECT * FROM velta.%1").arg(t));
            refused(QStringLiteral("INSERT INTO velta.%1 (%2) VALUES ('987654')").arg(t, first));
            nothing(QStringLiteral("UPDATE velta.%1 SET %2 = %2").arg(t, first));
            nothing(QStringLiteral("DELETE FROM velta.%1").arg(t));
        }
        nothing(QStringLiteral("SELECT * FROM velta.clausula_in"));
        nothing(QStringLiteral("SELECT * FROM velta.all_users"));
        refused(QStringLiteral("INSERT INTO velta.clausula_in (chave, numero) VALUES (1, 1)"));
        // For each sequence, nextval, setval and the schema's proximo_valor must all fail, though
        // proximo_valor is among the routines the login may execute.
        for (const QString& s : sequences) {
            refused(QStringLiteral("SELECT nextval('velta.%1')").arg(s));
            refused(QStringLiteral("SELECT setval('velta.%1', 1)").arg(s));
            refused(QStringLiteral("SELECT velta.proximo_valor('VELTA.%1')").arg(s.toUpper()));
        }
        // Checking or setting a role password, creating a role, granting one and clearing the
        // staging table are all refused, and the session never reports itself enabled.
        refused(QStringLiteral("SELECT velta.papel_senha_confere('VELTA_USER', 'x')"));
        refused(QStringLiteral("SELECT velta.set_role('VELTA_USER', 'x')"));
        refused(QStringLiteral(
            "SELECT velta.papel_define_hash('VELTA_USER', 'pbkdf2-sha256$1$AAAA$AAAA')"));
        refused(QStringLiteral("SELECT velta.cria_papel('INTRUSO', 'x', true)"));
        refused(QStringLiteral("SELECT velta.concede_papel('VELTA_ADMIN', 'ANA')"));
        refused(QStringLiteral("SELECT velta.clausula_in_limpa()"));
        EXPECT_FALSE(ana.scalar(QStringLiteral("SELECT velta.sessao_habilitada()")).toBool());
    }
    // The owner's view is unchanged after both passes, so nothing the login was allowed to run
    // altered data or moved a sequence.
    EXPECT_EQ(snapshot(), before);

    // What a login may execute at all: the gate and routines that hold no data of their own.
    EXPECT_EQ(column(admin_, QStringLiteral(
                  "SELECT p.proname FROM pg_catalog.pg_proc p "
                  "WHERE p.pronamespace = 'velta'::regnamespace "
                  "AND (has_function_privilege('ANA', p.oid, 'EXECUTE') "
                  "OR has_function_privilege('VELTA_USER', p.oid, 'EXECUTE')) ORDER BY 1")),
              QStringLiteral("papel_desafio pkg_velta_get_empresa pkg_velta_get_no_delete "
                             "pkg_velta_get_no_insert pkg_velta_get_no_update "
                             "pkg_velta_set_empresa portao_confere proximo_valor sessao_atual "
                             "sessao_habilitada set_nls_parameters set_role_resposta")
                  .split(QLatin1Char(' ')));

    // The same user through the module reaches everything.
    TGlobal_Library lib;
    // The same user logs in through the module, which answers the role's challenge, and sees as
    // many rows as the owner, draws a sequence value and stages a number in CLAUSULA_IN.
    db::Connection& conn = *lib.DBXConnection;
    db().login(conn);
    db::Query count(conn, QStringLiteral("SELECT COUNT(*) FROM VELTA.MODELO_DOCUMENTO_QUERY"));
    count.Open();
    ASSERT_TRUE(count.next());
    EXPECT_EQ(count.value(0).toInt(),
              column(admin_, QStringLiteral("SELECT count(*) FROM velta.modelo_documento_query"))
                  .value(0).toInt());
    EXPECT_GT(NextSequenceValue(conn, QStringLiteral("VELTA.SQ_GRUPO_DOCUMENTO")), 0.0);
    // Stages 42.0 under key 7 with the module's statement, then reads it back from the table.
    conn.Execute(sqlOf(Stmt::AddInClauseNumero, conn),
                 {{QStringLiteral("CHAVE"), 7}, {QStringLiteral("DADOS"), 42.0}});
    db::Query staged(conn, QStringLiteral("SELECT NUMERO FROM VELTA.CLAUSULA_IN WHERE CHAVE = 7"));
    staged.Open();
    ASSERT_TRUE(staged.next());
    EXPECT_EQ(staged.value(0).toDouble(), 42.0);
}

// An answer is good for the session that asked and once only; a wrong one costs a second.
TEST_P(RoleGate, AnAnswerServesItsOwnSessionOnce)
{
    // Two sessions of the same login, so the only difference between them is which one asked for
    // the challenge.
    PlainLogin a(db().uri(), QStringLiteral("ANA"), QStringLiteral("ana"));
    PlainLogin b(db().uri(), QStringLiteral("ANA"), QStringLiteral("ana"));
    ASSERT_TRUE(a.opened() && b.opened());
    const QString challenge
        = a.scalar(QStringLiteral("SELECT velta.papel_desafio('VELTA_USER')")).toString();
    // The answer is computed on the client from RolePassword of an empty parameter list; only the
    // answer is sent to the server.
    const QString answer
        = QString::fromLatin1(roleChallengeResponse(RolePassword(db::ParamList()), challenge));
    ASSERT_FALSE(answer.isEmpty()) << challenge.toStdString();
    const QString respond = QStringLiteral("SELECT velta.set_role_resposta('VELTA_USER', %1)")
                                .arg(quoted(answer));

    // Another session replaying it, with a challenge of its own pending.
    b.scalar(QStringLiteral("SELECT velta.papel_desafio('VELTA_USER')"));
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(b.scalar(respond).toBool());
    // A wrong answer takes at least about a second; 900 ms allows for timer slack.
    EXPECT_GE(timer.elapsed(), 900);
    EXPECT_EQ(b.run(QStringLiteral("SELECT * FROM velta.grupo_documento")).value_or(0), 0);

    // The asking session succeeds once and then reads rows; b's retry after that still fails.
    EXPECT_TRUE(a.scalar(respond).toBool());
    EXPECT_GT(a.run(QStringLiteral("SELECT * FROM velta.grupo_documento")).value_or(0), 0);
    EXPECT_FALSE(b.scalar(respond).toBool()); // still nothing for b, the nonce is gone
}

// The server log, with every statement logged, holds neither a good nor a bad role password,
// nor the own password of a login made by the module (the server gets its SCRAM verifier).
TEST_P(RoleGate, TheServerLogNeverHoldsTheRolePassword)
{
    // Three random base-36 strings with distinct prefixes, so each can be searched for in the log
    // without matching the others.
    const QString good = QStringLiteral("Gd%1").arg(QRandomGenerator::global()->generate64(), 0, 36);
    const QString bad = QStringLiteral("Bd%1").arg(QRandomGenerator::global()->generate64(), 0, 36);
    const QString own = QStringLiteral("Ow%1").arg(QRandomGenerator::global()->generate64(), 0, 36);
    const QString name = QUrl(db().adminUri()).path().mid(1);
    // ALTER DATABASE settings take effect only in sessions started after them, hence the Close
    // before the role password is set and the login is created.
    admin_.Execute(QStringLiteral("ALTER DATABASE %1 SET log_statement = 'all'").arg(name));
    admin_.Execute(QStringLiteral("ALTER DATABASE %1 SET log_min_error_statement = 'error'").arg(name));
    admin_.Close();
    setRolePassword(admin_, QStringLiteral("VELTA_USER"), good);
    // Roles belong to the whole server: a name of its own for each run.
    const QString login = QStringLiteral("REGISTRO_%1")
                              .arg(QRandomGenerator::global()->generate(), 0, 36).toUpper();
    createDatabaseUser(admin_, login, own);
    // The stored rolpassword must be the SCRAM verifier of the login's own password and must not
    // verify a password one character longer.
    const QString verifier = column(admin_, QStringLiteral("SELECT rolpassword FROM pg_catalog."
                                                           "pg_authid WHERE rolname = %1")
                                                .arg(quoted(login)))
                                 .value(0);
    EXPECT_TRUE(scramVerifies(verifier, own)) << verifier.toStdString();
    EXPECT_FALSE(scramVerifies(verifier, own + QLatin1Char('x')));

    // The bad role password first, then the good one, each in a new module session: only the good
    // one lets the query through, and no error text may contain the password tried.
    for (const QString& password : {bad, good}) {
        TGlobal_Library lib;
        db::Connection& conn = *lib.DBXConnection;
        db().login(conn);
        conn.Params().setValue(QStringLiteral("ROLE PASSWORD"), password);
        const QString error = test::dbErrorOf([&] {
            db::Query q(conn, QStringLiteral("SELECT COUNT(*) FROM VELTA.GRUPO_DOCUMENTO"));
            q.Open();
        });
        EXPECT_EQ(error.isEmpty(), password == good) << error.toStdString();
        EXPECT_FALSE(error.contains(password));
    }

    // The log is found through pg_current_logfile, else server.log under VELTA_PG_DIR, else the
    // test is skipped; a relative path is taken from the data directory.
    QString path = column(admin_, QStringLiteral("SELECT coalesce(pg_current_logfile(), '')")).value(0);
    if (path.isEmpty() && !qEnvironmentVariable("VELTA_PG_DIR").isEmpty())
        path = qEnvironmentVariable("VELTA_PG_DIR") + QStringLiteral("/server.log");
    if (path.isEmpty())
        GTEST_SKIP() << "the test server's log file is unknown";
    if (!path.startsWith(QLatin1Char('/')))
        path = column(admin_, QStringLiteral("SELECT current_setting('data_directory')")).value(0)
            + QLatin1Char('/') + path;
    const QString log = column(admin_, QStringLiteral("SELECT pg_read_file(%1)").arg(quoted(path)))
                            .value(0);
    // The log must show the statements were logged at all, or the absence of the passwords below
    // would prove nothing.
    ASSERT_TRUE(log.contains(QLatin1String("set_role_resposta"))) << "statements are not logged";
    ASSERT_TRUE(log.contains(QLatin1String("papel_define_hash")));
    ASSERT_TRUE(log.contains(login));
    EXPECT_FALSE(log.contains(own));
    EXPECT_FALSE(log.contains(good));
    EXPECT_FALSE(log.contains(bad));
}

// Each test runs on a fresh database and on an upgraded version-1 one, named "fresh" and
// "upgraded".
INSTANTIATE_TEST_SUITE_P(Databases, RoleGate,
                         ::testing::Values(QStringLiteral("fresh"), QStringLiteral("upgraded")),
                         [](const auto& info) { return info.param.toStdString(); });

} // namespace
