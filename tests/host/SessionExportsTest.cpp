// The exported functions over a real session on an embedded database: the documented order
// DBSync → SetEmpresa → screens → LibExit, and errors at the first statement.
#include "db/Query.h"
#include "framework/DialogService.h"
#include "framework/ModalRunner.h"
#include "host/Launcher.h"
#include "host/Module.h"
#include "host/Screens.h"
#include "host/Session.h"
#include "session/Global_Library.h"
#include "session/InitDb.h"
#include "session/Statements.h"
#include "support/TestEnv.h"

#include <QDialog>
#include <QDir>
#include <QPointer>
#include <gtest/gtest.h>

using namespace velta;
using namespace velta::host;

namespace {

const QString kUser = QStringLiteral("MARIA");
const QString kPassword = QStringLiteral("m4ria-senha");

class SessionExports : public ::testing::Test {
protected:
    // The database is created once and shared by every test in the suite.
    static void SetUpTestSuite()
    {
        database_ = QDir(test::scratchDir()).filePath(QStringLiteral("host-session.sqlite"));
        initDatabase({database_, kUser, kPassword, {}});
    }

    // LibExit after each test means the next one starts without a session. Running it through
    // RunExport turns any error into a recorded dialog.
    void TearDown() override { RunExport([] { velta::host::LibExit(); }, false); }

    // Runs DBSync as the export does, with the given lines after the server name.
    static void sync(const QString& lines)
    {
        // Every test's list starts with SERVER NAME pointing at the scratch database. Unlike
        // TearDown, this call uses RunExport's default second argument.
        RunExport([&] { DBSync(QStringLiteral("SERVER NAME=%1\n").arg(database_) + lines); });
    }

    static double sessionCompany()
    {
        db::Connection& conn = *Global_Library->DBXConnection;
        // Opening the query connects when needed, so after a Close this shows the company that a
        // fresh connection starts with.
        db::Query q(conn, sqlOf(Stmt::GetEmpresa, conn));
        q.Open();
        EXPECT_TRUE(q.next());
        return q.value(0).toDouble();
    }

    static QString database_;
};

QString SessionExports::database_;

} // namespace

TEST_F(SessionExports, DBSyncConfiguresWithoutConnecting)
{
    ScriptedDialogs dialogs;
    sync("user name=MARIA\nPassword=" + kPassword + "\nDEFAULT COMPANY=12\n");
    ASSERT_TRUE(Started());
    db::Connection& conn = *Global_Library->DBXConnection;
    // DBSync only stores the mapped parameters and does not connect.
    EXPECT_FALSE(conn.Connected());
    EXPECT_EQ(conn.Params().value("DataBase"), database_);
    EXPECT_EQ(conn.Params().value("User_Name"), kUser);
    EXPECT_EQ(conn.Params().value("DEFAULT COMPANY"), "12");
    EXPECT_TRUE(dialogs.requests().isEmpty());
}

TEST_F(SessionExports, SetEmpresaFirstConnectsWithTheDefaultCompanyThenSetsItsOwn)
{
    ScriptedDialogs dialogs;
    sync("USER NAME=MARIA\nPASSWORD=" + kPassword + "\nDEFAULT COMPANY=12\n");
    db::Connection& conn = *Global_Library->DBXConnection;

    // SetEmpresa connects once, starting at the default company 12, and then switches the session
    // to 7.
    RunExport([] { SetEmpresa(7); });

    EXPECT_TRUE(dialogs.requests().isEmpty()) << dialogs.texts().join('\n').toStdString();
    EXPECT_TRUE(conn.Connected());
    EXPECT_EQ(conn.connectCount(), 1);
    EXPECT_EQ(sessionCompany(), 7.0);
    // The default company is left alone: a new connect starts from it again.
    EXPECT_EQ(conn.Params().value("DEFAULT COMPANY"), "12");
    conn.Close();
    // Reconnecting after Close starts from DEFAULT COMPANY again, giving 12 rather than 7.
    EXPECT_EQ(sessionCompany(), 12.0);
}

TEST_F(SessionExports, WithoutADefaultCompanyTheSessionStartsAtZero)
{
    ScriptedDialogs dialogs;
    sync("USER NAME=MARIA\nPASSWORD=" + kPassword + "\nDEFAULT COMPANY=12\n");
    // The second sync omits DEFAULT COMPANY, which removes the earlier entry, so a new session
    // reports company 0.
    sync("USER NAME=MARIA\nPASSWORD=" + kPassword + "\n");
    EXPECT_FALSE(Global_Library->DBXConnection->Params().contains("DEFAULT COMPANY"));
    EXPECT_EQ(sessionCompany(), 0.0);
}

TEST_F(SessionExports, AWrongPasswordIsShownAtTheFirstStatementAndTheCallReturns)
{
    ScriptedDialogs dialogs;
    ScriptedModal modal;
    const QString wrong = QStringLiteral("not-the-password");
    // A wrong password passes DBSync unnoticed because nothing connects yet.
    sync("USER NAME=MARIA\nPASSWORD=" + wrong + "\n");
    EXPECT_TRUE(dialogs.requests().isEmpty());

    RunExport([] { SetEmpresa(3); });
    // A plain QDialog stands in for the screen, so only the clock read can fail. The built-in
    // factory is restored two lines later.
    SetScreenFactory(Screen::ModeloDocumento, [](QWidget* owner) { return new QDialog(owner); });
    RunExport([] { OpenScreen(Screen::ModeloDocumento, true); });
    SetScreenFactory(Screen::ModeloDocumento, builtInScreenFactory(Screen::ModeloDocumento));

    // One critical dialog comes from SetEmpresa and one from the failed clock read. Neither dialog
    // may echo the password.
    ASSERT_EQ(dialogs.requests().size(), 2);
    for (const DialogRequest& r : dialogs.requests()) {
        EXPECT_EQ(r.icon, QMessageBox::Critical);
        EXPECT_FALSE(r.text.isEmpty());
        EXPECT_FALSE(r.text.contains(wrong)) << r.text.toStdString();
    }
    EXPECT_EQ(modal.shown(), 0) << "the screen is not shown when the clock cannot be read";
    EXPECT_FALSE(Global_Library->DBXConnection->Connected());
}

TEST_F(SessionExports, AModalLaunchReadsTheServersClock)
{
    ScriptedDialogs dialogs;
    ScriptedModal modal;
    modal.then([](QDialog& d) { d.accept(); });
    sync("USER NAME=MARIA\nPASSWORD=" + kPassword + "\n");

    // The real server clock is read and must agree with the local one, so the modal launch below
    // opens without warning.
    const QDateTime server = ServerDateTime();
    ASSERT_TRUE(server.isValid());
    EXPECT_TRUE(ClocksAgree(server, QDateTime::currentDateTime()));

    QPointer<QDialog> screen = new QDialog(ModuleWindow());
    LaunchScreen(screen, true);
    EXPECT_EQ(modal.shown(), 1);
    EXPECT_TRUE(screen.isNull());
    EXPECT_TRUE(dialogs.requests().isEmpty());
}

TEST_F(SessionExports, LibExitReleasesTheSessionAndALaterCallStartsAgain)
{
    ScriptedDialogs dialogs;
    sync("USER NAME=MARIA\nPASSWORD=" + kPassword + "\n");
    EXPECT_EQ(sessionCompany(), 0.0);
    // QPointer shows that LibExit deletes the library object itself. A later DBSync starts a new
    // session, which is again unconnected.
    QPointer<TGlobal_Library> first = Global_Library;
    RunExport([] { velta::host::LibExit(); }, false);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(Global_Library, nullptr);
    EXPECT_FALSE(Started());
    sync("USER NAME=MARIA\nPASSWORD=" + kPassword + "\n");
    EXPECT_TRUE(Started());
    EXPECT_FALSE(Global_Library->DBXConnection->Connected());
}
