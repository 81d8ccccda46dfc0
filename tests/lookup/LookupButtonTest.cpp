// The lookup button on each backend: typed codes, searches, F3, chained handlers, OnParam.
#include "LookupDb.h"
#include "db/DataSource.h"
#include "framework/DialogService.h"
#include "framework/ModalRunner.h"
#include "framework/data/DataAware.h"
#include "lookup/F_PesquisaGlobal5.h"
#include "lookup/vlPesquisa.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QTest>

using namespace velta;
using velta::test::BackendTest;

namespace {

// A window with the code edit, the lookup button, the description label and another edit
// to move the focus to.
struct LookupScreen {
    // code lets a test pass its own edit, such as a data-aware one; otherwise a plain QLineEdit is
    // made. All widgets end up owned by window through the layout.
    explicit LookupScreen(db::Connection* conn, QLineEdit* code = nullptr)
    {
        auto* layout = new QHBoxLayout(&window);
        edit = code ? code : new QLineEdit;
        edit->setObjectName(QStringLiteral("edtCodigo"));
        layout->addWidget(edit);
        button = new TvlPesquisa;
        button->setObjectName(QStringLiteral("psqCodigo"));
        layout->addWidget(button);
        label = new QLabel;
        layout->addWidget(label);
        other = new QLineEdit;
        layout->addWidget(other);
        // The screen's own handlers come first, then the lookup is attached.
        EditEvents::of(edit).OnExit = [this](QObject*) { ++exits; };
        EditEvents::of(edit).OnKeyDown = [this](QObject*, int&, Qt::KeyboardModifiers) { ++keys; };
        // The column numbers refer to the statement: 1 is ID ("Código") and 2 is NOME
        // ("Descrição"); the F3 test expects the search to start on "Descrição".
        TCorvanta& o = button->CorvantaOptions();
        o.setSQL({QStringLiteral("SELECT ID \"Código\", NOME \"Descrição\""),
                  QStringLiteral("FROM PESSOA")});
        o.Result = 1;
        o.ResultDesc = 2;
        o.Default = 2;
        o.MsgNotFound = QStringLiteral("Documento não Encontrado");
        o.SQLConnection = conn;
        o.Description = label;
        o.setReturn(edit);
        button->OnClick = [this](QObject*) { ++clicks; };
        // The window must be shown and active so that focus moves below cause real focus-out
        // events, which is what runs the exit lookup.
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QWidget window;
    QLineEdit* edit;
    TvlPesquisa* button;
    QLabel* label;
    QLineEdit* other;
    int exits = 0;
    int keys = 0;
    int clicks = 0;
};

// Chooses the row of `id` in the search dialog and confirms it.
ScriptedModal::Step chooseRow(int id)
{
    // The ASSERT inside the lambda only leaves the lambda; when the ID is not found no row is
    // confirmed and the caller's later checks fail instead.
    return [id](QDialog& d) {
        auto& dialog = static_cast<TF_PesquisaGlobal5&>(d);
        ASSERT_TRUE(dialog.Rows().Locate(dialog.Rows().FieldAt(0).FieldName(), id));
        dialog.B_OK->Click();
    };
}

// Counts the statements the connection traces while action runs; disconnecting afterwards keeps
// later statements out of the count, while tracing itself stays enabled.
int statements(db::Connection& conn, const std::function<void()>& action)
{
    int n = 0;
    conn.setTraceEnabled(true);
    auto link = QObject::connect(&conn, &db::Connection::traced, [&](const QString&) { ++n; });
    action();
    QObject::disconnect(link);
    return n;
}

} // namespace

class LookupButton : public BackendTest {};
// Runs each TEST_P of this suite once per backend.
VELTA_BACKEND_TESTS(LookupButton);

// Code 7 is O'BRIEN, so the exit lookup must carry a quote in the name through the query; one
// keystroke gives keys 1 and the focus move gives exits 1.
TEST_P(LookupButton, TypedCodeFoundShowsItsDescriptionAndChainsTheExit)
{
    LookupScreen s(db->conn.get());
    s.edit->setFocus();
    QTest::keyClicks(s.edit, QStringLiteral("7"));
    s.other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(s.label->text(), QStringLiteral("O'BRIEN"));
    EXPECT_EQ(s.exits, 1);
    EXPECT_EQ(s.keys, 1) << "the edit's own key handler still runs";
}

// ScriptedDialogs takes the message box instead of showing it; 99 is not an ID in PESSOA, so the
// not-found text appears both in the box and in the label, the focus goes back to the edit and the
// typed code stays.
TEST_P(LookupButton, TypedCodeNotFoundWarnsAndReturnsTheFocus)
{
    LookupScreen s(db->conn.get());
    ScriptedDialogs dialogs;
    s.edit->setFocus();
    QTest::keyClicks(s.edit, QStringLiteral("99"));
    s.other->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(dialogs.texts(), QStringList{"Documento não Encontrado"});
    EXPECT_EQ(dialogs.last().icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs.last().buttons, QMessageBox::Ok);
    EXPECT_EQ(s.label->text(), QStringLiteral("Documento não Encontrado"));
    EXPECT_EQ(QApplication::focusWidget(), s.edit);
    EXPECT_EQ(s.edit->text(), QStringLiteral("99"));
}

// With nothing typed, leaving the edit must run no statement at all and must not call the screen's
// own OnExit.
TEST_P(LookupButton, EmptyCodeRunsNoQueryAndNoChainedHandler)
{
    LookupScreen s(db->conn.get());
    s.edit->setFocus();
    const int n = statements(*db->conn, [&] { s.other->setFocus(Qt::TabFocusReason); });
    EXPECT_EQ(n, 0);
    EXPECT_EQ(s.exits, 0);
    EXPECT_TRUE(s.label->text().isEmpty());
}

// F3 in the edit opens the search dialog as a click would: clicks becomes 1, the F3 key still
// reaches the edit's own handler, and chooseRow(3) fills "3" and CARLA SOUZA.
TEST_P(LookupButton, F3SearchesAndTheChosenRowFillsEditAndLabel)
{
    LookupScreen s(db->conn.get());
    ScriptedModal modal;
    modal.then([](QDialog& d) {
        auto& dialog = static_cast<TF_PesquisaGlobal5&>(d);
        EXPECT_EQ(dialog.ComboBox1->currentText(), QStringLiteral("Descrição"));
        EXPECT_EQ(dialog.ComboBox2->currentText(), QStringLiteral("Contendo"));
        EXPECT_EQ(dialog.width(), 468);
        chooseRow(3)(d);
    });
    s.edit->setFocus();
    QTest::keyClick(s.edit, Qt::Key_F3);
    EXPECT_EQ(modal.shownNames(), QStringList{"F_PesquisaGlobal5"});
    EXPECT_EQ(s.edit->text(), QStringLiteral("3"));
    EXPECT_EQ(s.label->text(), QStringLiteral("CARLA SOUZA"));
    EXPECT_EQ(s.clicks, 1);
    EXPECT_EQ(s.keys, 1);
    EXPECT_EQ(QApplication::focusWidget(), s.edit);
    // Search result mode must be off again once the search has returned.
    EXPECT_FALSE(s.button->CorvantaOptions().SearchResultMode());
}

// Cancelling leaves the earlier code and description untouched, but the button's OnClick has
// already run.
TEST_P(LookupButton, CancelledSearchChangesNothingButStillClicks)
{
    LookupScreen s(db->conn.get());
    s.edit->setText(QStringLiteral("2"));
    s.label->setText(QStringLiteral("BRUNO COSTA"));
    ScriptedModal modal;
    modal.then([](QDialog& d) { static_cast<TF_PesquisaGlobal5&>(d).B_Cancela->Click(); });
    s.button->Click();
    EXPECT_EQ(s.edit->text(), QStringLiteral("2"));
    EXPECT_EQ(s.label->text(), QStringLiteral("BRUNO COSTA"));
    EXPECT_EQ(s.clicks, 1);
}

// With PacketRecords 2 the dialog fetches two rows at a time; Last pulls in the rest, so ID 10 is
// chosen from rows beyond the first packet and its description must still come from them.
TEST_P(LookupButton, ServerModeSearchResolvesFromTheSearchRows)
{
    LookupScreen s(db->conn.get());
    s.button->CorvantaOptions().PacketRecords = 2;
    ScriptedModal modal;
    modal.then([](QDialog& d) {
        auto& dialog = static_cast<TF_PesquisaGlobal5&>(d);
        dialog.Word_Search->setText(QStringLiteral("o"));
        dialog.B_Localiza->Click();
        dialog.SortByColumn(1, false);
        dialog.Rows().Last();
        chooseRow(10)(d); // EDUARDO 50%, beyond the first packet
    });
    s.button->Click();
    EXPECT_EQ(s.edit->text(), QStringLiteral("10"));
    EXPECT_EQ(s.label->text(), QStringLiteral("EDUARDO 50%"));
}

// The data-aware edit shows ID_PESSOA 2 of the one ITEM row; choosing 3 must put the dataset into
// Edit from Browse (BeforeEdit sees Browse) and write 3 into the field. Cancel at the end throws
// the edit away.
TEST_P(LookupButton, ChosenRowPutsABrowsingDataAwareEditIntoEditMode)
{
    db->conn->Execute(QStringLiteral("CREATE TABLE ITEM (ID INTEGER NOT NULL PRIMARY KEY, ID_PESSOA INTEGER)"));
    db->conn->Execute(QStringLiteral("INSERT INTO ITEM (ID, ID_PESSOA) VALUES (1, 2)"));
    db::SimpleDataSet items(db->conn.get());
    items.setCommandText(QStringLiteral("SELECT ID, ID_PESSOA FROM ITEM"));
    db::DataSource source(&items);
    items.Open();
    ASSERT_EQ(items.State(), db::DataSetState::Browse);

    auto* edit = new data::DBEdit;
    edit->setDataSource(&source);
    edit->setDataField(QStringLiteral("ID_PESSOA"));
    LookupScreen s(db->conn.get(), edit);
    EXPECT_EQ(edit->text(), QStringLiteral("2"));
    db::DataSetState stateWhenSet = db::DataSetState::Inactive;
    items.BeforeEdit = [&](db::ClientDataSet*) { stateWhenSet = items.State(); };
    ScriptedModal modal;
    modal.then(chooseRow(3));
    s.button->Click();
    EXPECT_EQ(stateWhenSet, db::DataSetState::Browse);
    EXPECT_EQ(items.State(), db::DataSetState::Edit);
    EXPECT_EQ(items.FieldByName(QStringLiteral("ID_PESSOA")).AsInteger(), 3);
    EXPECT_EQ(edit->text(), QStringLiteral("3"));
    EXPECT_EQ(s.label->text(), QStringLiteral("CARLA SOUZA"));
    items.Cancel();
}

// The statement filters on :CIDADE and OnParam sets RECIFE. Code 2 lives in NATAL and is not
// found, code 3 lives in RECIFE and is. Each of the two validations calls OnParam once and the
// search once more, giving 3; the search then shows the three RECIFE rows 1, 3 and 10.
TEST_P(LookupButton, OnParamSetsTheValuesBeforeSearchAndValidation)
{
    LookupScreen s(db->conn.get());
    TCorvanta& o = s.button->CorvantaOptions();
    o.setSQL({QStringLiteral("SELECT ID \"Código\", NOME \"Descrição\" FROM PESSOA WHERE CIDADE = :CIDADE")});
    int calls = 0;
    s.button->OnParam = [&](QObject* sender) {
        EXPECT_EQ(sender, s.button);
        ++calls;
        // The lower-case name still finds the CIDADE marker, since parameter names match without
        // regard to case.
        o.Params().ParamByName(QStringLiteral("cidade")).setValue(QStringLiteral("RECIFE"));
    };
    ScriptedDialogs dialogs;
    s.edit->setText(QStringLiteral("2")); // in NATAL: not found with the parameter
    o.ReturnExit(s.edit);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(s.label->text(), QStringLiteral("Documento não Encontrado"));
    s.edit->setText(QStringLiteral("3"));
    o.ReturnExit(s.edit);
    EXPECT_EQ(s.label->text(), QStringLiteral("CARLA SOUZA"));

    ScriptedModal modal;
    modal.then([](QDialog& d) {
        EXPECT_EQ(static_cast<TF_PesquisaGlobal5&>(d).Rows().RecordCount(), 3);
        d.reject();
    });
    s.button->Click();
    EXPECT_EQ(calls, 3);
}

// Calling ReturnExit directly: a failing statement throws DbError out to the caller, and the
// screen's OnExit is never reached.
TEST_P(LookupButton, DatabaseErrorsReachTheCaller)
{
    LookupScreen s(db->conn.get());
    s.button->CorvantaOptions().setSQL({QStringLiteral("SELECT X FROM NO_SUCH_TABLE")});
    s.edit->setText(QStringLiteral("1"));
    EXPECT_THROW(s.button->CorvantaOptions().ReturnExit(s.edit), db::DbError);
    EXPECT_EQ(s.exits, 0);
}

// Setting Active runs the statement once, reports success through the dialog service, and Active
// reads false again afterwards.
TEST_P(LookupButton, ActiveRunsTheStatementOnceAndFallsBack)
{
    LookupScreen s(db->conn.get());
    ScriptedDialogs dialogs;
    s.button->CorvantaOptions().setActive(true);
    EXPECT_EQ(dialogs.texts(), QStringList{"SQL Executado com Sucesso !"});
    EXPECT_FALSE(s.button->CorvantaOptions().Active());
}

// other's edit is deleted while other is alive, so its Return must become null. When button goes
// out of scope it must hand the edit's own OnExit back, so calling that handler afterwards only
// counts own once.
TEST(LookupButtonLife, DestroyedEditIsForgottenAndButtonGivesHandlersBack)
{
    int own = 0;
    QLineEdit edit;
    EditEvents::of(&edit).OnExit = [&](QObject*) { ++own; };
    {
        TvlPesquisa button;
        button.CorvantaOptions().setReturn(&edit);
        auto* temp = new QLineEdit;
        TvlPesquisa other;
        other.CorvantaOptions().setReturn(temp);
        delete temp;
        EXPECT_EQ(other.CorvantaOptions().Return(), nullptr);
    }
    EditEvents::of(&edit).OnExit(&edit);
    EXPECT_EQ(own, 1);
}
