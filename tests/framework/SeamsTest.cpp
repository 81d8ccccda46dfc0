// The dialog service, command buttons and modal showing that every screen relies on.
#include "db/DbError.h"
#include "framework/CommandButton.h"
#include "framework/DialogService.h"
#include "framework/ModalRunner.h"

#include <QMenu>
#include <QMessageBox>
#include <QAbstractButton>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace velta;

TEST(DialogService, ScriptedAnswersInOrderAndRecordsRequests)
{
    // Answers queue in call order and are each taken by the next matching request: No makes
    // AskYesNo false.
    ScriptedDialogs dialogs;
    dialogs.answer(QMessageBox::No).answer(QMessageBox::Cancel).answerFile("/x/a.doc");
    EXPECT_FALSE(AskYesNo("Deseja excluir registro?"));
    EXPECT_EQ(AskYesNoCancel("Deseja gravar os dados alterados ?"), QMessageBox::Cancel);
    EXPECT_EQ(OpenFileName("Abrir", "Documentos (*.doc)"), "/x/a.doc");
    ASSERT_EQ(dialogs.requests().size(), 3);
    // Each request is recorded with its icon, buttons and file filter.
    EXPECT_EQ(dialogs.requests()[0].icon, QMessageBox::Question);
    EXPECT_EQ(dialogs.requests()[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(dialogs.requests()[1].buttons,
              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(dialogs.requests()[2].filter, "Documentos (*.doc)");
    EXPECT_EQ(dialogs.unscripted(), 0);
    // Zero pending means every queued answer was taken.
    EXPECT_EQ(dialogs.pending(), 0);
}

TEST(DialogService, UnscriptedRequestsTakeTheDefaultAndAreCounted)
{
    ScriptedDialogs dialogs;
    // With nothing queued, each request gets its default: Ok for a plain message, the given
    // default No, and an empty file name; all three are counted.
    EXPECT_EQ(ShowMessage("x", "c", QMessageBox::Warning), QMessageBox::Ok);
    EXPECT_EQ(ShowMessage("x", "c", QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                          QMessageBox::No),
              QMessageBox::No);
    EXPECT_TRUE(SaveFileName("Salvar", "*").isEmpty());
    EXPECT_EQ(dialogs.unscripted(), 3);
}

TEST(DialogService, InstallingIsScopedAndNests)
{
    DialogService* production = &DialogService::instance();
    {
        ScriptedDialogs outer;
        {
            ScriptedDialogs inner;
            // The innermost ScriptedDialogs is the instance, and each scope's end restores the one
            // before it, down to production.
            EXPECT_EQ(&DialogService::instance(), &inner);
        }
        EXPECT_EQ(&DialogService::instance(), &outer);
    }
    EXPECT_EQ(&DialogService::instance(), production);
}

TEST(DialogService, ErrorsReachTheErrorDisplay)
{
    ScriptedDialogs dialogs;
    // guarded returns false when its code throws, after showing the error text as a Critical box
    // with only Ok, and true with no dialog when it returns normally.
    EXPECT_FALSE(guarded([] { throw db::DbError("ORA-00001: chave duplicada"); }));
    EXPECT_TRUE(guarded([] {}));
    ASSERT_EQ(dialogs.requests().size(), 1);
    EXPECT_EQ(dialogs.last().text, "ORA-00001: chave duplicada");
    EXPECT_EQ(dialogs.last().icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs.last().buttons, QMessageBox::Ok);
}

TEST(DialogService, MessageBoxesHavePortugueseButtons)
{
    DialogRequest r;
    r.text = QStringLiteral("Deseja gravar os dados alterados ?");
    r.icon = QMessageBox::Question;
    r.buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Ok;
    r.defaultButton = QMessageBox::No;
    // Builds the box without showing it; the captions are compared with '&' removed because it
    // marks the mnemonic.
    const auto box = QtDialogService::messageBox(r, nullptr);
    const auto caption = [&](MsgButton b) {
        return box->button(b)->text().remove(QLatin1Char('&'));
    };
    EXPECT_EQ(caption(QMessageBox::Yes), QStringLiteral("Sim"));
    EXPECT_EQ(caption(QMessageBox::No), QStringLiteral("Não"));
    EXPECT_EQ(caption(QMessageBox::Cancel), QStringLiteral("Cancelar"));
    EXPECT_EQ(caption(QMessageBox::Ok), QStringLiteral("OK"));
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
    EXPECT_EQ(box->text(), r.text);
    // Alt+S and Alt+N answer Sim and Não.
    EXPECT_EQ(box->button(QMessageBox::Yes)->shortcut(), QKeySequence(Qt::ALT | Qt::Key_S));
    EXPECT_EQ(box->button(QMessageBox::No)->shortcut(), QKeySequence(Qt::ALT | Qt::Key_N));
}

TEST(MenuItem, ShowsTheReturnKeyAsEnterAndAnswersBoth)
{
    QWidget screen;
    QMenu menu(&screen);
    MenuItem* item = addMenuItem(&menu, QStringLiteral("Altera1"), QStringLiteral("&Altera"),
                                 QKeySequence(Qt::ALT | Qt::Key_Return), nullptr, &screen);
    // An Alt+Return shortcut also gets the keypad Enter, listed first, so the menu shows
    // "Alt+Enter".
    EXPECT_EQ(item->shortcut().toString(QKeySequence::NativeText), QStringLiteral("Alt+Enter"));
    EXPECT_EQ(item->shortcuts(), (QList<QKeySequence>{QKeySequence(Qt::ALT | Qt::Key_Enter),
                                                      QKeySequence(Qt::ALT | Qt::Key_Return)}));
    // Other keys keep their one shortcut.
    MenuItem* other = addMenuItem(&menu, QStringLiteral("Exclui1"), QStringLiteral("&Exclui"),
                                  QKeySequence(Qt::CTRL | Qt::Key_Delete), nullptr, &screen);
    EXPECT_EQ(other->shortcuts(), QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Delete)});

    int clicks = 0;
    item->OnClick = [&](QObject*) { ++clicks; };
    screen.show();
    screen.activateWindow();
    // The shortcuts fire only in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    QTest::keyClick(&screen, Qt::Key_Return, Qt::AltModifier);
    // The keypad Enter arrives with KeypadModifier; both keys reach OnClick, giving 2.
    QTest::keyClick(&screen, Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier);
    EXPECT_EQ(clicks, 2);
}

TEST(CommandButton, HandlerCanBeSavedAndWrapped)
{
    CommandButton b("B_Novo", "&Novo", "Cria um novo registro");
    QStringList log;
    b.OnClick = [&](QObject* s) { log << "own:" + s->objectName(); };
    ClickHandler saved = b.OnClick;
    // The earlier handler is copied into the lambda, so setting OnClick doesn't make the wrapper
    // call itself; the sender is the button.
    b.OnClick = [&, saved](QObject* s) {
        log << "before";
        saved(s);
    };
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_EQ(log, (QStringList{"before", "own:B_Novo"}));
    // Default size and tooltip from the constructor.
    EXPECT_EQ(b.size(), QSize(65, 26));
    EXPECT_EQ(b.toolTip(), "Cria um novo registro");
}

TEST(CommandButton, UserClickShowsErrorsButClickPropagatesThem)
{
    ScriptedDialogs dialogs;
    CommandButton b("B_Grava", "&Grava", "");
    b.OnClick = [](QObject*) { throw std::runtime_error("falhou"); };
    // Click() passes the exception on, while a mouse click catches it and shows its text through
    // the dialog service.
    EXPECT_THROW(b.Click(), std::runtime_error);
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_EQ(dialogs.texts(), QStringList{"falhou"});
}

TEST(MenuItem, ClicksItsButtonOnlyWhileEnabled)
{
    QWidget window;
    auto* b = new CommandButton("B_Novo", "&Novo", "", &window);
    int clicks = 0;
    b->OnClick = [&](QObject*) { ++clicks; };
    QMenu menu(&window);
    MenuItem* item = addMenuItem(&menu, "Novo1", "&Novo", QKeySequence(Qt::Key_Insert), b, &window);
    EXPECT_EQ(item->objectName(), "Novo1");
    // The item clicks its button, and does nothing while it is disabled.
    item->trigger();
    EXPECT_EQ(clicks, 1);
    item->setEnabled(false);
    item->trigger();
    EXPECT_EQ(clicks, 1);
}

TEST(ScriptedModal, StepsDriveEachShowingWithoutANestedLoop)
{
    ScriptedModal modal;
    modal.then([](QDialog& d) { d.done(7); }).then([](QDialog&) { /* leaves it open */ });
    QDialog a;
    a.setObjectName("A");
    // The first step's done(7) is returned and the dialog hidden, all without a nested event loop.
    EXPECT_EQ(ShowModal(a), 7);
    EXPECT_FALSE(a.isVisible());
    QDialog b;
    // A step that leaves the dialog open gives Rejected and is counted in leftOpen; a showing with
    // no step left also gives Rejected and is counted in unscripted.
    EXPECT_EQ(ShowModal(b), QDialog::Rejected);
    EXPECT_EQ(modal.leftOpen(), 1);
    QDialog c;
    EXPECT_EQ(ShowModal(c), QDialog::Rejected);
    EXPECT_EQ(modal.unscripted(), 1);
    // Names are recorded in the order the dialogs were shown.
    EXPECT_EQ(modal.shownNames().first(), "A");
}

// A modal window that no seam answers would wait for a user forever; the test harness fails the
// running test instead, naming the window, and closes it so the run goes on.
TEST(ModalGuard, AModalWindowOutsideTheSeamsFailsTheTestInsteadOfHanging)
{
    // The gtest-spi macro passes only if the block records exactly one nonfatal failure whose
    // message contains the window's text.
    EXPECT_NONFATAL_FAILURE(
        {
            QMessageBox box(QMessageBox::Warning, "x", "Mensagem sem resposta");
            box.exec();
        },
        "Mensagem sem resposta");
}
