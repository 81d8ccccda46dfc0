// The screen launcher: the server-clock check on modal launches, modeless launches, and the
// screen functions' bookkeeping, with a screen made for the test.
#include "framework/DialogService.h"
#include "framework/ModalRunner.h"
#include "host/Launcher.h"
#include "host/Module.h"
#include "host/Screens.h"

#include <QDialog>
#include <QPointer>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace velta;
using namespace velta::host;

namespace {

// The warning must match this text exactly.
const QString kClockWarning =
    QStringLiteral("Data/hora do servidor é muito diferente do computador local.");

// The server clock in every test is derived from this fixed instant.
const QDateTime kLocal(QDate(2024, 3, 15), QTime(10, 0));

// Fixes both clocks for a test: the local one at kLocal, the server's `offsetSecs` away from
// it; counts the server reads.
struct FixedClocks {
    // The first reader passed to ScopedLaunchClocks gives the server time and the second gives the
    // local time. The lambda keeps `this`, so serverReads counts every server read made while the
    // scope lives.
    explicit FixedClocks(qint64 offsetSecs)
        : scope({[this, offsetSecs] {
                     ++serverReads;
                     return kLocal.addSecs(offsetSecs);
                 },
                 [] { return kLocal; }})
    {
    }
    int serverReads = 0;
    ScopedLaunchClocks scope;
};

class TestScreen : public QDialog {
public:
    explicit TestScreen(QWidget* owner = nullptr) : QDialog(owner)
    {
        // ScriptedModal reports shown dialogs by object name, which is what shownNames compares
        // against.
        setObjectName(QStringLiteral("TestScreen"));
    }
};

constexpr qint64 kHour = 3600;

} // namespace

// The limit is inclusive: exactly three hours either way agrees, while one second past (3h+1s) or
// one minute past does not.
TEST(ClocksAgree, ThreeHoursEitherWayIsTheLimit)
{
    struct Case {
        qint64 serverAheadSecs;
        bool agree;
    };
    const Case cases[] = {
        {0, true},
        {2 * kHour, true},
        {3 * kHour, true},
        {-3 * kHour, true},
        {3 * kHour + 1, false},
        {-3 * kHour - 60, false},
        {24 * kHour, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClocksAgree(kLocal.addSecs(c.serverAheadSecs), kLocal), c.agree)
            << c.serverAheadSecs << " s";
    // The same instant in another time zone is no difference.
    EXPECT_TRUE(ClocksAgree(kLocal.toUTC(), kLocal));
}

struct ModalCase {
    const char* name;
    qint64 serverAheadSecs;
    bool opens;
    // Without PrintTo, gtest would print each parameter as raw bytes instead of its name.
    friend void PrintTo(const ModalCase& c, std::ostream* os) { *os << c.name; }
};

class ModalLaunch : public ::testing::TestWithParam<ModalCase> {};

TEST_P(ModalLaunch, OpensOrWarnsAndAlwaysReleasesTheScreen)
{
    const ModalCase& c = GetParam();
    FixedClocks clocks(c.serverAheadSecs);
    ScriptedDialogs dialogs;
    ScriptedModal modal;
    bool sawItShown = false;
    // The scripted modal runs this while the screen is up. Accepting the dialog ends the modal
    // loop.
    modal.then([&](QDialog& d) {
        sawItShown = d.isVisible();
        d.accept();
    });
    // QPointer turns null when the screen is deleted, which is how the release is observed.
    QPointer<QDialog> screen = new TestScreen(ModuleWindow());

    LaunchScreen(screen, true);

    // Both outcomes read the server clock exactly once, whether the screen opens or a warning
    // appears.
    EXPECT_EQ(clocks.serverReads, 1);
    EXPECT_TRUE(screen.isNull()) << "a modal launch releases its screen";
    if (c.opens) {
        EXPECT_EQ(modal.shownNames(), QStringList{"TestScreen"});
        EXPECT_TRUE(sawItShown);
        EXPECT_TRUE(dialogs.requests().isEmpty());
    } else {
        // On a disagreeing clock the screen is never shown. A single OK-only warning appears
        // instead, and the screen is still released.
        EXPECT_EQ(modal.shown(), 0);
        ASSERT_EQ(dialogs.requests().size(), 1);
        EXPECT_EQ(dialogs.last().text, kClockWarning);
        EXPECT_EQ(dialogs.last().icon, QMessageBox::Warning);
        EXPECT_EQ(dialogs.last().buttons, QMessageBox::Ok);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Clock, ModalLaunch,
    ::testing::Values(ModalCase{"ServerTwoHoursAhead", 2 * kHour, true},
                      ModalCase{"ExactlyThreeHoursAhead", 3 * kHour, true},
                      ModalCase{"ExactlyThreeHoursBehind", -3 * kHour, true},
                      ModalCase{"ThreeHoursOneMinuteBehind", -3 * kHour - 60, false},
                      ModalCase{"ADayAhead", 24 * kHour, false}),
    [](const auto& info) { return std::string(info.param.name); });

// At 24 hours ahead a modal launch would warn, yet a modeless one shows anyway, even though the
// clock is still read once.
TEST(Launcher, ModelessIgnoresTheClockButReadsItAndClosingOnlyHides)
{
    FixedClocks clocks(24 * kHour);
    ScriptedDialogs dialogs;
    ScriptedModal modal;
    QPointer<QDialog> screen = new TestScreen(ModuleWindow());

    LaunchScreen(screen, false);

    EXPECT_EQ(clocks.serverReads, 1);
    EXPECT_TRUE(dialogs.requests().isEmpty());
    EXPECT_EQ(modal.shown(), 0);
    ASSERT_FALSE(screen.isNull());
    EXPECT_TRUE(screen->isVisible());
    EXPECT_TRUE(screen->isWindow());
    // The module window owns the screen, yet it is a top-level window of its own.
    EXPECT_EQ(screen->parentWidget(), ModuleWindow());
    screen->close();
    // Close only hides the screen, so the test must delete it itself.
    ASSERT_FALSE(screen.isNull()) << "closing a modeless screen only hides it";
    EXPECT_FALSE(screen->isVisible());
    delete screen.data();
}

TEST(Launcher, AClockReadErrorPropagatesAndLeavesTheScreenUnshown)
{
    // A throwing server reader with no local reader: the error escapes LaunchScreen in both modes,
    // before anything is shown or deleted.
    ScopedLaunchClocks clocks({[]() -> QDateTime { throw std::runtime_error("sem conexão"); },
                               {}});
    ScriptedDialogs dialogs;
    ScriptedModal modal;
    for (const bool modalLaunch : {true, false}) {
        QPointer<QDialog> screen = new TestScreen(ModuleWindow());
        EXPECT_THROW(LaunchScreen(screen, modalLaunch), std::runtime_error);
        ASSERT_FALSE(screen.isNull()) << "the module's window still owns it";
        EXPECT_FALSE(screen->isVisible());
        delete screen.data();
    }
    EXPECT_EQ(modal.shown(), 0);
    EXPECT_TRUE(dialogs.requests().isEmpty());
}

// Installs a factory for the test and restores the module's own afterwards.
class ScreenFunctions : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The built-in factory is put back so later tests see the module's own screen. qDeleteAll
        // skips QPointers already nulled by a modal release.
        SetScreenFactory(Screen::GrupoDocumento, builtInScreenFactory(Screen::GrupoDocumento));
        qDeleteAll(made);
    }
    QList<QPointer<QDialog>> made;
    QDialog* F_Test = nullptr; // stands for the screen's own global reference
};

TEST_F(ScreenFunctions, TwoModelessLaunchesLeaveTwoScreensAndTheReferenceOnTheSecond)
{
    FixedClocks clocks(0);
    ScriptedDialogs dialogs;
    // The factory receives the owner that the launcher chooses.
    SetScreenFactory(Screen::GrupoDocumento, [this](QWidget* owner) {
        F_Test = new TestScreen(owner);
        made << F_Test;
        return F_Test;
    });

    // Two modeless opens build two screens. The first stays visible, and both the reference and
    // CurrentScreen move to the second.
    RunExport([] { OpenScreen(Screen::GrupoDocumento, false); }, false);
    RunExport([] { OpenScreen(Screen::GrupoDocumento, false); }, false);

    ASSERT_EQ(made.size(), 2);
    ASSERT_FALSE(made[0].isNull());
    ASSERT_FALSE(made[1].isNull());
    EXPECT_TRUE(made[0]->isVisible());
    EXPECT_TRUE(made[1]->isVisible());
    EXPECT_EQ(F_Test, made[1]);
    EXPECT_EQ(CurrentScreen(Screen::GrupoDocumento), made[1]);
    EXPECT_EQ(clocks.serverReads, 2);
    EXPECT_TRUE(dialogs.requests().isEmpty());
}

TEST_F(ScreenFunctions, AModalLaunchReleasesTheScreenAndClearsTheReference)
{
    FixedClocks clocks(0);
    ScriptedDialogs dialogs;
    ScriptedModal modal;
    modal.then([](QDialog& d) { d.accept(); });
    SetScreenFactory(Screen::GrupoDocumento, [this](QWidget* owner) {
        made << new TestScreen(owner);
        return made.last();
    });

    // After the modal run the screen is deleted and CurrentScreen goes back to null.
    OpenScreen(Screen::GrupoDocumento, true);

    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(made[0].isNull());
    EXPECT_EQ(CurrentScreen(Screen::GrupoDocumento), nullptr);
    EXPECT_EQ(modal.shown(), 1);
}

TEST_F(ScreenFunctions, AScreenNotInThisBuildIsReportedNotOpened)
{
    ScriptedDialogs dialogs;
    // An empty factory stands for a screen missing from the build. The user is told its caption in
    // quotes and that it is not available.
    SetScreenFactory(Screen::GrupoDocumento, {});
    RunExport([] { OpenScreen(Screen::GrupoDocumento, true); }, false);
    ASSERT_EQ(dialogs.requests().size(), 1);
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("\"Grupos de Documento\"")))
        << dialogs.last().text.toStdString();
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("não está disponível")));
}

TEST(ScreenCaptions, AreTheScreensOwn)
{
    EXPECT_EQ(ScreenCaption(Screen::ModeloDocumento), "Modelos de Documento");
    EXPECT_EQ(ScreenCaption(Screen::ImprimeDocumento), "Impressão de Documentos");
    EXPECT_EQ(ScreenCaption(Screen::GrupoDocumento), "Grupos de Documento");
}
