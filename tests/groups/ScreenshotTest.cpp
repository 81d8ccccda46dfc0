// Pictures of the group screens on the demo database for review: runs only when
// VELTA_SCREENSHOT_DIR names a folder (scripts/screenshots/groups.sh sets it and runs this
// under a virtual display).
#include "framework/ModalRunner.h"
#include "framework/data/DBGrid.h"
#include "groups/F_GrupoDocumento.h"
#include "groups/F_GrupoDocumentoDetalhe.h"
#include "lookup/F_PesquisaGlobal7.h"
#include "support/DemoSession.h"
#include "support/Screenshots.h"

#include <QTabWidget>

using namespace velta;
using velta::test::saveWindow;

namespace {

using GroupScreenshots = velta::test::ScreenshotTest;

TEST_F(GroupScreenshots, ListDetailAndUserSearch)
{
    test::DemoSession demo(QStringLiteral("sqlite"));
    {
        TF_GrupoDocumento list;
        F_GrupoDocumento = &list;
        list.show();
        ASSERT_TRUE(list.Main_CDS->Locate(QStringLiteral("DESCRICAO"), QStringLiteral("FINANCEIRO")));
        saveWindow(list, QStringLiteral("groups-list.png"));

        ScriptedModal modal;
        modal.then([](QDialog& dlg) {
            auto& d = static_cast<TF_GrupoDocumentoDetalhe&>(dlg);
            saveWindow(d, QStringLiteral("groups-detail-folders.png"));
            d.PageControl1->setCurrentWidget(d.TabSheet2);
            saveWindow(d, QStringLiteral("groups-detail-users.png"));
            d.b_adicionausuario->Click();
            d.B_Sair->Click();
        });
        modal.then([](QDialog& search) { saveWindow(search, QStringLiteral("groups-user-search.png")); });
        list.B_Altera->Click();
    }
    ReleaseSharedSearchDialog();
}

} // namespace
