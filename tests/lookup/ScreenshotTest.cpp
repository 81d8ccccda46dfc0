// Pictures of both search dialogs for a look by eye. Runs only when VELTA_SCREENSHOT_DIR
// names a folder (scripts/screenshots/lookup.sh sets it and runs this under Xvfb).
#include "LookupDb.h"
#include "framework/ModalRunner.h"
#include "lookup/C_PesquisaGlobal5.h"
#include "lookup/C_PesquisaGlobal7.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTest>

using namespace velta;

namespace {

void shoot(QWidget& w, const QString& name)
{
    w.raise();
    w.activateWindow();
    QTest::qWait(300);
    const QString dir = qEnvironmentVariable("VELTA_SCREENSHOT_DIR");
    QPixmap shot = w.screen()->grabWindow(0, w.frameGeometry().x(), w.frameGeometry().y(),
                                          w.frameGeometry().width(), w.frameGeometry().height());
    if (shot.isNull() || shot.toImage().allGray())
        shot = w.grab();
    EXPECT_TRUE(shot.save(QDir(dir).filePath(name))) << name.toStdString();
}

} // namespace

TEST(Screenshots, SearchDialogs)
{
    if (qEnvironmentVariableIsEmpty("VELTA_SCREENSHOT_DIR"))
        GTEST_SKIP() << "VELTA_SCREENSHOT_DIR not set";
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
        shoot(seven, QStringLiteral("lookup-pesquisa7.png"));
    });
    seven.Open(sql, 1, 2, 3, true);

    TF_PesquisaGlobal5 five;
    five.setConnection(db.conn.get());
    modal.then([&](QDialog&) {
        QTest::keyClicks(five.Word_Search, QStringLiteral("a"));
        five.Header->setFilterText(2, QStringLiteral("re"));
        five.SortByColumn(1, false);
        five.Rows().setRecNo(2);
        shoot(five, QStringLiteral("lookup-pesquisa5-local.png"));
    });
    five.Open(sql, 1, 2, 3, true, -1);

    TF_PesquisaGlobal5 server;
    server.setConnection(db.conn.get());
    modal.then([&](QDialog&) {
        server.SortByColumn(1, false);
        shoot(server, QStringLiteral("lookup-pesquisa5-server.png"));
    });
    server.Open(sql, 1, 2, 3, true, 4);
}
