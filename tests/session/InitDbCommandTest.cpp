// velta-docs init-db as a user runs it.
#include "db/Query.h"
#include "session/Global_Library.h"
#include "session/SharedRoutines.h"
#include "support/QtPrinters.h"
#include "support/SessionDb.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

using namespace velta;

namespace {

struct CommandRun {
    int exitCode;
    QString out;
    QString err;
};

CommandRun initDb(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(VELTA_DOCS_EXE), QStringList{QStringLiteral("init-db")} + args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

TEST(InitDbCommand, HelpAndBadArguments)
{
    const CommandRun help = initDb({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--admin-user"))) << help.out.toStdString();

    const QString file = QDir(test::scratchDir()).filePath(QStringLiteral("x.db"));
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
    const CommandRun unknown = initDb({QStringLiteral("--database"), QStringLiteral("oracle://erp/x")});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("não reconhecido"))) << unknown.err.toStdString();
    const CommandRun badName = initDb({QStringLiteral("--database"), file, QStringLiteral("--admin-user"),
                                QStringLiteral("x\"; DROP"), QStringLiteral("--admin-password"),
                                QStringLiteral("p")});
    EXPECT_EQ(badName.exitCode, 1);
    EXPECT_TRUE(badName.err.contains(QStringLiteral("inválido"))) << badName.err.toStdString();
}

class InitDbDemo : public ::testing::TestWithParam<QString> {};

TEST_P(InitDbDemo, DemoUsersGroupsAndTheAdminInEveryGroup)
{
    test::SessionDb db(GetParam(), false, false);
    const QString admin = QStringLiteral("CHEFE_%1").arg(QDateTime::currentMSecsSinceEpoch() % 1000000);
    const QStringList args{QStringLiteral("--database"), db.adminUri(), QStringLiteral("--demo"),
                           QStringLiteral("--admin-user"), admin.toLower(),
                           QStringLiteral("--admin-password"), QStringLiteral("Segredo1"),
                           QStringLiteral("--role-password"), QStringLiteral("OutraSenha9")};
    const CommandRun r = initDb(args);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("Segredo1")));

    // Again on the same database: refused, nothing changed.
    const CommandRun again = initDb(args);
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("já contém"))) << again.err.toStdString();

    TGlobal_Library lib;
    db::Connection& conn = *lib.DBXConnection;
    db.login(conn, admin, QStringLiteral("Segredo1"));
    conn.Params().setValue(QStringLiteral("ROLE PASSWORD"), QStringLiteral("OutraSenha9"));
    EXPECT_TRUE(UserHasRole(conn, QStringLiteral("VELTA_ADMIN")));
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
    db.login(conn, QStringLiteral("BRUNO"), QStringLiteral("bruno"));
    EXPECT_FALSE(UserHasRole(conn, QStringLiteral("VELTA_ADMIN")));
    EXPECT_TRUE(UserHasRole(conn, QStringLiteral("VELTA_USER")));
}

INSTANTIATE_TEST_SUITE_P(Backends, InitDbDemo, ::testing::ValuesIn(test::backends()),
                         [](const auto& info) { return info.param.toStdString(); });

} // namespace
