/*
 * Tests the print launcher base screen through Launcher, a subclass that binds both buttons to one
 * recording handler before calling FormCreate. Run counts each call, keeps its sender, and records
 * whether the screen was Busy and whether the edit still had the focus, then runs an optional
 * action. The tests drive that handler by clicks, menu actions and shortcuts. They check that the
 * edit is left first, that clicks during a run are dropped, that a thrown error is shown to the
 * user or passed on to a caller in code, and that Preview publishes the dialog in CF_Preview7 only
 * while it is shown.
 */
#include "framework/print/CF_Print_Form7.h"

#include "framework/DialogService.h"
#include "framework/ModalRunner.h"
#include "framework/NumEdit.h"
#include "framework/print/CF_Preview7.h"
#include "report/viewer/SampleReport.h"

#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using velta::TCF_Print_Form7;

namespace {

// A descendant as the printing screen builds one: one handler bound to both buttons while
// the controls are built, then the creation handler.
class Launcher : public TCF_Print_Form7 {
public:
    Launcher()
    {
        Edit = new velta::TNumEdit(clientArea());
        // Appends the run count at the moment the edit is left. A value of 0 means the edit was
        // left before Run was entered.
        Edit->OnExit = [this](QObject*) { exitsSeen.append(runs); };
        B_Visualiza->OnClick = [this](QObject* s) { Run(s); };
        B_Imprime->OnClick = [this](QObject* s) { Run(s); };
        // Called after both OnClick handlers are set, matching the order in which the printing
        // screen builds a descendant.
        FormCreate(this);
    }
    void Run(QObject* Sender)
    {
        ++runs;
        senders.append(Sender);
        // busyInside and focusInside are recorded before action runs, so an action that throws
        // still leaves them set.
        busyInside = Busy();
        focusInside = Edit->hasFocus();
        if (action)
            action(Sender);
    }

    velta::TNumEdit* Edit = nullptr;
    int runs = 0;
    QList<QObject*> senders;
    QList<int> exitsSeen; // runs counted when the edit's leave handler ran
    bool busyInside = false;
    bool focusInside = true;
    std::function<void(QObject*)> action;
};

void showActive(QWidget& w)
{
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

} // namespace

TEST(PrintLauncher, WrappersPassTheSenderAndFinishTheEditFirst)
{
    Launcher l;
    showActive(l);
    l.Edit->setFocus();
    ASSERT_TRUE(l.Edit->hasFocus());

    QTest::mouseClick(l.B_Visualiza, Qt::LeftButton);
    // The edit is left before the handler runs: exitsSeen is {0}, the focus is gone inside Run,
    // Busy is true during the run, and it is false again afterwards.
    EXPECT_EQ(l.exitsSeen, QList<int>{0}); // the edit was left before the handler ran
    EXPECT_FALSE(l.focusInside);
    EXPECT_TRUE(l.busyInside);
    EXPECT_FALSE(l.Busy());
    QTest::mouseClick(l.B_Imprime, Qt::LeftButton);
    // The menu actions send the buttons as senders, so the four calls record B_Visualiza,
    // B_Imprime, B_Visualiza, B_Imprime.
    l.Visualiza1->trigger();
    l.Imprime1->trigger();
    EXPECT_EQ(l.senders, (QList<QObject*>{l.B_Visualiza, l.B_Imprime, l.B_Visualiza, l.B_Imprime}));
}

TEST(PrintLauncher, TheMenuShortcutsActOnlyWhereTheMenuIsAttached)
{
    Launcher l;
    showActive(l);
    QTest::keyClick(&l, Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(l.runs, 0);

    l.AttachPopupMenu(&l);
    QTest::keyClick(&l, Qt::Key_I, Qt::ControlModifier);
    QTest::keyClick(&l, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(l.senders, (QList<QObject*>{l.B_Visualiza, l.B_Imprime}));
    QTest::keyClick(&l, Qt::Key_F4, Qt::ControlModifier);
    EXPECT_FALSE(l.isVisible());
}

TEST(PrintLauncher, ASecondClickWhileARunGoesOnIsDropped)
{
    Launcher l;
    showActive(l);
    // Each of the three nested attempts is dropped while Busy, so runs stays 1 and no dialog is
    // requested.
    l.action = [&](QObject*) {
        // Clicks while the first run is still going: the same button, the other one, a menu item.
        QTest::mouseClick(l.B_Visualiza, Qt::LeftButton);
        QTest::mouseClick(l.B_Imprime, Qt::LeftButton);
        l.Visualiza1->trigger();
    };
    velta::ScriptedDialogs dialogs;
    QTest::mouseClick(l.B_Visualiza, Qt::LeftButton);
    EXPECT_EQ(l.runs, 1);
    EXPECT_TRUE(dialogs.requests().isEmpty()); // dropped without a message
    EXPECT_FALSE(l.Busy());
}

TEST(PrintLauncher, AFailureClearsTheBusyFlagAndReachesTheErrorDisplay)
{
    Launcher l;
    showActive(l);
    l.action = [](QObject*) { throw std::runtime_error("Consulta inválida"); };
    velta::ScriptedDialogs dialogs;
    QTest::mouseClick(l.B_Imprime, Qt::LeftButton);
    EXPECT_FALSE(l.Busy());
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Consulta inválida")});
    // Called in code, the failure goes on to the caller.
    EXPECT_THROW(l.B_Visualiza->Click(), std::runtime_error);
    EXPECT_FALSE(l.Busy());
    // The screen stays usable.
    l.action = nullptr;
    QTest::mouseClick(l.B_Visualiza, Qt::LeftButton);
    // Three runs in total: the throwing click, the throwing Click(), and this one.
    EXPECT_EQ(l.runs, 3);
    EXPECT_TRUE(l.isVisible());
}

TEST(PrintLauncher, TheBaseScreenWrapsItsOwnHandlersWhenFirstShown)
{
    TCF_Print_Form7 base;
    // Created stays false until the first show, when the base wraps its own handlers.
    EXPECT_FALSE(base.Created());
    EXPECT_EQ(base.windowTitle(), QStringLiteral("Relatorio"));
    EXPECT_EQ(base.size(), QSize(481, 199));
    base.show();
    EXPECT_TRUE(base.Created());
    base.B_Visualiza->Click(); // the base handlers do nothing
    EXPECT_FALSE(base.Busy());
    QTest::mouseClick(base.B_Sair, Qt::LeftButton);
    EXPECT_FALSE(base.isVisible());
}

TEST(PrintLauncher, PreviewShowsTheReportAndReleasesTheScreen)
{
    velta::test::SampleReport report(60);
    Launcher l;
    velta::ScriptedModal modal;
    velta::TCF_Preview7* shown = nullptr;
    modal.then([&](QDialog& d) {
        // While the dialog is up, CF_Preview7 points at it. After Preview returns it is null
        // again, and the run has finished its document.
        shown = velta::CF_Preview7;
        EXPECT_EQ(shown, &d);
        QApplication::setActiveWindow(&d);
        for (int i = 0; i < 100 && !report.run->document(); ++i)
            QTest::qWait(5);
    });
    l.Preview(*report.run);
    EXPECT_NE(shown, nullptr);
    EXPECT_EQ(velta::CF_Preview7, nullptr);
    ASSERT_TRUE(report.run->document());
    EXPECT_TRUE(report.run->document()->finished());
}

TEST(PrintLauncher, ConfigureRunsThePrintDialogAndIgnoresTheAnswer)
{
    Launcher l;
    velta::ScriptedDialogs dialogs;
    dialogs.answerPrint(true).answerPrint(false);
    // Each call goes through one print dialog and ignores the answer, accepted or cancelled, and
    // neither call starts a run.
    l.B_ConfiguraClick(&l);
    l.B_ConfiguraClick(&l);
    ASSERT_EQ(dialogs.requests().size(), 2);
    EXPECT_EQ(dialogs.last().kind, velta::DialogRequest::Print);
    EXPECT_EQ(l.runs, 0);
}
