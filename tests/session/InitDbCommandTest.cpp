// velta-docs init-db and upgrade-db as a user runs them.
#include "Version1Db.h"
#include "db/Query.h"
#include "session/Global_Library.h"
#include "session/SchemaUpgrade.h"
#include "session/SharedRoutines.h"
#include "support/QtPrinters.h"
#include "support/SessionDb.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

using namespace velta;

namespace {

// Keeps the exit code and both output streams of one run apart, decoded as UTF-8, so a test can
// check that refusals land on the error stream and results on the standard output.
struct CommandRun {
    int exitCode;
    QString out;
    QString err;
};

// Starts the built executable with the command as its first argument followed by args, waits up to
// 120000 ms, and reports -1 as the exit code when Qt reports anything but a normal exit, so a
// crash never reads as 0, 1 or 2.
CommandRun veltaDocs(const QString& command, const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(VELTA_DOCS_EXE), QStringList{command} + args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

CommandRun initDb(const QStringList& args)
{
    return veltaDocs(QStringLiteral("init-db"), args);
}

// The exit codes these tests rely on: 0 for help, 2 for arguments the command cannot accept as a
// command line, and 1 for a command line that parses but is then refused.
TEST(InitDbCommand, HelpAndBadArguments)
{
    const CommandRun help = initDb({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--admin-user"))) << help.out.toStdString();

    // A path in the scratch folder that every case below only passes as an argument; each of those
    // cases is expected to stop with an error.
    const QString file = QDir(test::scratchDir()).filePath(QStringLiteral("x.db"));
    // Each bad case pairs its arguments with a fragment the error stream must contain, e.g.
    // --admin-user given without --admin-password must say the two "go together", and a stray
    // positional word is an "unexpected argument".
    const struct {
        QStringList args;
        const char* says;
    } bad[] = {
        {{}, "--database is required"},
        {{QStringLiteral("--bogus")}, "bogus"},
        {{QStringLiteral("--database"), file, QStringLiteral("--admin-user"), QStringLiteral("X")},
         "go together"},
        {{QStringLiteral("--database"), file, QStringLiteral("extra")}, "unexpected argument"},
    };
    for (const auto& c : bad) {
        const CommandRun r = initDb(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.says;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    }
    // A database URI whose scheme the command does not recognise is valid as an argument, so it is
    // refused at run time with exit 1 rather than 2.
    const CommandRun unknown = initDb({QStringLiteral("--database"), QStringLiteral("oracle://erp/x")});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("não reconhecido"))) << unknown.err.toStdString();
    // Here the options are complete and paired, so the usage check passes; the admin name holding
    // a quote and a semicolon is then refused as "inválido" with exit 1.
    const CommandRun badName = initDb({QStringLiteral("--database"), file, QStringLiteral("--admin-user"),
                                QStringLiteral("x\"; DROP"), QStringLiteral("--admin-password"),
                                QStringLiteral("p")});
    EXPECT_EQ(badName.exitCode, 1);
    EXPECT_TRUE(badName.err.contains(QStringLiteral("inválido"))) << badName.err.toStdString();

    // upgrade-db follows the same rules: --help exits 0 and lists --database, and a bare call is a
    // usage error with exit 2.
    const CommandRun upgradeHelp = veltaDocs(QStringLiteral("upgrade-db"), {QStringLiteral("--help")});
    EXPECT_EQ(upgradeHelp.exitCode, 0);
    EXPECT_TRUE(upgradeHelp.out.contains(QStringLiteral("--database"))) << upgradeHelp.out.toStdString();
    const CommandRun upgradeBare = veltaDocs(QStringLiteral("upgrade-db"), {});
    EXPECT_EQ(upgradeBare.exitCode, 2);
    EXPECT_TRUE(upgradeBare.err.contains(QStringLiteral("--database is required")));
}

// Runs once per backend name that test::backends() gives; each test builds its own database of
// that kind.
class InitDbDemo : public ::testing::TestWithParam<QString> {};

TEST_P(InitDbDemo, DemoUsersGroupsAndTheAdminInEveryGroup)
{
    test::SessionDb db(GetParam(), false, false);
    // The name is made unique per run from the clock, e.g. CHEFE_123456, and given in lower case,
    // while the checks below log in and look up memberships with the upper-case form.
    const QString admin = QStringLiteral("CHEFE_%1").arg(QDateTime::currentMSecsSinceEpoch() % 1000000);
    const QStringList args{QStringLiteral("--database"), db.adminUri(), QStringLiteral("--demo"),
                           QStringLiteral("--admin-user"), admin.toLower(),
                           QStringLiteral("--admin-password"), QStringLiteral("Segredo1"),
                           QStringLiteral("--role-password"), QStringLiteral("OutraSenha9")};
    const CommandRun r = initDb(args);
    // ASSERT, not EXPECT: every check below needs the schema and the users this run creates.
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The admin's password must not be echoed on the standard output, while the run must report
    // reaching schema version 2.
    EXPECT_FALSE(r.out.contains(QStringLiteral("Segredo1")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("esquema: versão 2\n"))) << r.out.toStdString();

    // Again on the same database: refused, nothing changed.
    const CommandRun again = initDb(args);
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("já contém"))) << again.err.toStdString();

    // Logs in through the module as the new admin and sets the role password that was given to
    // --role-password, so the session can take the admin role.
    TGlobal_Library lib;
    db::Connection& conn = *lib.DBXConnection;
    db.login(conn, admin, QStringLiteral("Segredo1"));
    conn.Params().setValue(QStringLiteral("ROLE PASSWORD"), QStringLiteral("OutraSenha9"));
    EXPECT_TRUE(UserHasRole(conn, QStringLiteral("VELTA_ADMIN")));
    // The left join lists every group even when the admin has no row in it, which then shows as a
    // count of 0; the demo is expected to make exactly two groups, each with one membership for
    // the admin.
    db::Query groups(conn, QStringLiteral(
        "SELECT G.DESCRICAO, COUNT(U.USUARIO) N FROM VELTA.GRUPO_DOCUMENTO G "
        "LEFT JOIN VELTA.GRUPO_DOCUMENTO_USUARIO U ON U.ID_GRUPO_DOCUMENTO = G.ID_GRUPO_DOCUMENTO "
        "AND U.USUARIO = :U GROUP BY G.DESCRICAO ORDER BY G.DESCRICAO"));
    groups.bind(QStringLiteral("U"), admin);
    groups.Open();
    int count = 0;
    while (groups.next()) {
        ++count;
        EXPECT_EQ(groups.value(1).toInt(), 1) << groups.value(0).toString().toStdString();
    }
    EXPECT_EQ(count, 2);

    conn.Close();
    // BRUNO is one of the users --demo creates; he gets the user role but not the admin role.
    db.login(conn, QStringLiteral("BRUNO"), QStringLiteral("bruno"));
    EXPECT_FALSE(UserHasRole(conn, QStringLiteral("VELTA_ADMIN")));
    EXPECT_TRUE(UserHasRole(conn, QStringLiteral("VELTA_USER")));
}

// A database made before versions were recorded is upgraded once; one with rows that refer to
// rows that do not exist is refused, with those rows listed.
TEST_P(InitDbDemo, UpgradeDbUpgradesOnceAndRefusesDanglingRows)
{
    // A database laid out as before schema versions were recorded, on the same backend.
    test::Version1Db v1(GetParam());
    const QStringList args{QStringLiteral("--database"), v1.db().adminUri()};
    const CommandRun first = veltaDocs(QStringLiteral("upgrade-db"), args);
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    // The expected output is one progress line per version from 2 to kSchemaVersion, then the
    // summary; with kSchemaVersion 3 that is "esquema: versão 2\nesquema: versão 3\nschema
    // upgraded from version 1 to 3\n".
    QString steps;
    for (int version = 2; version <= kSchemaVersion; ++version)
        steps += QStringLiteral("esquema: versão %1\n").arg(version);
    EXPECT_EQ(first.out, steps + QStringLiteral("schema upgraded from version 1 to %1\n").arg(kSchemaVersion));
    // A second run changes nothing, still exits 0, and says the schema is already at the current
    // version.
    const CommandRun again = veltaDocs(QStringLiteral("upgrade-db"), args);
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out, QStringLiteral("schema already at version %1\n").arg(kSchemaVersion));

    // A separate version-1 database where membership row 9002 points at group 777, which
    // GRUPO_DOCUMENTO does not hold, so the upgrade must refuse and name that row.
    test::Version1Db dangling(GetParam());
    dangling.admin().Execute(QStringLiteral(
        "INSERT INTO VELTA.GRUPO_DOCUMENTO_USUARIO (ID_GRUPO_DOCUMENTO_USUARIO, ID_GRUPO_DOCUMENTO, "
        "USUARIO) VALUES (9002, 777, 'ANA')"));
    const CommandRun refused
        = veltaDocs(QStringLiteral("upgrade-db"), {QStringLiteral("--database"), dangling.db().adminUri()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral(
        "\n  GRUPO_DOCUMENTO_USUARIO 9002: ID_GRUPO_DOCUMENTO 777 não existe em GRUPO_DOCUMENTO")))
        << refused.err.toStdString();
    // After the refusal the recorded version is still 1, so none of the upgrade steps was kept.
    EXPECT_EQ(schemaVersion(dangling.admin()), 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, InitDbDemo, ::testing::ValuesIn(test::backends()),
                         [](const auto& info) { return info.param.toStdString(); });

} // namespace
