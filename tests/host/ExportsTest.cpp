// What the exported functions do at the boundary: the host's parameter list mapped onto the
// connection, errors kept from the host, and the real library as a host loads it.
#include "db/DbError.h"
#include "framework/DialogService.h"
#include "host/HostParams.h"
#include "host/Module.h"
#include "host/veltadocs.h"
#include "session/ShortDate.h"

#include <QProcess>
#include <QRegularExpression>
#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace velta;
using namespace velta::host;
using velta::db::ParamList;

// Host keys are matched regardless of case. "server name" replaces the old database entry in place
// as DataBase, and "User Name" replaces user_name in place as User_Name. PASSWORD and DEFAULT
// COMPANY, which the connection lacked, are appended in that order. HOST ONLY is dropped, and
// DriverName and Custom keep their places. Only the first '=' splits key from value, so "s=cr3t"
// arrives whole.
TEST(HostParams, MapsTheFourEntriesWhateverTheCaseOfTheHostsNames)
{
    ParamList connection(QStringList{"DriverName=Velta", "database=old.sqlite",
                                     "user_name=OLD", "Custom=kept"});
    ApplyHostParams(ParamList::fromText("server name=/data/erp.sqlite\r\n"
                                        "User Name=MARIA\r\n"
                                        "Password=s=cr3t\r\n"
                                        "DEFAULT COMPANY=12\r\n"
                                        "HOST ONLY=ignored\r\n"),
                    connection);
    EXPECT_EQ(connection.lines(),
              (QStringList{"DriverName=Velta", "DataBase=/data/erp.sqlite", "User_Name=MARIA",
                           "Custom=kept", "PASSWORD=s=cr3t", "DEFAULT COMPANY=12"}));
}

// Three kinds of entry are removed here: the empty USER NAME, the bare PASSWORD with no '=', and
// also DEFAULT COMPANY and ROLE PASSWORD, which the host never mentions. The host's list therefore
// decides every mapped entry, and values from an earlier connection cannot linger.
TEST(HostParams, EmptyOrMissingValuesRemoveTheEntry)
{
    ParamList connection(QStringList{"DataBase=a.sqlite", "User_Name=ANA", "PASSWORD=x",
                                     "DEFAULT COMPANY=7", "ROLE PASSWORD=r"});
    ApplyHostParams(ParamList::fromText("SERVER NAME=b.sqlite\nUSER NAME=\nPASSWORD\n"), connection);
    EXPECT_EQ(connection.lines(), QStringList{"DataBase=b.sqlite"});
}

TEST(HostParams, RolePasswordPassesThrough)
{
    ParamList connection;
    // The lowercase "role password" is recognised and appended under the uppercase spelling ROLE
    // PASSWORD, after DataBase.
    ApplyHostParams(ParamList::fromText("SERVER NAME=b.sqlite\nrole password=R0le\n"), connection);
    EXPECT_EQ(connection.value("ROLE PASSWORD"), "R0le");
    EXPECT_EQ(connection.lines().last(), "ROLE PASSWORD=R0le");
}

TEST(RunExport, AnErrorIsShownAndDoesNotReachTheCaller)
{
    // ScriptedDialogs records each request instead of showing it, so the test can count what
    // reached the user.
    ScriptedDialogs dialogs;
    bool ranAfter = false;
    // RunExport catches what the body throws. A DbError's message is shown verbatim with a
    // critical icon, and even a thrown int produces a non-empty text.
    RunExport([] { throw db::DbError("FATAL: password authentication failed for user \"X\""); },
              false);
    RunExport([] { throw 42; }, false);
    // A caught exception does not stop the next export from running, and a body that succeeds adds
    // no request, hence exactly two.
    RunExport([&] { ranAfter = true; }, false);
    EXPECT_TRUE(ranAfter);
    ASSERT_EQ(dialogs.requests().size(), 2);
    EXPECT_EQ(dialogs.requests()[0].text, "FATAL: password authentication failed for user \"X\"");
    EXPECT_EQ(dialogs.requests()[0].icon, QMessageBox::Critical);
    EXPECT_FALSE(dialogs.requests()[1].text.isEmpty());
}

TEST(ShortDate, FollowsTheRegionalSeparator)
{
    // The returned Qt pattern turns the month "mm" into "MM" and swaps '/' for the locale's date
    // separator: '/' for Brazil, '.' for Germany.
    EXPECT_EQ(SetShortDateFormat("dd/mm/yyyy", QLocale(QLocale::Portuguese, QLocale::Brazil)),
              "dd/MM/yyyy");
    EXPECT_EQ(FormatShortDate(QDate(2024, 3, 5)), "05/03/2024");
    // Surrounding spaces are trimmed. Text in another layout, such as ISO, gives an invalid date
    // rather than a guess.
    EXPECT_EQ(ParseShortDate(" 31/12/1999 "), QDate(1999, 12, 31));
    EXPECT_FALSE(ParseShortDate("1999-12-31").isValid());
    EXPECT_EQ(SetShortDateFormat("dd/mm/yyyy", QLocale(QLocale::German, QLocale::Germany)),
              "dd.MM.yyyy");
    EXPECT_EQ(FormatShortDate(QDate(2024, 3, 5)), "05.03.2024");
    // FormatShortDate and ParseShortDate take no pattern, so the format is shared state. Resetting
    // it keeps the German pattern out of later tests.
    SetShortDateFormat("dd/mm/yyyy");
}

// The library as a host sees it: exactly the six functions, callable through dlsym.
TEST(Library, ExportsTheSixFunctionsAndNothingElse)
{
    QProcess nm;
    nm.start("nm", {"-D", "--defined-only", VELTA_MODULE_PATH});
    // A machine without nm skips the test instead of failing it.
    if (!nm.waitForStarted())
        GTEST_SKIP() << "nm is not installed";
    ASSERT_TRUE(nm.waitForFinished());
    QStringList names;
    // Each nm line ends with the symbol name after the address and type letter, so the last
    // space-separated field is the name.
    for (const QString& line : QString::fromLatin1(nm.readAllStandardOutput()).split('\n',
                                                                                  Qt::SkipEmptyParts))
        names << line.section(' ', -1);
    names.sort();
    EXPECT_EQ(names, (QStringList{"DBSync", "Ex_F_GrupoDocumento", "Ex_F_ImprimeDocumento",
                                  "Ex_F_ModeloDocumento", "LibExit", "SetEmpresa"}));
}

TEST(Library, LoadsAndTakesDBSyncAndLibExit)
{
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here with dlerror's
    // text instead of at first call.
    void* module = dlopen(VELTA_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    const auto dbSync = reinterpret_cast<VeltaDBSyncFn>(dlsym(module, "DBSync"));
    const auto libExit = reinterpret_cast<VeltaLibExitFn>(dlsym(module, "LibExit"));
    for (const char* name : {"Ex_F_ModeloDocumento", "Ex_F_ImprimeDocumento",
                             "Ex_F_GrupoDocumento", "SetEmpresa"})
        EXPECT_NE(dlsym(module, name), nullptr) << name;
    ASSERT_NE(dbSync, nullptr);
    ASSERT_NE(libExit, nullptr);
    // A database file that does not exist, and then a null parameter list, must both let DBSync
    // return.
    dbSync(0, 0, "SERVER NAME=nowhere.sqlite\nUSER NAME=X\n");
    dbSync(0, 0, nullptr);
    libExit();
    // dlclose returns 0 on success, so the library must unload after LibExit.
    EXPECT_EQ(dlclose(module), 0);
}

TEST(VeltaHost, WithoutADisplaySaysSoAndHowToRunIt)
{
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With every display variable removed, Qt has no platform to open. The host must still exit
    // normally, with a non-zero code and a hint naming xvfb-run.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    host.setProcessEnvironment(env);
    host.start(VELTA_HOST_PATH, {});
    ASSERT_TRUE(host.waitForFinished(30000));
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(host.exitCode(), 0);
    const QString said = QString::fromLocal8Bit(host.readAllStandardError());
    EXPECT_TRUE(said.contains("no display")) << said.toStdString();
    EXPECT_TRUE(said.contains("xvfb-run")) << said.toStdString();
}
