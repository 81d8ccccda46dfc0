// Pictures of the group screens on the demo database for review: runs only when
// VELTA_SCREENSHOT_DIR names a folder (scripts/screenshots/groups.sh sets it and runs this
// under a virtual display).
#include "framework/ModalRunner.h"
#include "framework/data/DBGrid.h"
#include "groups/GrupoDocumento.h"
#include "groups/GrupoDocumentoDetalhe.h"
#include "lookup/C_PesquisaGlobal7.h"
#include "session/GlobalLibrary.h"
#include "support/SessionDb.h"

#include <QDir>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace velta;

namespace {

void save(QWidget& w, const QString& name)
{
    w.show();
    w.raise();
    w.activateWindow();
    QTest::qWait(300);
    QPixmap shot;
    if (QGuiApplication::platformName() == u"xcb")
        shot = w.screen()->grabWindow(0, w.frameGeometry().x(), w.frameGeometry().y(),
                                      w.frameGeometry().width(), w.frameGeometry().height());
    if (shot.isNull())
        shot = w.grab();
    const QString path = QDir(qEnvironmentVariable("VELTA_SCREENSHOT_DIR")).filePath(name);
    ASSERT_TRUE(shot.save(path)) << path.toStdString();
}

TEST(GroupScreenshots, ListDetailAndUserSearch)
{
    if (qEnvironmentVariableIsEmpty("VELTA_SCREENSHOT_DIR"))
        GTEST_SKIP() << "VELTA_SCREENSHOT_DIR not set";
    test::SessionDb database(QStringLiteral("sqlite"));
    Global_Library = new TGlobal_Library;
    database.login(*Global_Library->DBXConnection);
    {
        TF_GrupoDocumento list;
        F_GrupoDocumento = &list;
        list.show();
        ASSERT_TRUE(list.Main_CDS->Locate(QStringLiteral("DESCRICAO"), QStringLiteral("FINANCEIRO")));
        save(list, QStringLiteral("groups-list.png"));

        ScriptedModal modal;
        modal.then([](QDialog& dlg) {
            auto& d = static_cast<TF_GrupoDocumentoDetalhe&>(dlg);
            save(d, QStringLiteral("groups-detail-folders.png"));
            d.PageControl1->setCurrentWidget(d.TabSheet2);
            save(d, QStringLiteral("groups-detail-users.png"));
            d.b_adicionausuario->Click();
            d.B_Sair->Click();
        });
        modal.then([](QDialog& search) { save(search, QStringLiteral("groups-user-search.png")); });
        list.B_Altera->Click();
    }
    ReleaseSharedSearchDialog();
    delete Global_Library;
    Global_Library = nullptr;
}

} // namespace
