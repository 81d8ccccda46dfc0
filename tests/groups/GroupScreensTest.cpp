// The group list and detail screens over a real session on every backend: saving order,
// keys, capitals, the detail's "Novo", the child grids' shortcuts, the user search and
// deleting a group.
#include "db/Query.h"
#include "framework/DialogService.h"
#include "framework/ModalRunner.h"
#include "framework/ReconcileErrorForm.h"
#include "framework/data/DBGrid.h"
#include "framework/data/DataAware.h"
#include "groups/F_GrupoDocumento.h"
#include "groups/F_GrupoDocumentoDetalhe.h"
#include "session/Global_Library.h"
#include "session/Statements.h"
#include "support/DbErrors.h"
#include "support/DemoDbTest.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "lookup/F_PesquisaGlobal7.h"

using namespace velta;

namespace {

using test::kFolderRefusal;
using test::kGroupRefusal;

// The values of one field in every row of a dataset, in order.
QStringList column(db::ClientDataSet& ds, const QString& field)
{
    // Resolves the field's index once and then reads every row by its position, so an empty
    // dataset gives an empty list and the order is the dataset's own.
    QStringList values;
    const int f = ds.FieldByName(field).Index();
    for (int row = 0; row < ds.RecordCount(); ++row)
        values << ds.valueAt(row, f).toString();
    return values;
}

// Each test gets a fresh list screen over the demo session. INSTANTIATE_TEST_SUITE_P at the end
// runs every test once per backend.
class GroupScreens : public test::DemoDbTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the demo database and its session exist before the list
        // screen opens its dataset.
        DemoDbTest::SetUp();
        list_ = new TF_GrupoDocumento;
        // The global F_GrupoDocumento is pointed at this list before it is shown.
        F_GrupoDocumento = list_;
        list_->show();
        // An ASSERT in SetUp stops the test, so no test body runs against a list whose dataset
        // failed to open.
        ASSERT_TRUE(list_->Main_CDS->Active());
    }
    void TearDown() override
    {
        // The list is deleted before the shared search dialog is released and before the base
        // tear-down ends the session.
        delete list_;
        ReleaseSharedSearchDialog();
        DemoDbTest::TearDown();
    }

    // Casts whatever form the list's data control holds as its detail; the cast holds only for the
    // group detail screen.
    TF_GrupoDocumentoDetalhe* detail() const
    {
        return static_cast<TF_GrupoDocumentoDetalhe*>(list_->Main_DataControl->DetailForm());
    }
    // One value read on the administrator's connection (what the database holds now).
    QVariant scalar(const QString& sql, double group = 0)
    {
        // Binds :G only when the statement names it, so statements without the parameter (like the
        // count of unnamed users further down) open unbound. When no row comes back the result is
        // a null QVariant, which description() uses to show that a group is gone.
        db::Query q(admin(), sql);
        if (sql.contains(QLatin1String(":G")))
            q.bind(QStringLiteral("G"), group);
        q.Open();
        return q.next() ? q.value(0) : QVariant();
    }
    int folders(double group)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM VELTA.GRUPO_DOCUMENTO_PASTA "
                                     "WHERE ID_GRUPO_DOCUMENTO = :G"), group).toInt();
    }
    int users(double group)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM VELTA.GRUPO_DOCUMENTO_USUARIO "
                                     "WHERE ID_GRUPO_DOCUMENTO = :G"), group).toInt();
    }
    QVariant description(double group)
    {
        return scalar(QStringLiteral("SELECT DESCRICAO FROM VELTA.GRUPO_DOCUMENTO "
                                     "WHERE ID_GRUPO_DOCUMENTO = :G"), group);
    }
    // Locate moves the list's current row to the named group, so a following B_Altera or B_Exclui
    // acts on it. A miss only fails an EXPECT, and the id of whatever row is current comes back.
    double groupNamed(const QString& name)
    {
        EXPECT_TRUE(list_->Main_CDS->Locate(QStringLiteral("DESCRICAO"), name)) << name.toStdString();
        return list_->CurrentGroupId();
    }
    // Types into the description cell of the folder grid's current row.
    static void typeFolder(TF_GrupoDocumentoDetalhe& d, const QString& text)
    {
        // Writes through the grid's model, as a cell editor would, into the DESCRICAO column of
        // the current row.
        data::DataSetModel* m = d.cxGrid1->gridModel();
        const int row = m->currentRow();
        // ASSERT inside a void helper leaves only this helper, not the calling test.
        ASSERT_GE(row, 0);
        ASSERT_TRUE(m->setData(m->index(row, m->columnOf(QStringLiteral("DESCRICAO"))), text));
    }
    static void activate(QWidget* w, QWidget* focus)
    {
        // The window is made active first, because Qt gives a widget in an inactive window its
        // focus only once that window is activated; the Ctrl+Ins and Ctrl+Del key clicks are aimed
        // at the focused grid.
        QApplication::setActiveWindow(w);
        focus->setFocus();
    }

    // Owned by the fixture: created in SetUp, deleted in TearDown.
    TF_GrupoDocumento* list_ = nullptr;
};

TEST_P(GroupScreens, ListShowsEveryGroupWithItsColumnsAndCommands)
{
    EXPECT_EQ(list_->windowTitle(), QStringLiteral("Grupos de Documento"));
    EXPECT_EQ(list_->size(), QSize(692, 397));
    EXPECT_FALSE(list_->B_Localiza->isVisibleTo(list_));
    // The demo database holds two groups, FINANCEIRO and COMERCIAL.
    EXPECT_EQ(list_->Main_CDS->RecordCount(), 2);
    data::DataSetModel* m = list_->cxGrid1->gridModel();
    ASSERT_EQ(m->columnCount(), 2);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Código"));
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Descrição"));
    EXPECT_EQ(list_->cxGrid1->columnWidth(0), 151);
    EXPECT_EQ(list_->cxGrid1->columnWidth(1), 463);
    // The list's grid is read-only; groups are edited in the detail screen.
    EXPECT_FALSE(m->flags(m->index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(list_->B_Altera->isEnabled());
    EXPECT_TRUE(list_->B_Print->isEnabled());
    // Clicking a row makes it the dataset's current row.
    list_->cxGrid1->setCurrentIndex(m->index(1, 1));
    // The grid's rows count from 0 and RecNo from 1, so clicking model row 1 gives RecNo 2.
    EXPECT_EQ(list_->Main_CDS->RecNo(), 2);
    const QPageLayout& page = list_->PrintGridLink1->layout;
    EXPECT_EQ(page.pageSize().id(), QPageSize::Letter);
    EXPECT_DOUBLE_EQ(page.margins(QPageLayout::Millimeter).left(), 12.7);
    EXPECT_EQ(list_->PrintGrid->CurrentLink(), list_->PrintGridLink1);
}

TEST_P(GroupScreens, ANewGroupReachesTheDatabaseBeforeItsFirstFolderInCapitals)
{
    // Each scripted object lasts for the whole test. The handlers queued with modal.then run in
    // turn as modal dialogs open; dialogs records every message and returns the queued answers.
    ScriptedDialogs dialogs;
    ScriptedModal modal;
    double group = 0;
    QVariant groupWhenFolderApplied;
    // Runs while the detail opened by B_Novo is up; B_Novo->Click returns only after this handler
    // has closed it.
    modal.then([&](QDialog& dlg) {
        auto& d = static_cast<TF_GrupoDocumentoDetalhe&>(dlg);
        // The new group already has its id on the list's dataset, which is still in Insert state.
        group = list_->CurrentGroupId();
        EXPECT_EQ(list_->Main_CDS->State(), db::DataSetState::Insert);
        EXPECT_EQ(d.CDS_GrupoDocumentoPasta->RecordCount(), 0);
        EXPECT_EQ(d.PageControl1->currentWidget(), d.TabSheet1);
        d.DBEditDESCRICAO->setFocus();
        // Typed in lower case; the edit shows it in capitals.
        QTest::keyClicks(d.DBEditDESCRICAO, QStringLiteral("juridico"));
        EXPECT_EQ(d.DBEditDESCRICAO->text(), QStringLiteral("JURIDICO"));

        // Look at the database at the moment the folder row is applied.
        const db::DataSetEvent applyFolder = d.CDS_GrupoDocumentoPasta->AfterPost;
        d.CDS_GrupoDocumentoPasta->AfterPost = [&, applyFolder](db::ClientDataSet* ds) {
            groupWhenFolderApplied = description(group);
            applyFolder(ds);
        };
        // Adding a folder inserts a row that already carries the group's id and a positive folder
        // id of its own, and moves focus to the folder grid.
        d.b_adiciona->Click();
        EXPECT_EQ(d.CDS_GrupoDocumentoPasta->State(), db::DataSetState::Insert);
        EXPECT_EQ(d.CDS_GrupoDocumentoPasta->FieldByName(QStringLiteral("ID_GRUPO_DOCUMENTO")).AsFloat(), group);
        EXPECT_GT(d.CDS_GrupoDocumentoPasta->FieldByName(QStringLiteral("ID_GRUPO_DOCUMENTO_PASTA")).AsFloat(), 0);
        EXPECT_EQ(d.focusWidget(), d.cxGrid1);
        typeFolder(d, QStringLiteral("PROCESSOS"));
        // A second folder: the binding posts the first one, which saves the group first.
        d.b_adiciona->Click();
        EXPECT_EQ(folders(group), 1);
        typeFolder(d, QStringLiteral("PARECERES"));
        // Saving applies PARECERES and closes the detail.
        d.B_Grava->Click();
    });
    list_->B_Novo->Click();
    EXPECT_EQ(modal.shown(), 1);
    // No message of any kind was shown along the way.
    EXPECT_EQ(dialogs.requests().size(), 0) << dialogs.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(groupWhenFolderApplied.toString(), QStringLiteral("JURIDICO"));
    EXPECT_EQ(description(group).toString(), QStringLiteral("JURIDICO"));
    EXPECT_EQ(folders(group), 2);
    EXPECT_EQ(list_->Main_CDS->State(), db::DataSetState::Browse);
    // No change count is left pending on the list once the detail has saved.
    EXPECT_EQ(list_->Main_CDS->ChangeCount(), 0);
}

TEST_P(GroupScreens, NovoOnTheDetailSavesTheGroupAndStartsAnEmptyOne)
{
    ScriptedDialogs dialogs;
    ScriptedModal modal;
    const double comercial = groupNamed(QStringLiteral("COMERCIAL"));
    // One answer is queued, No, for the save question that B_Sair asks about the new empty group.
    dialogs.answer(QMessageBox::No);
    double fresh = 0;
    modal.then([&](QDialog& dlg) {
        auto& d = static_cast<TF_GrupoDocumentoDetalhe&>(dlg);
        // COMERCIAL's folders are PROPOSTAS and PEDIDOS, in that order.
        EXPECT_EQ(column(*d.CDS_GrupoDocumentoPasta, QStringLiteral("DESCRICAO")),
                  (QStringList{QStringLiteral("PROPOSTAS"), QStringLiteral("PEDIDOS")}));
        EXPECT_EQ(d.CDS_GrupoDocumentoUsuario->RecordCount(), 2);
        d.DBEditDESCRICAO->setFocus();
        // Appended after the existing text and shown in capitals, giving "COMERCIAL SUL".
        QTest::keyClicks(d.DBEditDESCRICAO, QStringLiteral(" sul"));
        // The second tab is opened so the test can check that Novo returns to the first.
        d.PageControl1->setCurrentWidget(d.TabSheet2);
        // Novo saves the edited group and inserts a new one, with both child grids empty.
        d.B_Novo->Click();
        fresh = list_->CurrentGroupId();
        EXPECT_EQ(list_->Main_CDS->State(), db::DataSetState::Insert);
        EXPECT_EQ(d.CDS_GrupoDocumentoPasta->RecordCount(), 0);
        EXPECT_EQ(d.CDS_GrupoDocumentoUsuario->RecordCount(), 0);
        EXPECT_EQ(d.PageControl1->currentWidget(), d.TabSheet1);
        EXPECT_EQ(d.PageControl1->tabText(0), QStringLiteral("&Pastas"));
        EXPECT_TRUE(d.DBEditDESCRICAO->text().isEmpty());
        d.B_Sair->Click(); // "Deseja gravar os dados alterados ?" answered No
    });
    list_->B_Altera->Click();
    EXPECT_EQ(modal.shown(), 1);
    EXPECT_EQ(description(comercial).toString(), QStringLiteral("COMERCIAL SUL"));
    // The new group's id comes after COMERCIAL's.
    EXPECT_GT(fresh, comercial);
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Deseja gravar os dados alterados ?")});
    // A null description means no row exists for that id.
    EXPECT_TRUE(description(fresh).isNull()) << "the abandoned new group was not saved";
    EXPECT_EQ(folders(comercial), 2) << "the group's folders are untouched";
}

TEST_P(GroupScreens, FolderShortcutsWorkInsideTheFolderGridAndADeclinedDeletionKeepsTheRow)
{
    ScriptedDialogs dialogs;
    ScriptedModal modal;
    const double financeiro = groupNamed(QStringLiteral("FINANCEIRO"));
    // Answers in order: No for the first Ctrl+Del, Yes for the second.
    dialogs.answer(QMessageBox::No).answer(QMessageBox::Yes);
    modal.then([&](QDialog& dlg) {
        auto& d = static_cast<TF_GrupoDocumentoDetalhe&>(dlg);
        activate(&d, d.cxGrid1);
        QTest::keyClick(d.cxGrid1, Qt::Key_Insert, Qt::ControlModifier);
        EXPECT_EQ(d.CDS_GrupoDocumentoPasta->State(), db::DataSetState::Insert);
        // Typing starts in the description cell; Enter keeps the text and moves to the next
        // cell of the grid.
        QTest::keyClick(d.cxGrid1, 'N');
        QWidget* editor = d.focusWidget();
        ASSERT_NE(editor, d.cxGrid1) << "no cell editor opened";
        QTest::keyClicks(editor, QStringLiteral("OTAS"));
        // Return commits the cell and returns focus to the grid, at column 0.
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_EQ(d.focusWidget(), d.cxGrid1);
        EXPECT_EQ(d.cxGrid1->currentIndex().column(), 0);
        EXPECT_EQ(d.CDS_GrupoDocumentoPasta->FieldByName(QStringLiteral("DESCRICAO")).AsString(),
                  QStringLiteral("NOTAS"));
        // Moving to another row in the grid posts (and saves) the new one, inserted above
        // the current row.
        d.cxGrid1->setCurrentIndex(d.cxGrid1->gridModel()->index(2, 1));
        EXPECT_EQ(d.CDS_GrupoDocumentoPasta->State(), db::DataSetState::Browse);
        EXPECT_EQ(d.CDS_GrupoDocumentoPasta->FieldByName(QStringLiteral("DESCRICAO")).AsString(),
                  QStringLiteral("RECIBOS"));
        EXPECT_EQ(folders(financeiro), 3);

        // The new folder holds no template, so it may go.
        d.CDS_GrupoDocumentoPasta->Locate(QStringLiteral("DESCRICAO"), QStringLiteral("NOTAS"));
        activate(&d, d.cxGrid1);
        QTest::keyClick(d.cxGrid1, Qt::Key_Delete, Qt::ControlModifier); // answered No
        EXPECT_EQ(folders(financeiro), 3);
        // The confirmed deletion is applied to the database at once, before B_Grava.
        QTest::keyClick(d.cxGrid1, Qt::Key_Delete, Qt::ControlModifier); // answered Yes
        EXPECT_EQ(folders(financeiro), 2);
        EXPECT_EQ(column(*d.CDS_GrupoDocumentoPasta, QStringLiteral("DESCRICAO")),
                  (QStringList{QStringLiteral("CONTRATOS"), QStringLiteral("RECIBOS")}));
        d.B_Grava->Click();
    });
    list_->B_Altera->Click();
    // Each Ctrl+Del asked once, whatever the answer.
    EXPECT_EQ(dialogs.texts(), (QStringList{QStringLiteral("Deseja excluir registro?"),
                                            QStringLiteral("Deseja excluir registro?")}));
}

// The screens delete only the group's row; the database takes its folders and users along,
// unless one of its folders holds a template: then the update-error dialog says why and the
// group stays with everything it has, whichever way the dialog is left.
TEST_P(GroupScreens, DeletingAGroupTakesItsFoldersAndUsersUnlessOneHoldsATemplate)
{
    // The group, its folder and its user are written straight to the database. The list is then
    // reopened so that its dataset holds group 900.
    admin().Execute(QStringLiteral("INSERT INTO VELTA.GRUPO_DOCUMENTO (ID_GRUPO_DOCUMENTO, DESCRICAO) "
                                   "VALUES (900, 'AVULSO')"));
    admin().Execute(QStringLiteral("INSERT INTO VELTA.GRUPO_DOCUMENTO_PASTA (ID_GRUPO_DOCUMENTO_PASTA, "
                                   "ID_GRUPO_DOCUMENTO, DESCRICAO) VALUES (901, 900, 'SOLTA')"));
    admin().Execute(QStringLiteral("INSERT INTO VELTA.GRUPO_DOCUMENTO_USUARIO "
                                   "(ID_GRUPO_DOCUMENTO_USUARIO, ID_GRUPO_DOCUMENTO, USUARIO) "
                                   "VALUES (902, 900, 'ANA')"));
    list_->Main_CDS->Close();
    list_->Main_CDS->Open();
    ScriptedDialogs dialogs;
    // Three Yes answers: one for AVULSO's deletion and one for each of the two attempts on
    // COMERCIAL.
    dialogs.answer(QMessageBox::Yes).answer(QMessageBox::Yes).answer(QMessageBox::Yes);
    ASSERT_EQ(groupNamed(QStringLiteral("AVULSO")), 900);
    list_->B_Exclui->Click();
    // Only the group's row was deleted from the screen; its folder and user are gone as well.
    EXPECT_TRUE(description(900).isNull());
    EXPECT_EQ(folders(900), 0);
    EXPECT_EQ(users(900), 0);

    const double comercial = groupNamed(QStringLiteral("COMERCIAL")); // PEDIDOS holds templates
    ScriptedModal modal;
    // Two handlers for the update-error dialog: the first skips, the second aborts with Cancel.
    for (const ReconcileAction action : {ReconcileAction::Skip, ReconcileAction::Abort})
        modal.then([action](QDialog& d) {
            auto& f = static_cast<TReconcileErrorForm&>(d);
            EXPECT_TRUE(f.ErrorMsg->toPlainText().startsWith(kGroupRefusal))
                << f.ErrorMsg->toPlainText().toStdString();
            if (action == ReconcileAction::Abort) {
                QTest::mouseClick(f.CancelBtn, Qt::LeftButton);
                return;
            }
            f.selectAction(action);
            QTest::mouseClick(f.OKBtn, Qt::LeftButton);
        });
    // After each attempt, whichever way the dialog was left, the group and its children stay, the
    // list keeps both rows in order with nothing pending, and COMERCIAL stays current.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QTest::mouseClick(list_->B_Exclui, Qt::LeftButton);
        EXPECT_EQ(description(comercial).toString(), QStringLiteral("COMERCIAL"));
        EXPECT_EQ(folders(comercial), 2);
        EXPECT_EQ(users(comercial), 2);
        EXPECT_EQ(column(*list_->Main_CDS, QStringLiteral("DESCRICAO")),
                  (QStringList{QStringLiteral("FINANCEIRO"), QStringLiteral("COMERCIAL")}));
        EXPECT_EQ(list_->Main_CDS->ChangeCount(), 0);
        EXPECT_EQ(list_->CurrentGroupId(), comercial);
    }
    EXPECT_EQ(modal.shown(), 2);
    EXPECT_EQ(dialogs.texts(), QStringList(3, QStringLiteral("Deseja excluir registro?")));
}

// A folder that holds templates stays, in the grid and in the database, and the detail screen
// says why; an empty folder goes.
TEST_P(GroupScreens, AFolderHoldingTemplatesStaysWithTheReason)
{
    ScriptedDialogs dialogs;
    // Answers in order: Yes to delete PEDIDOS, Ok to the refusal message, Yes to delete PROPOSTAS.
    dialogs.answer(QMessageBox::Yes).answer(QMessageBox::Ok).answer(QMessageBox::Yes);
    const double comercial = groupNamed(QStringLiteral("COMERCIAL"));
    ScriptedModal modal;
    modal.then([&](QDialog& dlg) {
        auto& d = static_cast<TF_GrupoDocumentoDetalhe&>(dlg);
        activate(&d, d.cxGrid1);
        ASSERT_TRUE(d.CDS_GrupoDocumentoPasta->Locate(QStringLiteral("DESCRICAO"), QStringLiteral("PEDIDOS")));
        QTest::keyClick(d.cxGrid1, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(folders(comercial), 2);
        EXPECT_EQ(column(*d.CDS_GrupoDocumentoPasta, QStringLiteral("DESCRICAO")),
                  (QStringList{QStringLiteral("PROPOSTAS"), QStringLiteral("PEDIDOS")}));
        // The refused deletion leaves no pending change behind on the folder dataset.
        EXPECT_EQ(d.CDS_GrupoDocumentoPasta->ChangeCount(), 0);
        EXPECT_EQ(d.CDS_GrupoDocumentoPasta->FieldByName(QStringLiteral("DESCRICAO")).AsString(),
                  QStringLiteral("PEDIDOS")); // still the current row

        ASSERT_TRUE(d.CDS_GrupoDocumentoPasta->Locate(QStringLiteral("DESCRICAO"), QStringLiteral("PROPOSTAS")));
        QTest::keyClick(d.cxGrid1, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(folders(comercial), 1);
        EXPECT_EQ(column(*d.CDS_GrupoDocumentoPasta, QStringLiteral("DESCRICAO")),
                  QStringList{QStringLiteral("PEDIDOS")});
        d.B_Sair->Click();
    });
    list_->B_Altera->Click();
    EXPECT_EQ(modal.shown(), 1);
    EXPECT_EQ(dialogs.texts(), (QStringList{QStringLiteral("Deseja excluir registro?"), kFolderRefusal,
                                            QStringLiteral("Deseja excluir registro?")}));
    ASSERT_EQ(dialogs.requests().size(), 3);
    // The refusal is the second message, and it is shown as an error.
    EXPECT_EQ(dialogs.requests()[1].icon, QMessageBox::Critical);
}

TEST_P(GroupScreens, TheAbsentUsersStatementOffersOnlyUsersNotInTheGroup)
{
    ScriptedModal modal;
    QString sql;
    const double financeiro = groupNamed(QStringLiteral("FINANCEIRO"));
    modal.then([&](QDialog& dlg) {
        // Called while the detail is open, with FINANCEIRO's id.
        sql = static_cast<TF_GrupoDocumentoDetalhe&>(dlg).AbsentUsersSql(financeiro);
    });
    list_->B_Altera->Click();
    // The statement ends with the condition on the group's id.
    EXPECT_TRUE(sql.endsWith(QStringLiteral("AND G.ID_GRUPO_DOCUMENTO = %1)").arg(financeiro)))
        << sql.toStdString();
    // Runs on the module's own connection, as the screen would.
    db::Query q(*Global_Library->DBXConnection, sql);
    q.Open();
    QStringList offered;
    while (q.next())
        offered << q.value(0).toString();
    EXPECT_TRUE(offered.contains(QStringLiteral("BRUNO")));
    EXPECT_FALSE(offered.contains(QStringLiteral("ANA")));
    // The one column is named Usuário.
    EXPECT_EQ(q.record().fieldName(0), QStringLiteral("Usuário"));
}

// The rows the search dialog offers, as names.
QStringList offered(QDialog& dlg)
{
    // Reads the search's first field, whatever that field is named.
    auto& search = static_cast<TF_PesquisaGlobal7&>(dlg);
    return column(search.Rows(), search.Rows().FieldAt(0).FieldName());
}

TEST_P(GroupScreens, AddingAUserSearchesOnlyAbsentUsersAndACancelledSearchSavesNothing)
{
    ScriptedDialogs dialogs;
    ScriptedModal modal;
    const double financeiro = groupNamed(QStringLiteral("FINANCEIRO"));
    QStringList first, second;
    // Three handlers in turn: the detail, the search that Ctrl+Ins opens, then the search that the
    // button opens.
    modal.then([&](QDialog& dlg) {
        auto& d = static_cast<TF_GrupoDocumentoDetalhe&>(dlg);
        d.PageControl1->setCurrentWidget(d.TabSheet2);
        activate(&d, d.cxGrid2);
        // Ctrl+Ins opens the first search. Choosing BRUNO there posts him, so FINANCEIRO's
        // existing user ANA and BRUNO both reach the database.
        QTest::keyClick(d.cxGrid2, Qt::Key_Insert, Qt::ControlModifier);
        // Ctrl+Ins did what the button does: a new row, then the search, then the post.
        EXPECT_EQ(users(financeiro), 2);
        QStringList listed = column(*d.CDS_GrupoDocumentoUsuario, QStringLiteral("USUARIO"));
        listed.sort();
        EXPECT_EQ(listed, (QStringList{QStringLiteral("ANA"), QStringLiteral("BRUNO")}));
        // The second search is cancelled: the pending row is dropped, the dataset is back in
        // Browse and it still has two rows.
        d.b_adicionausuario->Click();
        EXPECT_EQ(d.CDS_GrupoDocumentoUsuario->State(), db::DataSetState::Browse);
        EXPECT_EQ(d.CDS_GrupoDocumentoUsuario->RecordCount(), 2);
        d.B_Grava->Click();
    });
    modal.then([&](QDialog& dlg) {
        first = offered(dlg);
        auto& search = static_cast<TF_PesquisaGlobal7&>(dlg);
        ASSERT_TRUE(search.Rows().Locate(search.Rows().FieldAt(0).FieldName(), QStringLiteral("BRUNO")));
        search.B_OK->Click();
    });
    modal.then([&](QDialog& dlg) {
        second = offered(dlg);
        static_cast<TF_PesquisaGlobal7&>(dlg).B_Cancela->Click();
    });
    list_->B_Altera->Click();
    EXPECT_EQ(modal.shown(), 3);
    EXPECT_TRUE(first.contains(QStringLiteral("BRUNO")));
    EXPECT_FALSE(first.contains(QStringLiteral("ANA")));
    // BRUNO is saved by now, so the second search leaves him out.
    EXPECT_FALSE(second.contains(QStringLiteral("BRUNO")));
    EXPECT_FALSE(second.contains(QStringLiteral("ANA")));
    EXPECT_EQ(users(financeiro), 2) << "the cancelled search left no row without a name";
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM VELTA.GRUPO_DOCUMENTO_USUARIO "
                                    "WHERE USUARIO IS NULL")).toInt(), 0);
    EXPECT_EQ(dialogs.requests().size(), 0) << dialogs.texts().join(QLatin1Char('|')).toStdString();
}

TEST_P(GroupScreens, CtrlDelInTheUsersGridAsksAndDeletesTheCurrentUser)
{
    ScriptedDialogs dialogs;
    ScriptedModal modal;
    const double comercial = groupNamed(QStringLiteral("COMERCIAL"));
    // One Yes, for the Ctrl+Del on BRUNO.
    dialogs.answer(QMessageBox::Yes);
    modal.then([&](QDialog& dlg) {
        auto& d = static_cast<TF_GrupoDocumentoDetalhe&>(dlg);
        d.PageControl1->setCurrentWidget(d.TabSheet2);
        ASSERT_TRUE(d.CDS_GrupoDocumentoUsuario->Locate(QStringLiteral("USUARIO"), QStringLiteral("BRUNO")));
        activate(&d, d.cxGrid2);
        QTest::keyClick(d.cxGrid2, Qt::Key_Delete, Qt::ControlModifier);
        d.B_Grava->Click();
    });
    list_->B_Altera->Click();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Deseja excluir registro?")});
    EXPECT_EQ(users(comercial), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT USUARIO FROM VELTA.GRUPO_DOCUMENTO_USUARIO "
                                    "WHERE ID_GRUPO_DOCUMENTO = :G"), comercial).toString(),
              QStringLiteral("ANA"));
}

// Each test runs once per name from test::backends(), and that name is appended to the test's
// name.
INSTANTIATE_TEST_SUITE_P(Backends, GroupScreens, ::testing::ValuesIn(test::backends()),
                         [](const auto& info) { return info.param.toStdString(); });

} // namespace
