// A list screen and its detail screen built on the framework, driven on every backend:
// command states, insert / edit / save / save-and-new, the save question, deletion and the
// update-error dialog for rows the database refuses.
#include "TestScreens.h"

#include "db/Query.h"
#include "framework/DialogService.h"
#include "framework/ModalRunner.h"
#include "framework/ReconcileErrorForm.h"
#include "support/TestEnv.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace velta;
using namespace velta::test;

namespace {

// Each test runs once for each backend name from velta::test::backends(); the parameter picks the
// TestDatabase backend.
class ListScreen : public ::testing::TestWithParam<QString> {
protected:
    // Each test gets its own TestDatabase, so a row deleted or changed in one test is not seen by
    // the others.
    void SetUp() override { database = std::make_unique<TestDatabase>(GetParam()); }
    void TearDown() override
    {
        // The screen is destroyed before the database, because it was built on the raw connection
        // pointer that the database owns.
        screen.reset();
        database.reset();
    }
    // open replaces any earlier screen, since assigning the unique_ptr destroys the old one.
    // Showing the screen runs the permission query and opens the list, as the failing-query test
    // shows.
    TF_Teste& open(ScreenPermissions p = {})
    {
        screen = std::make_unique<TF_Teste>(database->conn.get(), p);
        screen->show();
        return *screen;
    }
    // Types into a data-aware edit of the detail screen.
    static void type(QLineEdit* edit, const QString& text)
    {
        // Focus first, so the key clicks go to this edit; select all, so the typed text replaces
        // the value instead of being added to it.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    QStringList names()
    {
        // Reads NOME for each record by index through valueAt, in the dataset's order.
        QStringList out;
        db::ClientDataSet& ds = *screen->Main_CDS;
        for (int r = 0; r < ds.RecordCount(); ++r)
            out << ds.valueAt(r, ds.FieldByName("NOME").Index()).toString();
        return out;
    }

    std::unique_ptr<TestDatabase> database;
    std::unique_ptr<TF_Teste> screen;
    // Scripted dialogs answer message boxes with queued answers and record their texts; the
    // scripted modal runs queued steps on each modal dialog.
    ScriptedDialogs dialogs;
    ScriptedModal modal;
};

// Each case gives the three permission values, whether the list is emptied first, and the expected
// enabled state of the new, edit, delete and print commands.
struct ButtonCase {
    const char* name;
    QVariant noInsert, noUpdate, noDelete;
    bool empty;
    bool novo, altera, exclui, print;
};

TEST_P(ListScreen, CommandStatesFromRowCountAndPermissions)
{
    // Only a value of 1 is expected to deny. The value 0, the value 2, a null variant and an Int
    // variant built without a value all allow. The no-update flag changes none of the commands,
    // and an empty list disables edit, delete and print whatever the permissions.
    const ButtonCase cases[] = {
        {"all allowed", 0, 0, 0, false, true, true, true, true},
        {"null and 2 allow", QVariant(), 2, QVariant(QMetaType(QMetaType::Int)), false, true, true, true, true},
        {"no insert", 1, 0, 0, false, false, true, true, true},
        {"no delete", 0, 0, 1, false, true, true, false, true},
        {"no update changes nothing", 0, 1, 0, false, true, true, true, true},
        {"empty list", 0, 0, 0, true, true, false, false, false},
        {"empty list, no insert", 1, 0, 1, true, false, false, false, false},
    };
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.empty) {
            // Child rows are deleted first, because TESTE_FILHO rows reference rows of TESTE_FW.
            database->conn->Execute("DELETE FROM TESTE_FILHO");
            database->conn->Execute("DELETE FROM TESTE_FW");
        }
        // A new screen for each case, so each case's permissions are read on a fresh show.
        TF_Teste& s = open({c.noInsert, c.noUpdate, c.noDelete});
        EXPECT_EQ(s.B_Novo->isEnabled(), c.novo);
        EXPECT_EQ(s.B_Altera->isEnabled(), c.altera);
        EXPECT_EQ(s.B_Exclui->isEnabled(), c.exclui);
        EXPECT_EQ(s.B_Print->isEnabled(), c.print);
        EXPECT_EQ(s.Novo1->isEnabled(), c.novo);
        EXPECT_EQ(s.Altera1->isEnabled(), c.altera);
        EXPECT_EQ(s.Exclui1->isEnabled(), c.exclui);
        EXPECT_EQ(s.Imprime1->isEnabled(), c.print);
        EXPECT_FALSE(s.Localizar->isVisible());
        EXPECT_FALSE(s.LimparFiltro->isVisible());
    }
    // Changing permissions or emptying the list never opens a modal dialog.
    EXPECT_EQ(modal.shown(), 0);
}

TEST_P(ListScreen, HiddenButtonKeepsItsStateAndFailingPermissionQueryLeavesTheListClosed)
{
    // The screen is built without showing it, so the buttons are hidden and enabled before the
    // first show runs its command-state update.
    screen = std::make_unique<TF_Teste>(database->conn.get());
    screen->B_Localiza->hide();
    screen->B_Print->hide();
    screen->B_Print->setEnabled(true);
    database->conn->Execute("DELETE FROM TESTE_FILHO");
    database->conn->Execute("DELETE FROM TESTE_FW");
    screen->show();
    EXPECT_TRUE(screen->B_Print->isEnabled()); // not visible: untouched, and its item copies it
    EXPECT_TRUE(screen->Imprime1->isEnabled());
    // B_Altera is visible, so the empty list disables it.
    EXPECT_FALSE(screen->B_Altera->isEnabled());

    TF_Teste failing(database->conn.get());
    // The permission query throws; the error text must reach the user as a dialog, and the list
    // must stay closed.
    failing.PermissionQuery = [](db::Connection&) -> ScreenPermissions {
        throw db::DbError("função pkg_velta.get_NO_INSERT não existe");
    };
    // Drops any dialog recorded earlier, so only the failing screen's message is compared.
    dialogs.clear();
    failing.show();
    EXPECT_EQ(dialogs.texts(), QStringList{"função pkg_velta.get_NO_INSERT não existe"});
    EXPECT_FALSE(failing.Main_CDS->Active());
}

TEST_P(ListScreen, InsertShowsTheDetailAndSavePostsAndApplies)
{
    TF_Teste& s = open();
    // nextId is read before the click, so id is the key that the new row is expected to take.
    const double id = TF_Teste::nextId;
    modal.then([&](QDialog& d) {
        auto& detail = static_cast<TF_TesteDetalhe&>(d);
        EXPECT_EQ(s.Main_CDS->State(), db::DataSetState::Insert);
        EXPECT_EQ(detail.DBTextID_TESTE->text().toDouble(), id);
        type(detail.DBEditNOME, "delta");
        // B_Grava posts, applies and closes the detail screen, which ends this modal step.
        QTest::mouseClick(detail.B_Grava, Qt::LeftButton);
    });
    QTest::mouseClick(s.B_Novo, Qt::LeftButton);
    EXPECT_EQ(modal.leftOpen(), 0);
    EXPECT_EQ(s.log, QStringList{"novo"}); // the button's own handler ran first
    EXPECT_EQ(s.detail()->log, (QStringList{"show", "grava"}));
    // "delta" was typed and "DELTA" is stored, so the detail edit writes in upper case.
    EXPECT_EQ(database->valueOf(id, "NOME").toString(), "DELTA");
    EXPECT_EQ(s.Main_CDS->State(), db::DataSetState::Browse);
    EXPECT_EQ(s.Main_CDS->ChangeCount(), 0);
    EXPECT_TRUE(dialogs.requests().isEmpty());
}

TEST_P(ListScreen, SaveAndNewSavesStartsAnotherRowAndRerunsTheShowHandler)
{
    TF_Teste& s = open();
    const double first = TF_Teste::nextId;
    modal.then([&](QDialog& d) {
        auto& detail = static_cast<TF_TesteDetalhe&>(d);
        type(detail.DBEditNOME, "um");
        // Save-and-new from the detail screen saves the row, keeps the screen open, starts the
        // next row with the next id and runs the show handler again.
        QTest::mouseClick(detail.B_Novo, Qt::LeftButton);
        EXPECT_TRUE(detail.isVisible());
        EXPECT_EQ(s.Main_CDS->State(), db::DataSetState::Insert);
        EXPECT_EQ(detail.DBTextID_TESTE->text().toDouble(), first + 1);
        EXPECT_EQ(detail.log, (QStringList{"show", "show"}));
        // With no changes, "Novo" starts the next row at once (nothing to save).
        type(detail.DBEditNOME, "dois");
        detail.Novo1->trigger(); // Ins on the detail screen clicks B_Novo
        type(detail.DBEditNOME, "tres");
        QTest::mouseClick(detail.B_Grava, Qt::LeftButton);
    });
    QTest::mouseClick(s.B_Novo, Qt::LeftButton);
    EXPECT_EQ(database->valueOf(first, "NOME").toString(), "UM");
    EXPECT_EQ(database->valueOf(first + 1, "NOME").toString(), "DOIS");
    EXPECT_EQ(database->valueOf(first + 2, "NOME").toString(), "TRES");
    // The fixture's three rows plus the three saved here.
    EXPECT_EQ(database->rowCount(), 6);
}

TEST_P(ListScreen, SaveQuestionOnCloseAndReuseOfTheDetailScreen)
{
    TF_Teste& s = open();
    ASSERT_TRUE(s.Main_CDS->Locate("ID_TESTE", 1.0));
    // The answers are used in order: Cancel for the first save question and No for the second.
    dialogs.answer(QMessageBox::Cancel).answer(QMessageBox::No);
    modal.then([&](QDialog& d) {
        auto& detail = static_cast<TF_TesteDetalhe&>(d);
        type(detail.DBEditNOME, "xis");
        QTest::mouseClick(detail.B_Sair, Qt::LeftButton); // Cancel: stays open, keeps the edit
        EXPECT_TRUE(detail.isVisible());
        EXPECT_EQ(s.Main_CDS->State(), db::DataSetState::Edit);
        EXPECT_EQ(detail.DBEditNOME->text(), "XIS");
        QTest::mouseClick(detail.B_Sair, Qt::LeftButton); // No: drops the edit, closes
        EXPECT_FALSE(detail.isVisible());
    });
    QTest::mouseClick(s.B_Altera, Qt::LeftButton);
    EXPECT_EQ(dialogs.texts(), (QStringList{"Deseja gravar os dados alterados ?",
                                            "Deseja gravar os dados alterados ?"}));
    EXPECT_EQ(dialogs.last().buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // After No, the dataset shows the row as it was read.
    EXPECT_EQ(s.Main_CDS->FieldByName("NOME").AsString(), "ALFA");
    // Kept so the next edit can check that the same detail screen is reused, not built again.
    TCF_Global_Form7* firstDetail = s.detail();

    // Yes to the save question raised by the close box saves the typed value.
    dialogs.answer(QMessageBox::Yes);
    modal.then([&](QDialog& d) {
        auto& detail = static_cast<TF_TesteDetalhe&>(d);
        EXPECT_EQ(detail.focusWidget(), detail.DBEditNOME); // FirstTabField
        type(detail.DBEditNOME, "omega");
        detail.close(); // the window's close box
    });
    s.Altera1->trigger(); // Alt+Enter
    EXPECT_EQ(s.detail(), firstDetail);
    EXPECT_EQ(database->valueOf(1, "NOME").toString(), "OMEGA");
    EXPECT_EQ(s.Main_CDS->State(), db::DataSetState::Browse);

    // Grava without changes only runs the screen's own handler and closes.
    s.detail()->log.clear();
    modal.then([&](QDialog& d) {
        QTest::mouseClick(static_cast<TF_TesteDetalhe&>(d).B_Grava, Qt::LeftButton);
    });
    s.B_Altera->Click();
    EXPECT_EQ(s.detail()->log, (QStringList{"show", "grava"}));
    // Still three questions in all: saving without changes asked nothing.
    EXPECT_EQ(dialogs.texts().size(), 3);
    EXPECT_EQ(modal.leftOpen(), 0);
}

TEST_P(ListScreen, DeleteAsksAndAlwaysRunsTheButtonsOwnHandler)
{
    TF_Teste& s = open();
    ASSERT_TRUE(s.Main_CDS->Locate("ID_TESTE", 2.0));
    // No refuses the deletion, but the button's own handler still runs and the list keeps its
    // three rows.
    dialogs.answer(QMessageBox::No);
    QTest::mouseClick(s.B_Exclui, Qt::LeftButton);
    EXPECT_EQ(dialogs.texts(), QStringList{"Deseja excluir registro?"});
    EXPECT_EQ(dialogs.last().buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(s.log, QStringList{"exclui"});
    EXPECT_EQ(s.Main_CDS->RecordCount(), 3);

    dialogs.answer(QMessageBox::Yes);
    s.Exclui1->trigger(); // Ctrl+Del
    EXPECT_EQ(s.log, (QStringList{"exclui", "exclui"}));
    // Yes deleted BETA (ID 2); only ALFA and GAMA are left in the list and the row is gone from
    // the database.
    EXPECT_EQ(names(), (QStringList{"ALFA", "GAMA"}));
    EXPECT_FALSE(database->valueOf(2, "NOME").isValid());
    // No transaction is left open after the delete is applied.
    EXPECT_FALSE(database->conn->InTransaction());

    // Deleting the last row disables the row commands.
    database->conn->Execute("DELETE FROM TESTE_FILHO");
    ASSERT_TRUE(s.Main_CDS->Locate("ID_TESTE", 1.0));
    // One Yes for each click: the first deletes ALFA, and the second deletes GAMA, the row the
    // cursor is on next.
    dialogs.answer(QMessageBox::Yes).answer(QMessageBox::Yes);
    s.B_Exclui->Click();
    s.B_Exclui->Click();
    EXPECT_EQ(s.Main_CDS->RecordCount(), 0);
    EXPECT_FALSE(s.B_Altera->isEnabled());
    EXPECT_FALSE(s.B_Exclui->isEnabled());
    EXPECT_FALSE(s.Imprime1->isEnabled());
    EXPECT_EQ(database->rowCount(), 0);

    // Inserting into the empty list enables them again after the post.
    modal.then([&](QDialog& d) {
        auto& detail = static_cast<TF_TesteDetalhe&>(d);
        type(detail.DBEditNOME, "novo");
        QTest::mouseClick(detail.B_Grava, Qt::LeftButton);
    });
    // Inserting into the empty list must enable the row commands again once the post has gone
    // through.
    QTest::mouseClick(s.B_Novo, Qt::LeftButton);
    EXPECT_EQ(database->rowCount(), 1);
    EXPECT_TRUE(s.B_Altera->isEnabled());
    EXPECT_TRUE(s.B_Exclui->isEnabled());
    EXPECT_TRUE(s.Imprime1->isEnabled());
}

TEST_P(ListScreen, RefusedDeleteGoesToTheDialogAndAbortRollsBack)
{
    TF_Teste& s = open();
    ASSERT_TRUE(s.Main_CDS->Locate("ID_TESTE", 3.0)); // referenced by TESTE_FILHO
    dialogs.answer(QMessageBox::Yes);
    modal.then([&](QDialog& d) {
        auto& f = static_cast<TReconcileErrorForm&>(d);
        // The refused deletion opens the update-error dialog, labelled as a deletion under the
        // dataset's name.
        EXPECT_EQ(f.UpdateType->text(), "Exclusão");
        EXPECT_EQ(f.windowTitle(), "Erro na Atualização - Main_CDS");
        EXPECT_FALSE(f.ChangedOnly->isEnabled());
        EXPECT_EQ(f.UpdateData->horizontalHeaderItem(1)->text(), "Valor Original");
        QTest::mouseClick(f.CancelBtn, Qt::LeftButton); // abort
    });
    QTest::mouseClick(s.B_Exclui, Qt::LeftButton);
    // Only the error dialog was shown; no detail screen opens for a deletion.
    EXPECT_EQ(modal.shown(), 1);
    EXPECT_EQ(dialogs.texts(), QStringList{"Deseja excluir registro?"}); // abort is silent
    EXPECT_EQ(database->valueOf(3, "NOME").toString(), "GAMA");
    EXPECT_EQ(names(), (QStringList{"ALFA", "BETA", "GAMA"}));
    EXPECT_EQ(s.Main_CDS->ChangeCount(), 0);
    // The row is still stored, the list is unchanged, no change is pending and no transaction is
    // left open.
    EXPECT_FALSE(database->conn->InTransaction());
    EXPECT_EQ(s.log, QStringList{}); // the failure stopped the wrapper before the handler
}

// A second user changes row 1 while this screen edits it; the update is refused and the
// dialog's action decides what happens.
struct ConflictCase {
    // The action chosen in the error dialog.
    ReconcileAction action;
    const char* typed;         // correction typed in the dialog (correct only)
    const char* datasetName;   // NOME in the dataset afterwards
    const char* databaseName;  // NOME in the database afterwards
    // The change count expected on the dataset after the action.
    int changesLeft;
};

TEST_P(ListScreen, ConflictingUpdateReachesTheDialogAndEachActionDoesWhatItSays)
{
    // Skip and Abort keep the local MEU pending, with one change and OUTRO stored. Cancel drops it
    // back to ALFA. Refresh reads OUTRO. Merge writes MEU over OUTRO.
    const ConflictCase cases[] = {
        {ReconcileAction::Skip, "", "MEU", "OUTRO", 1},
        {ReconcileAction::Cancel, "", "ALFA", "OUTRO", 0},
        {ReconcileAction::Refresh, "", "OUTRO", "OUTRO", 0},
        {ReconcileAction::Merge, "", "MEU", "MEU", 0},
        {ReconcileAction::Abort, "", "MEU", "OUTRO", 1},
    };
    for (const ConflictCase& c : cases) {
        SCOPED_TRACE(actionCaption(c.action).toStdString());
        // Row 1 is set back to ALFA, because an earlier case may have left MEU or OUTRO there.
        database->conn->Execute("UPDATE TESTE_FW SET NOME = 'ALFA' WHERE ID_TESTE = 1");
        TF_Teste& s = open();
        // WhereAll checks the update against every field as read, so the other connection's change
        // to NOME makes the update refused.
        s.Main_DSP->setUpdateMode(db::UpdateMode::WhereAll);
        ASSERT_TRUE(s.Main_CDS->Locate("ID_TESTE", 1.0));
        // A second connection plays the other user; its update is made after this screen has read
        // ALFA.
        auto other = database->connect();
        other->Execute("UPDATE TESTE_FW SET NOME = 'OUTRO' WHERE ID_TESTE = 1");

        modal.then([&](QDialog& d) {
            auto& detail = static_cast<TF_TesteDetalhe&>(d);
            type(detail.DBEditNOME, "meu");
            QTest::mouseClick(detail.B_Grava, Qt::LeftButton);
        });
        modal.then([&](QDialog& d) {
            auto& f = static_cast<TReconcileErrorForm&>(d);
            EXPECT_EQ(f.UpdateType->text(), "Alteração");
            QStringList headings;
            for (int col = 0; col < f.UpdateData->columnCount(); ++col)
                headings << f.UpdateData->horizontalHeaderItem(col)->text();
            EXPECT_EQ(headings, (QStringList{"Nome do Campo", "Alteração do Valor",
                                             "Valor Conflitante", "Valor Original"}));
            // Only the conflicting field is listed at first.
            ASSERT_EQ(f.UpdateData->rowCount(), 1);
            EXPECT_EQ(f.UpdateData->item(0, 0)->text(), "Descrição");
            EXPECT_EQ(f.UpdateData->item(0, 1)->text(), "MEU");
            EXPECT_EQ(f.UpdateData->item(0, 2)->text(), "OUTRO");
            EXPECT_EQ(f.UpdateData->item(0, 3)->text(), "ALFA");
            if (c.action == ReconcileAction::Abort) {
                // Abort closes the dialog with Cancel instead of choosing an action.
                QTest::mouseClick(f.CancelBtn, Qt::LeftButton);
                return;
            }
            f.selectAction(c.action);
            if (*c.typed)
                f.UpdateData->item(0, 1)->setText(c.typed);
            QTest::mouseClick(f.OKBtn, Qt::LeftButton);
        });
        // The shown count adds up across cases, so only the dialogs of this case are counted.
        const int before = modal.shown();
        s.B_Altera->Click();
        EXPECT_EQ(modal.shown() - before, 2);
        EXPECT_EQ(s.Main_CDS->FieldByName("NOME").AsString(), c.datasetName);
        EXPECT_EQ(database->valueOf(1, "NOME").toString(), c.databaseName);
        EXPECT_EQ(s.Main_CDS->ChangeCount(), c.changesLeft);
        EXPECT_FALSE(s.detail()->isVisible()); // refused rows do not keep the screen open
        // The screen is destroyed at the end of each case, so the next case opens a new one on a
        // freshly read row.
        screen.reset();
    }
    EXPECT_EQ(modal.leftOpen(), 0);
}

TEST_P(ListScreen, CorrectAppliesTheValueTypedInTheDialog)
{
    TF_Teste& s = open();
    ASSERT_TRUE(s.Main_CDS->Locate("ID_TESTE", 2.0));
    modal.then([&](QDialog& d) {
        auto& detail = static_cast<TF_TesteDetalhe&>(d);
        type(detail.DBEditNOME, "proibido"); // refused by the table's check
        QTest::mouseClick(detail.B_Grava, Qt::LeftButton);
    });
    modal.then([&](QDialog& d) {
        auto& f = static_cast<TReconcileErrorForm&>(d);
        EXPECT_EQ(f.conflictColumn(), -1); // the database holds the row as it was read
        // Three actions are offered when there is no conflicting value.
        EXPECT_EQ(f.offeredActions().size(), 3);
        f.selectAction(ReconcileAction::Correct);
        f.UpdateData->setCurrentCell(0, 1);
        QTableWidgetItem* nome = nullptr;
        for (int r = 0; r < f.UpdateData->rowCount(); ++r)
            if (f.UpdateData->item(r, 0)->text() == "Descrição")
                nome = f.UpdateData->item(r, 1);
        ASSERT_NE(nome, nullptr);
        // The dialog shows the value as the detail edit wrote it, in upper case.
        EXPECT_EQ(nome->text(), "PROIBIDO");
        nome->setText("PERMITIDO");
        QTest::mouseClick(f.OKBtn, Qt::LeftButton);
    });
    s.B_Altera->Click();
    // Two modal dialogs: the detail screen and then the error dialog.
    EXPECT_EQ(modal.shown(), 2);
    EXPECT_EQ(database->valueOf(2, "NOME").toString(), "PERMITIDO");
    EXPECT_EQ(s.Main_CDS->FieldByName("NOME").AsString(), "PERMITIDO");
    EXPECT_EQ(s.Main_CDS->ChangeCount(), 0);
}

TEST_P(ListScreen, PrintOpensTheGridPreviewOnLetterPaper)
{
    TF_Teste& s = open();
    s.Imprime1->trigger(); // Ctrl+P
    QPrintPreviewDialog* preview = s.PrintGrid->previewDialog();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_FALSE(preview->isModal());
    // The preview opens maximized and non-modal, so the test can inspect it and close it itself.
    EXPECT_TRUE(preview->windowState() & Qt::WindowMaximized);
    const GridPrintLink* link = s.PrintGrid->CurrentLink();
    EXPECT_EQ(link->layout.pageSize().id(), QPageSize::Letter);
    // 12.7 mm margins on every side of letter paper.
    EXPECT_EQ(link->layout.margins(QPageLayout::Millimeter), QMarginsF(12.7, 12.7, 12.7, 12.7));

    // Prints to a PDF file in the scratch folder, so no printer is needed.
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(scratchDir() + "/lista.pdf");
    EXPECT_EQ(link->paint(pdf), 1);
    // A full page of letter paper is expected to hold more than 30 rows.
    const int perPage = link->rowsPerPage(pdf);
    EXPECT_GT(perPage, 30);
    preview->close();
}

TEST(GridStyle, ListAndDetailGridsTakeTheSharedStyleSheet)
{
    TestDatabase database("sqlite");
    TF_Teste list(database.conn.get());
    TCF_DetailGrid7 detail;
    // A grid added to the detail screen's client area, on the list's data source, must pick up the
    // shared style when the screen is shown.
    auto* child = new QTableView(detail.clientArea());
    child->setModel(new data::DataSetModel(list.Main_DTS, &detail));
    // A grid the screen styles itself before it is shown keeps its styling.
    auto* own = new QTableView(detail.clientArea());
    own->setModel(new data::DataSetModel(list.Main_DTS, &detail));
    data::DataGridStyle mine;
    mine.Selection.background = QColor(Qt::red);
    // Red selection set before show; the check at the end shows the screen's styling does not
    // overwrite it.
    data::applyGridStyle(own, mine);
    list.show();
    detail.show();

    // The list grid and the child grid must both get the shared colours, palette and font.
    for (QTableView* grid : {list.cxGrid1, child}) {
        SCOPED_TRACE(grid == child ? "detail grid" : "list grid");
        const QAbstractItemModel* m = grid->model();
        ASSERT_GT(m->rowCount(), 1);
        EXPECT_EQ(m->data(m->index(0, 0), Qt::BackgroundRole).value<QColor>(), QColor(0xF1, 0xF0, 0xED));
        EXPECT_EQ(m->data(m->index(1, 0), Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
        EXPECT_EQ(m->headerData(0, Qt::Horizontal, Qt::BackgroundRole).value<QColor>(),
                  QColor(0xDE, 0xDE, 0xBC));
        EXPECT_EQ(grid->palette().color(QPalette::Active, QPalette::Highlight), QColor(0x0A, 0x24, 0x6A));
        EXPECT_EQ(grid->palette().color(QPalette::Active, QPalette::HighlightedText), QColor(Qt::white));
        // Verdana 8, or an installed family at 8 points where Verdana is missing.
        for (const QFont& f : {grid->font(), grid->horizontalHeader()->font()}) {
            EXPECT_EQ(f.pointSize(), 8);
            EXPECT_TRUE(QFontDatabase::hasFamily(f.family())) << f.family().toStdString();
        }
    }
    EXPECT_EQ(own->palette().color(QPalette::Active, QPalette::Highlight), QColor(Qt::red));
}

// One instantiation per backend name, and each test name carries the backend as its suffix.
INSTANTIATE_TEST_SUITE_P(Backends, ListScreen, ::testing::ValuesIn(velta::test::backends()),
                         [](const auto& info) { return info.param.toStdString(); });

} // namespace
