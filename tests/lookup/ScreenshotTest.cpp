// Pictures of both search dialogs for a look by eye. Runs only when VELTA_SCREENSHOT_DIR
// names a folder (scripts/screenshots/lookup.sh sets it and runs this under Xvfb).
#include "LookupDb.h"
#include "framework/ModalRunner.h"
#include "lookup/F_PesquisaGlobal5.h"
#include "lookup/F_PesquisaGlobal7.h"

#include "support/Screenshots.h"

#include <QTest>

#include <algorithm>

using namespace velta;

namespace {

using Screenshots = velta::test::ScreenshotTest;
using velta::test::saveWindow;

} // namespace

// One ScriptedModal serves all three dialogs: each then step waits for the next modal dialog, and
// each Open below shows its dialog and runs its step.
TEST_F(Screenshots, SearchDialogs)
{
    velta::test::LookupDb db(QStringLiteral("sqlite"));
    db.createPessoa();
    const QString sql = QStringLiteral("SELECT ID \"Código\", NOME \"Descrição\", CIDADE \"Cidade\" FROM PESSOA");

    TF_PesquisaGlobal7 seven;
    seven.setConnection(db.conn.get());
    ScriptedModal modal;
    // The step works on seven directly through the captured reference and ignores the dialog it is
    // handed.
    modal.then([&](QDialog&) {
        seven.Word_Search->setText(QStringLiteral("a"));
        seven.B_Localiza->Click();
        // A click on the title of column 1 orders the rows by name.
        seven.DBGrid1TitleClick(1);
        saveWindow(seven, QStringLiteral("lookup-pesquisa7.png"));
        // What the picture shows: only names holding the searched letter, ordered by name.
        ASSERT_GT(seven.Rows().RecordCount(), 1);
        QStringList names;
        for (seven.Rows().First(); !seven.Rows().Eof(); seven.Rows().Next())
            names << seven.Rows().FieldByName(QStringLiteral("Descrição")).AsString();
        for (const QString& n : names)
            EXPECT_TRUE(n.contains(u'a', Qt::CaseInsensitive)) << n.toStdString();
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end());
        // std::sort uses QString's default comparison by UTF-16 code units, so upper-case names
        // sort before lower-case ones.
        EXPECT_EQ(names, sorted);
    });
    seven.Open(sql, 1, 2, 3, true);

    TF_PesquisaGlobal5 five;
    five.setConnection(db.conn.get());
    modal.then([&](QDialog&) {
        QTest::keyClicks(five.Word_Search, QStringLiteral("a"));
        // A header filter on column 2 (the city) narrows on top of the letter typed in the search
        // box.
        five.Header->setFilterText(2, QStringLiteral("re"));
        five.SortByColumn(1, false);
        five.Rows().setRecNo(2);
        saveWindow(five, QStringLiteral("lookup-pesquisa5-local.png"));
        EXPECT_EQ(five.Rows().RecNo(), 2);
    });
    // A last argument of -1 opens the dialog in its local mode with header filters; a positive
    // one, as in the next Open, fetches that many rows at a time from the server.
    five.Open(sql, 1, 2, 3, true, -1);

    TF_PesquisaGlobal5 server;
    server.setConnection(db.conn.get());
    modal.then([&](QDialog&) {
        server.SortByColumn(1, false);
        saveWindow(server, QStringLiteral("lookup-pesquisa5-server.png"));
    });
    server.Open(sql, 1, 2, 3, true, 4);
}
