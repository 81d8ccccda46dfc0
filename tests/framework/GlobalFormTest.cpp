// The base screen's look and Enter rule, and the OK/Cancel dialog's results.
#include "db/ClientDataSet.h"
#include "db/DbError.h"
#include "framework/CF_Global_Form7.h"
#include "framework/ModalRunner.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace velta;

namespace {

// Shows a form holding a line edit, a memo, a second line edit and a grid, in that order, in the
// form's client area. The window is shown and must become active before the test goes on, so focus
// moves and key clicks act as they do for a user.
struct EnterScreen {
    TCF_Global_Form7 form;
    QLineEdit* first = new QLineEdit;
    QPlainTextEdit* memo = new QPlainTextEdit;
    QLineEdit* last = new QLineEdit;
    QTableView* grid = new QTableView;
    // Two rows and three columns, so Enter in the grid can be seen wrapping from the last column
    // to the first.
    QStandardItemModel model{2, 3};
    EnterScreen()
    {
        auto* l = new QVBoxLayout(form.clientArea());
        for (QWidget* w : {static_cast<QWidget*>(first), static_cast<QWidget*>(memo),
                           static_cast<QWidget*>(last), static_cast<QWidget*>(grid)})
            l->addWidget(w);
        grid->setModel(&model);
        form.show();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }
};

TEST(GlobalForm, ToolbarLookAndFixedSize)
{
    TCF_Global_Form7 form;
    EXPECT_EQ(form.windowTitle(), "<Inserir um Título>");
    EXPECT_EQ(form.Panel_ToolBar->height(), 37);
    EXPECT_EQ(form.Panel_ToolBar->palette().color(QPalette::Window), QColor(157, 157, 255));
    EXPECT_EQ(form.ToolBar1->palette().color(QPalette::Window), QColor(Qt::white));
    form.show();
    // The size is checked after show; equal minimum and maximum sizes mean the user cannot resize
    // the screen.
    EXPECT_EQ(form.size(), QSize(486, 256));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_EQ(form.ToolBar1->height(), 30);
    EXPECT_EQ(form.Panel_TopToolBar->height(), 2);
    EXPECT_EQ(form.Bevel_Panel->height(), 3);
    // The bevel's bottom at 36 places it on the last pixel row of the 37-pixel toolbar panel.
    EXPECT_EQ(form.Bevel_Panel->geometry().bottom(), 36);
}

TEST(GlobalForm, EnterMovesTheFocusAndIsConsumedEverywhereButPlainGrids)
{
    EnterScreen s;
    s.first->setFocus();
    QTest::keyClick(s.first, Qt::Key_Return);
    EXPECT_TRUE(s.memo->hasFocus());
    // Enter in the memo is expected to move the focus on instead of adding a line.
    QTest::keyClick(s.memo, Qt::Key_Return);
    EXPECT_TRUE(s.last->hasFocus());
    EXPECT_TRUE(s.memo->toPlainText().isEmpty()); // Enter never reached the memo

    // Key preview off: the memo receives Enter as a character.
    s.memo->setFocus();
    // With key preview off, the form no longer handles Enter before the focused widget.
    s.form.setKeyPreview(false);
    QTest::keyClick(s.memo, Qt::Key_Return);
    EXPECT_TRUE(s.memo->hasFocus());
    EXPECT_EQ(s.memo->toPlainText(), "\n");
    // Key preview is switched back on so the shared screen ends in its default state.
    s.form.setKeyPreview(true);
}

TEST(GlobalForm, EnterInAPlainGridCyclesTheColumnAndReachesTheGrid)
{
    EnterScreen s;
    // Marking the grid as plain is what makes Enter stay inside it.
    markPlainGrid(s.grid);
    int activated = 0;
    QObject::connect(s.grid, &QAbstractItemView::activated, [&] { ++activated; });
    s.grid->setFocus();
    // Starting from the last column (row 1, column 2), Enter wraps to column 0 of the same row and
    // then goes to column 1.
    s.grid->setCurrentIndex(s.model.index(1, 2));
    QTest::keyClick(s.grid, Qt::Key_Return);
    EXPECT_EQ(s.grid->currentIndex(), s.model.index(1, 0));
    QTest::keyClick(s.grid, Qt::Key_Return);
    EXPECT_EQ(s.grid->currentIndex(), s.model.index(1, 1));
    EXPECT_TRUE(s.grid->hasFocus());
    // activated fires on each Enter, so the key also reaches the grid.
    EXPECT_EQ(activated, 2);

    // An unmarked grid is an advanced grid: Enter moves the focus on.
    markPlainGrid(s.grid, false);
    // Focus goes to the first edit and then to the last, so the next Enter starts from the edit
    // just before the grid.
    s.first->setFocus();
    s.last->setFocus();
    QTest::keyClick(s.last, Qt::Key_Return);
    EXPECT_TRUE(s.grid->hasFocus());
    QTest::keyClick(s.grid, Qt::Key_Return);
    // In an unmarked grid, Enter moves the focus out of the grid.
    EXPECT_FALSE(s.grid->hasFocus());
}

TEST(DialogForm, ResultsOfItsButtonsAndOfClosing)
{
    ScriptedModal modal;
    TCF_Dialog_Form7 dlg;
    EXPECT_EQ(dlg.windowTitle(), "CF_Dialog_Form7");
    // Each queued step runs on the next modal dialog shown, in order: OK on the first run, Cancel
    // on the second, and the window's close on the third.
    modal
        .then([&](QDialog&) {
            EXPECT_EQ(dlg.B_OK->geometry().left(), 5);
            EXPECT_EQ(dlg.B_Cancela->geometry().left(), 70);
            QTest::mouseClick(dlg.B_OK, Qt::LeftButton);
        })
        .then([&](QDialog&) { QTest::mouseClick(dlg.B_Cancela, Qt::LeftButton); })
        .then([&](QDialog& d) { d.close(); });
    EXPECT_EQ(ShowModal(dlg), TCF_Dialog_Form7::ResultOK);
    EXPECT_EQ(ShowModal(dlg), TCF_Dialog_Form7::ResultCancel);
    // Closing the window without a button gives the same result as Cancel.
    EXPECT_EQ(ShowModal(dlg), TCF_Dialog_Form7::ResultCancel);
    // Every queued step was used and no dialog was left open.
    EXPECT_EQ(modal.leftOpen(), 0);
}

TEST(GlobalForm, CloseHandlerCanKeepTheScreenOpen)
{
    TCF_Global_Form7 form;
    // CloseAction::None keeps the screen open: Close returns false and the form stays visible.
    CloseAction answer = CloseAction::None;
    form.OnClose = [&](QObject*, CloseAction& a) { a = answer; };
    form.show();
    EXPECT_FALSE(form.Close());
    EXPECT_TRUE(form.isVisible());
    // With Hide, Close returns true and the form is hidden.
    answer = CloseAction::Hide;
    EXPECT_TRUE(form.Close());
    EXPECT_FALSE(form.isVisible());
}

} // namespace

TEST(GlobalForm, UpdateFlagsAndKeyFields)
{
    using db::ProviderFlag;
    // The full set that SetKeyFields is expected to give key fields.
    const db::ProviderFlags all = ProviderFlag::InUpdate | ProviderFlag::InWhere | ProviderFlag::InKey;
    db::ClientDataSet ds;
    // Every field starts with InUpdate and InWhere and is required, so any later difference comes
    // from the calls under test.
    for (const char* name : {"ID", "CODIGO", "NOME", "TIPO"}) {
        db::Field& f = ds.AddField(QString::fromLatin1(name), db::FieldType::String);
        f.setProviderFlags(ProviderFlag::InUpdate | ProviderFlag::InWhere);
        f.setRequired(true);
    }

    TCF_Global_Form7::SetFieldUpdateFlags(ds, {}, {}); // an empty list changes nothing
    for (int i = 0; i < ds.FieldCount(); ++i) {
        EXPECT_EQ(ds.FieldAt(i).ProviderFlags(), ProviderFlag::InUpdate | ProviderFlag::InWhere);
        EXPECT_TRUE(ds.FieldAt(i).Required());
    }
    // A missing name fails there; the names before it keep their new flags.
    EXPECT_THROW(TCF_Global_Form7::SetFieldUpdateFlags(ds, {"TIPO", "NADA", "NOME"}, {}),
                 db::DbError);
    // With an empty second list, the named field loses all provider flags and its Required
    // setting.
    EXPECT_EQ(ds.FieldByName("TIPO").ProviderFlags(), db::ProviderFlags());
    EXPECT_FALSE(ds.FieldByName("TIPO").Required());
    EXPECT_TRUE(ds.FieldByName("NOME").Required());

    // Key fields by exact name; every other field loses in where only; unknown names ignored.
    TCF_Global_Form7::SetKeyFields(ds, {"ID", "CODIGO", "nome", "NADA"});
    EXPECT_EQ(ds.FieldByName("ID").ProviderFlags(), all);
    EXPECT_EQ(ds.FieldByName("CODIGO").ProviderFlags(), all);
    // "nome" does not match NOME exactly, so NOME is treated as a non-key field; it loses InWhere
    // and keeps InUpdate.
    EXPECT_EQ(ds.FieldByName("NOME").ProviderFlags(), db::ProviderFlags(ProviderFlag::InUpdate));
    // TIPO already had no flags from the earlier call and gains none here.
    EXPECT_EQ(ds.FieldByName("TIPO").ProviderFlags(), db::ProviderFlags());
}
