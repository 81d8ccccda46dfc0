// The grid search dialogs on each backend: searching, ordering, local filtering, ROWID,
// and hostile search texts.
#include "LookupDb.h"
#include "framework/ModalRunner.h"
#include "lookup/F_PesquisaGlobal5.h"
#include "lookup/F_PesquisaGlobal7.h"

#include <QHeaderView>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <set>

using namespace velta;
using velta::test::BackendTest;

namespace {

// kSql gives no column captions, which leaves the grid dialog with no column to offer; kCaptioned
// names each column in quotes.
const QString kSql = QStringLiteral("SELECT ID, NOME, CIDADE FROM PESSOA");
const QString kCaptioned =
    QStringLiteral("SELECT ID \"Código\", NOME \"Descrição\", CIDADE \"Cidade\" FROM PESSOA");

// The ASSERT only leaves this helper; the calling step then carries on with the box's previous
// choice.
void choose(QComboBox* box, const QString& text)
{
    const int i = box->findText(text, Qt::MatchFixedString); // case ignored
    ASSERT_GE(i, 0) << text.toStdString();
    box->setCurrentIndex(i);
}

// Checks the radio button that stands for the wanted case option.
void setCase(SearchDialogBase& d, TCaseOption option)
{
    (option == TCaseOption::Maiusculas  ? d.RadioMaiuscula
     : option == TCaseOption::Minusculas ? d.RadioMinuscula
                                         : d.RadioIdentico)
        ->setChecked(true);
}

// Moves the cursor from the first row to Eof, so a caller that needs a current row must set one
// afterwards; an inactive dataset gives an empty list.
std::vector<int> orderedIds(db::ClientDataSet& rows)
{
    std::vector<int> out;
    if (!rows.Active())
        return out;
    rows.First();
    while (!rows.Eof()) {
        out.push_back(rows.FieldAt(0).AsInteger());
        rows.Next();
    }
    return out;
}

std::set<int> ids(db::ClientDataSet& rows)
{
    const std::vector<int> v = orderedIds(rows);
    return {v.begin(), v.end()};
}

// What LIKE with % and _ finds among the names (no escape character in the pattern).
std::set<int> namesLike(const QString& pattern, bool upper)
{
    // Builds an anchored regular expression from the LIKE pattern: % becomes .*, _ becomes . and
    // every other character is escaped; e.g. "%RI%" becomes .*RI.*, which matches "MARIA; DROP".
    // DotMatchesEverything lets % cover any character, and upper compares the names upper-cased.
    QString re;
    for (const QChar c : pattern)
        re += c == QLatin1Char('%') ? QStringLiteral(".*")
            : c == QLatin1Char('_') ? QStringLiteral(".")
                                    : QRegularExpression::escape(QString(c));
    const QRegularExpression rx(QRegularExpression::anchoredPattern(re),
                                QRegularExpression::DotMatchesEverythingOption);
    std::set<int> out;
    for (const auto& p : velta::test::pessoas()) {
        const QString nome = QString::fromUtf8(p.nome);
        if (rx.match(upper ? nome.toUpper() : nome).hasMatch())
            out.insert(p.id);
    }
    return out;
}

} // namespace

class SearchDialog7 : public BackendTest {};
VELTA_BACKEND_TESTS(SearchDialog7);

// "silva" finds only ANA SILVA, so the dialog confirms by itself: Open returns ID 1 and the step
// queue is empty afterwards.
TEST_P(SearchDialog7, OneRowFoundIsConfirmedAtOnce)
{
    TF_PesquisaGlobal7 dialog;
    dialog.setConnection(db->conn.get());
    ScriptedModal modal;
    QString condition;
    modal.then([&](QDialog&) {
        EXPECT_TRUE(dialog.Panel1->isVisibleTo(&dialog));
        EXPECT_EQ(dialog.ComboBox1->currentText().toUpper(), QStringLiteral("NOME"));
        EXPECT_EQ(dialog.ComboBox2->currentText(), QStringLiteral("Contendo"));
        EXPECT_FALSE(dialog.B_Localiza->isEnabled());
        QTest::keyClicks(dialog.Word_Search, QStringLiteral("silva"));
        EXPECT_TRUE(dialog.B_Localiza->isEnabled());
        QTest::keyClick(dialog.Word_Search, Qt::Key_Return);
        condition = dialog.Statement().ConditionLine();
    });
    const QVariant value = dialog.Open(kSql, 1, 2, 3, true);
    EXPECT_EQ(value.toInt(), 1);
    EXPECT_EQ(modal.leftOpen(), 0);
    // Upper-casing the condition keeps the comparison apart from how the code spells function and
    // column names; the trailing space is part of the line.
    EXPECT_EQ(condition.toUpper(), QStringLiteral("WHERE UPPER(CAST(\"NOME\" AS TEXT)) LIKE '%SILVA%' "));
    EXPECT_FALSE(dialog.Rows().Active()) << "rows are closed on return";
}

// Each case uses a fresh dialog with column 1 as the result. E.g. ">=" with "d" in upper case
// compares upper-cased names with "D" and finds DANIEL LIMA, O'BRIEN, EDUARDO 50% and MARIA; DROP,
// while "Contendo" on ID treats the number as text, so "1" also finds 10, 12 and 17.
TEST_P(SearchDialog7, ConditionPerOperatorAndCaseFindsTheRightRows)
{
    struct Case {
        const char* column;
        const char* op;
        TCaseOption option;
        const char* text;
        std::set<int> expected;
    };
    const Case cases[] = {
        {"NOME", "Contendo", TCaseOption::Maiusculas, "ana", {1, 12}},
        {"NOME", "Iniciado", TCaseOption::Minusculas, "DAN", {4}},
        {"NOME", "Finalizado", TCaseOption::Identico, "COSTA", {2}},
        {"NOME", "=", TCaseOption::Identico, "ana maria", {12}},
        {"NOME", "=", TCaseOption::Identico, "ANA MARIA", {}},
        {"NOME", ">=", TCaseOption::Maiusculas, "d", {4, 7, 10, 17}},
        {"CIDADE", "<>", TCaseOption::Maiusculas, "recife", {2, 4, 7, 12, 17}},
        {"ID", "<", TCaseOption::Identico, "3", {1, 2}},
        {"ID", "Contendo", TCaseOption::Maiusculas, "1", {1, 10, 12, 17}},
        {"ID", "Iniciado", TCaseOption::Identico, "1", {1, 10, 12, 17}},
    };
    for (const Case& c : cases) {
        TF_PesquisaGlobal7 dialog;
        dialog.setConnection(db->conn.get());
        ScriptedModal modal;
        std::set<int> found;
        modal.then([&](QDialog&) {
            choose(dialog.ComboBox1, QString::fromUtf8(c.column));
            choose(dialog.ComboBox2, QString::fromUtf8(c.op));
            setCase(dialog, c.option);
            dialog.Word_Search->setText(QString::fromUtf8(c.text));
            dialog.B_Localiza->Click();
            // When exactly one row is found the dialog confirms and closes at once, so the found
            // row is read from the confirmed value instead of the grid.
            if (dialog.isVisible())
                found = ids(dialog.Rows());
            else
                found = {dialog.CurrentValue(1).toInt()};
        });
        const QVariant value = dialog.Open(kSql, 1, 1, 3, true);
        EXPECT_EQ(found, c.expected) << c.column << " " << c.op << " " << c.text;
        // A single row is confirmed at once; otherwise the step left the dialog open.
        EXPECT_EQ(value.isNull(), c.expected.size() != 1) << c.text;
    }
}

TEST_P(SearchDialog7, OrderingByTitleKeepsTheCondition)
{
    TF_PesquisaGlobal7 dialog;
    dialog.setConnection(db->conn.get());
    ScriptedModal modal;
    modal.then([&](QDialog&) {
        choose(dialog.ComboBox1, QStringLiteral("CIDADE"));
        dialog.Word_Search->setText(QStringLiteral("recife"));
        dialog.B_Localiza->Click();
        const QString condition = dialog.Statement().ConditionLine();
        ASSERT_FALSE(condition.isEmpty());

        dialog.DBGrid1TitleClick(1); // NOME
        EXPECT_EQ(dialog.Statement().ConditionLine(), condition);
        EXPECT_EQ(dialog.Statement().OrderingLine().toUpper(), QStringLiteral("ORDER BY \"NOME\""));
        // The RECIFE rows ordered by name are ANA SILVA, CARLA SOUZA and EDUARDO 50%, i.e. IDs 1,
        // 3 and 10.
        EXPECT_EQ(orderedIds(dialog.Rows()), (std::vector<int>{1, 3, 10}));

        dialog.DBGrid1TitleClick(0); // ID
        EXPECT_EQ(dialog.Statement().ConditionLine(), condition);
        EXPECT_EQ(dialog.Statement().OrderingLine().toUpper(), QStringLiteral("ORDER BY \"ID\""));
        EXPECT_EQ(dialog.Statement().Lines().size(), 7);

        // A new search keeps the ordering.
        dialog.Word_Search->setText(QStringLiteral("natal"));
        // "natal" matched exactly finds only Daniel Lima's row, so this search confirms at once
        // and the dialog closes with the ordering line still set.
        dialog.RadioIdentico->setChecked(true);
        dialog.B_Localiza->Click();
        EXPECT_EQ(dialog.Statement().OrderingLine().toUpper(), QStringLiteral("ORDER BY \"ID\""));
    });
    dialog.Open(kSql, 1, 1, 3, true);
    // The next use starts afresh: no condition, no ordering.
    modal.then([&](QDialog&) {
        EXPECT_TRUE(dialog.Statement().ConditionLine().isEmpty());
        EXPECT_TRUE(dialog.Statement().OrderingLine().isEmpty());
        EXPECT_EQ(dialog.Rows().RecordCount(), int(velta::test::pessoas().size()));
        EXPECT_EQ(dialog.Word_Search->text(), QStringLiteral("natal")) << "the text stays";
        dialog.B_OK->Click();
    });
    EXPECT_FALSE(dialog.Open(kSql, 1, 1, 3, true).isNull());
}

// The ROWID alias is dropped from both the column list and the grid, leaving 2 of the 3 selected
// columns.
TEST_P(SearchDialog7, RowidIsNeitherOfferedNorShown)
{
    TF_PesquisaGlobal7 dialog;
    dialog.setConnection(db->conn.get());
    ScriptedModal modal;
    modal.then([&](QDialog&) {
        EXPECT_EQ(dialog.ComboBox1->findText(QStringLiteral("ROWID"), Qt::MatchFixedString), -1);
        EXPECT_EQ(dialog.ComboBox1->count(), 2);
        EXPECT_EQ(dialog.DBGrid1->model()->columnCount(), 2);
        // The default column was the second one, NOME.
        EXPECT_EQ(dialog.ComboBox1->currentText().toUpper(), QStringLiteral("NOME"));
    });
    dialog.Open(QStringLiteral("SELECT ID AS ROWID, NOME, CIDADE FROM PESSOA"), 1, 2, 3, true);
}

// With false as the fourth argument there is no search panel; Return on the grid confirms the
// current row, here the third, and the second argument 2 returns its NOME; Escape cancels and Open
// returns null.
TEST_P(SearchDialog7, WithoutSearchingThePanelIsHiddenAndKeysConfirmOrCancel)
{
    TF_PesquisaGlobal7 dialog;
    dialog.setConnection(db->conn.get());
    ScriptedModal modal;
    modal.then([&](QDialog&) {
        EXPECT_FALSE(dialog.Panel1->isVisibleTo(&dialog));
        EXPECT_FALSE(dialog.Localizar1->isEnabled());
        dialog.Rows().setRecNo(3);
        QTest::keyClick(dialog.DBGrid1, Qt::Key_Return);
    });
    EXPECT_EQ(dialog.Open(kSql, 2, 1, 3, false).toString(), QStringLiteral("CARLA SOUZA"));
    modal.then([&](QDialog&) { QTest::keyClick(dialog.DBGrid1, Qt::Key_Escape); });
    EXPECT_TRUE(dialog.Open(kSql, 2, 1, 3, false).isNull());
}

// Each text must act only as a search value: the rows found must equal what LIKE '%TEXT%' finds
// among the upper-cased names, and PESSOA must still hold all its rows. E.g. "O'BRIEN" finds row
// 7, "%" finds every row and "50%" finds only EDUARDO 50%.
TEST_P(SearchDialog7, HostileSearchTextsChangeNothingButTheRowsFound)
{
    const char* texts[] = {
        "' OR '1'='1",
        "x'; DROP TABLE PESSOA; --",
        "' UNION SELECT 99, 'X', 'Y' --",
        "O'BRIEN",
        "MARIA; DROP",
        "*/ OR 1=1 /*",
        ":ID",
        "--",
        "%",
        "50%",
        "a\\' OR 1=1 --",
        "\"NOME\"",
        "')) PESQUISA; DELETE FROM PESSOA; --",
    };
    for (const char* raw : texts) {
        const QString text = QString::fromUtf8(raw);
        TF_PesquisaGlobal7 dialog;
        dialog.setConnection(db->conn.get());
        ScriptedModal modal;
        std::set<int> found;
        bool ran = false;
        modal.then([&](QDialog&) {
            choose(dialog.ComboBox1, QStringLiteral("NOME"));
            dialog.Word_Search->setText(text);
            dialog.B_Localiza->Click();
            ran = true;
            found = dialog.isVisible() ? ids(dialog.Rows()) : std::set<int>{dialog.CurrentValue(1).toInt()};
        });
        dialog.Open(kSql, 1, 2, 3, true);
        ASSERT_TRUE(ran) << raw;
        // Texts holding a backslash are expected to find nothing; all others get a pattern from
        // the trimmed, upper-cased text.
        const bool escapes = text.contains(QLatin1Char('\\'));
        const std::set<int> expected =
            escapes ? std::set<int>{} : namesLike(QLatin1Char('%') + text.trimmed().toUpper() + QLatin1Char('%'), true);
        EXPECT_EQ(found, expected) << raw;
        EXPECT_EQ(db->count(QStringLiteral("SELECT COUNT(*) FROM PESSOA")),
                  int(velta::test::pessoas().size()))
            << raw;
    }
}

class SearchDialog5 : public BackendTest {};
VELTA_BACKEND_TESTS(SearchDialog5);

// Opened with -1, so all 8 rows load at once and each keystroke filters them locally. The search
// text is upper-cased but the names are compared as they stand, so "ria" finds "MARIA; DROP" and
// not "ana maria".
TEST_P(SearchDialog5, LocalFilteringNarrowsAtEveryKeystrokeAndRestores)
{
    TF_PesquisaGlobal5 dialog;
    dialog.setConnection(db->conn.get());
    ScriptedModal modal;
    std::vector<int> ascending;
    modal.then([&](QDialog&) {
        EXPECT_EQ(dialog.ComboBox1->count(), 3);
        EXPECT_EQ(dialog.ComboBox1->currentText(), QStringLiteral("Descrição"));
        EXPECT_TRUE(dialog.Header->filtersShown());
        EXPECT_EQ(dialog.Rows().RecordCount(), 8);
        EXPECT_EQ(dialog.cxGrid1DBTableView1->model()->headerData(1, Qt::Horizontal).toString(),
                  QStringLiteral("Descrição"));
        std::vector<int> counts;
        for (const QChar c : QStringLiteral("ria")) {
            QTest::keyClicks(dialog.Word_Search, QString(c));
            counts.push_back(dialog.Rows().RecordCount());
        }
        // "R", "RI", "RIA" upper-cased, compared with the names as they stand.
        EXPECT_EQ(counts, (std::vector<int>{int(namesLike(QStringLiteral("%R%"), false).size()),
                                            int(namesLike(QStringLiteral("%RI%"), false).size()),
                                            int(namesLike(QStringLiteral("%RIA%"), false).size())}));
        EXPECT_EQ(ids(dialog.Rows()), (std::set<int>{17}));
        dialog.Word_Search->clear();
        EXPECT_EQ(dialog.Rows().RecordCount(), 8);

        // A column filter in the header narrows on its own and together with the search.
        dialog.Header->setFilterText(2, QStringLiteral("recife"));
        EXPECT_EQ(ids(dialog.Rows()), (std::set<int>{1, 3, 10}));
        QTest::keyClicks(dialog.Word_Search, QStringLiteral("sil"));
        EXPECT_EQ(ids(dialog.Rows()), (std::set<int>{1}));
        dialog.Header->setFilterText(2, QString());
        dialog.Word_Search->clear();
        EXPECT_EQ(dialog.Rows().RecordCount(), 8);

        // The grid orders its rows itself; a second click reverses.
        const std::vector<int> loaded = orderedIds(dialog.Rows());
        // In local mode the grid sorts itself: the first click sorts by Descrição, the second
        // reverses, and no server statement is built.
        dialog.SortByColumn(1, false);
        ascending = orderedIds(dialog.Rows());
        EXPECT_NE(ascending, loaded);
        dialog.SortByColumn(1, false);
        std::vector<int> descending = orderedIds(dialog.Rows());
        std::reverse(descending.begin(), descending.end());
        EXPECT_EQ(descending, ascending);
        EXPECT_TRUE(dialog.Statement().Lines().isEmpty()) << "no server statement in local mode";
        // After the descending sort the first row is the last one in ascending order, which is
        // what Open must return.
        dialog.Rows().setRecNo(1);
        dialog.B_OK->Click();
    });
    const QVariant value = dialog.Open(kCaptioned, 1, 2, 3, true, -1);
    EXPECT_EQ(value.toInt(), ascending.back());
    EXPECT_FALSE(dialog.Rows().Active()) << "a confirmed search closes the rows";
    EXPECT_FALSE(dialog.Rows().Filtered());
}

// On the numeric Código column "Contendo" becomes an equality filter, so "1" finds only ID 1 and
// "17" only ID 17; a text that is no number finds no row and raises no error.
TEST_P(SearchDialog5, ContendoOnANumericColumnFiltersByEquality)
{
    TF_PesquisaGlobal5 dialog;
    dialog.setConnection(db->conn.get());
    ScriptedModal modal;
    modal.then([&](QDialog&) {
        choose(dialog.ComboBox1, QStringLiteral("Código"));
        QTest::keyClicks(dialog.Word_Search, QStringLiteral("1"));
        EXPECT_EQ(dialog.LocalFilter().toUpper(), QStringLiteral("\"ID\" = 1"));
        EXPECT_EQ(ids(dialog.Rows()), (std::set<int>{1}));
        QTest::keyClicks(dialog.Word_Search, QStringLiteral("7"));
        EXPECT_EQ(ids(dialog.Rows()), (std::set<int>{17}));
        // Not a number: no row, and no error.
        dialog.Word_Search->setText(QStringLiteral("1' OR 1=1"));
        EXPECT_TRUE(ids(dialog.Rows()).empty());
    });
    // The step confirms nothing, so Open returns null; unlike a confirmed search, the rows stay
    // open.
    EXPECT_TRUE(dialog.Open(kCaptioned, 1, 1, 3, true, -1).isNull());
    EXPECT_TRUE(dialog.Rows().Active()) << "a cancelled search leaves the rows as they are";
}

// kSql has no quoted captions, so no column is offered; with the captions ROWID and Nome only Nome
// is offered.
TEST_P(SearchDialog5, StatementWithoutCaptionsOffersNoColumnAndRowidIsNotOffered)
{
    TF_PesquisaGlobal5 dialog;
    dialog.setConnection(db->conn.get());
    ScriptedModal modal;
    modal.then([&](QDialog&) { EXPECT_EQ(dialog.ComboBox1->count(), 0); });
    dialog.Open(kSql, 1, 1, 3, true, -1);
    modal.then([&](QDialog&) {
        EXPECT_EQ(dialog.Captions(), (QStringList{"ROWID", "Nome"}));
        EXPECT_EQ(dialog.ComboBox1->findText(QStringLiteral("ROWID"), Qt::MatchFixedString), -1);
        EXPECT_EQ(dialog.ComboBox1->count(), 1);
    });
    dialog.Open(QStringLiteral("SELECT ID \"ROWID\", NOME \"Nome\" FROM PESSOA"), 1, 1, 3, true, -1);
}

// Opened with 3 rows per fetch, so only 3 rows are loaded at first. Typing does not search; Return
// puts the condition on the server, using the caption names. Two clicks on Código add it and then
// turn it to DESC behind Descrição ASC. Last fetches every row found, which must come in the byte
// order of the names.
TEST_P(SearchDialog5, ServerModeFetchesByPageSearchesAndSortsOnTheServer)
{
    TF_PesquisaGlobal5 dialog;
    dialog.setConnection(db->conn.get());
    ScriptedModal modal;
    modal.then([&](QDialog&) {
        EXPECT_FALSE(dialog.Header->filtersShown());
        EXPECT_FALSE(dialog.Rows().allFetched());
        EXPECT_EQ(dialog.Rows().RecordCount(), 3);
        // Typing alone does not search on the server.
        QTest::keyClicks(dialog.Word_Search, QStringLiteral("a"));
        EXPECT_TRUE(dialog.Statement().ConditionLine().isEmpty());
        QTest::keyClick(dialog.Word_Search, Qt::Key_Return);
        EXPECT_EQ(dialog.Statement().ConditionLine(),
                  QStringLiteral("WHERE Upper(CAST(\"Descrição\" AS TEXT)) LIKE '%A%' "));
        EXPECT_TRUE(dialog.isVisible()) << "no automatic confirmation in server mode";

        dialog.SortByColumn(1, false);
        EXPECT_EQ(dialog.Statement().OrderingLine(), QStringLiteral("ORDER BY \"Descrição\" ASC"));
        dialog.SortByColumn(0, true);
        dialog.SortByColumn(0, true);
        EXPECT_EQ(dialog.Statement().OrderingLine(),
                  QStringLiteral("ORDER BY \"Descrição\" ASC, \"Código\" DESC"));
        EXPECT_FALSE(dialog.Statement().ConditionLine().isEmpty());
        dialog.Rows().Last();
        const std::vector<int> order = orderedIds(dialog.Rows());
        std::vector<int> expected;
        for (const auto& p : velta::test::pessoas())
            if (QString::fromUtf8(p.nome).toUpper().contains(QLatin1Char('A')))
                expected.push_back(p.id);
        // Compares the raw UTF-8 bytes, so upper-case names come first: the expected IDs are 1, 2,
        // 3, 4, 10, 17 and then 12 for "ana maria".
        std::sort(expected.begin(), expected.end(), [](int a, int b) {
            auto nome = [](int id) {
                for (const auto& p : velta::test::pessoas())
                    if (p.id == id)
                        return QByteArray(p.nome);
                return QByteArray();
            };
            return nome(a) < nome(b);
        });
        EXPECT_EQ(order, expected);
        dialog.Rows().First();
        dialog.B_OK->Click();
    });
    EXPECT_EQ(dialog.Open(kCaptioned, 1, 2, 3, true, 3).toInt(), 1);
}

// ---- where the dialogs open and their row numbers --------------------------------------------

class SearchDialogPlace : public BackendTest {};
VELTA_BACKEND_TESTS(SearchDialogPlace);

TEST_P(SearchDialogPlace, OpensCentredOverItsCallerWithRowNumbersInFull)
{
    // 512 rows: numbers of three digits.
    const QString many = QStringLiteral("SELECT A.ID \"Código\", B.NOME \"Nome\" FROM PESSOA A, PESSOA B, PESSOA C");
    QWidget caller;
    caller.setWindowTitle(QStringLiteral("Tela"));
    caller.setGeometry(40, 60, 700, 560);
    auto* button = new QWidget(&caller);
    caller.show();
    caller.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&caller));
    // The shared dialog belongs to the module's hidden window, not to the screen it opens over;
    // the screen that asks names itself, whichever window is active.
    QWidget moduleWindow;
    QWidget other;
    other.setGeometry(900, 600, 200, 150);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

    const auto check = [&](SearchDialogBase& dialog, QTableView* grid) {
        // The dialog's frame centre must lie within 4 pixels (Manhattan distance) of the caller's
        // frame centre.
        const QPoint centre = dialog.frameGeometry().center();
        EXPECT_LE((centre - caller.frameGeometry().center()).manhattanLength(), 4)
            << "dialog at " << dialog.x() << "," << dialog.y();
        const int rows = grid->model()->rowCount();
        EXPECT_GE(rows, 100);
        QHeaderView* numbers = grid->verticalHeader();
        // The row-number header must be at least as wide as the row count's digits, e.g. "512".
        EXPECT_GE(numbers->width(), numbers->fontMetrics().horizontalAdvance(QString::number(rows)));
        dialog.reject();
    };
    {
        TF_PesquisaGlobal7 dialog(&moduleWindow);
        dialog.setConnection(db->conn.get());
        ScriptedModal modal;
        modal.then([&](QDialog&) { check(dialog, dialog.DBGrid1); });
        dialog.setCaller(button);
        dialog.Open(many, 1, 2, 3, true);
        EXPECT_EQ(modal.shown(), 1);
    }
    {
        // A lookup's dialog belongs to its button on the caller.
        auto* dialog = new TF_PesquisaGlobal5(button);
        dialog->setConnection(db->conn.get());
        ScriptedModal modal;
        modal.then([&](QDialog&) { check(*dialog, dialog->cxGrid1DBTableView1); });
        dialog->Open(many, 1, 2, 3, true, -1, QString());
        EXPECT_EQ(modal.shown(), 1);
        delete dialog;
    }
}
