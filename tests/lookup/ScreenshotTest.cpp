// Pictures of both search dialogs for a look by eye. Runs only when VELTA_SCREENSHOT_DIR
// names a folder (scripts/screenshots/lookup.sh sets it and runs this under Xvfb).
#include "LookupDb.h"
#include "framework/ModalRunner.h"
#include "lookup/F_PesquisaGlobal5.h"
#include "lookup/F_PesquisaGlobal7.h"

#include "support/Screenshots.h"

#include <QTest>

using namespace velta;

namespace {

using Screenshots = velta::test::ScreenshotTest;
using velta::test::saveWindow;

} // namespace

TEST_F(Screenshots, SearchDialogs)
{
    velta::test::LookupDb db(QStringLiteral("sqlite"));
    db.createPessoa();
    const QString sql = QStringLiteral("SELECT ID \"Código\", NOME \"Descrição\", CIDADE \"Cidade\" FROM PESSOA");

    TF_PesquisaGlobal7 seven;
    seven.setConnection(db.conn.get());
    ScriptedModal modal;
    modal.then([&](QDialog&) {
        seven.Word_Search->setText(QStringLiteral("a"));
        seven.B_Localiza->Click();
        seven.DBGrid1TitleClick(1);
        saveWindow(seven, QStringLiteral("lookup-pesquisa7.png"));
    });
    seven.Open(sql, 1, 2, 3, true);

    TF_PesquisaGlobal5 five;
    five.setConnection(db.conn.get());
    modal.then([&](QDialog&) {
        QTest::keyClicks(five.Word_Search, QStringLiteral("a"));
        five.Header->setFilterText(2, QStringLiteral("re"));
        five.SortByColumn(1, false);
        five.Rows().setRecNo(2);
        saveWindow(five, QStringLiteral("lookup-pesquisa5-local.png"));
    });
    five.Open(sql, 1, 2, 3, true, -1);

    TF_PesquisaGlobal5 server;
    server.setConnection(db.conn.get());
    modal.then([&](QDialog&) {
        server.SortByColumn(1, false);
        saveWindow(server, QStringLiteral("lookup-pesquisa5-server.png"));
    });
    server.Open(sql, 1, 2, 3, true, 4);
}
