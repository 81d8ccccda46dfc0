// Pictures of the group screens on the demo database for review: runs only when
// VELTA_SCREENSHOT_DIR names a folder (scripts/screenshots/groups.sh sets it and runs this
// under a virtual display).
#include "framework/DialogService.h"
#include "framework/ModalRunner.h"
#include "framework/data/DBGrid.h"
#include "groups/F_GrupoDocumento.h"
#include "groups/F_GrupoDocumentoDetalhe.h"
#include "lookup/F_PesquisaGlobal7.h"
#include "support/DemoSession.h"
#include "support/Screenshots.h"

#include <QApplication>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using namespace velta;
using velta::test::saveScreen;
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

// Answers questions Yes and shows every other message as the module does (the production
// dialog service), taking a picture of the whole screen while it is up.
class PhotographedDialogs : public QtDialogService {
public:
    explicit PhotographedDialogs(QString picture)
        : picture_(std::move(picture)), previous_(DialogService::install(this))
    {
    }
    ~PhotographedDialogs() override { DialogService::install(previous_); }

    MsgButton message(const DialogRequest& request) override
    {
        if (request.buttons & QMessageBox::Yes)
            return QMessageBox::Yes;
        texts << request.text;
        QTimer::singleShot(300, [this] {
            saveScreen(picture_);
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
        });
        return QtDialogService::message(request);
    }

    QStringList texts;

private:
    QString picture_;
    DialogService* previous_;
};

// The refusals to delete a folder that still holds templates, on the group's detail screen,
// and its group, on the list.
TEST_F(GroupScreenshots, AFolderHoldingTemplatesIsKept)
{
    test::DemoSession demo(QStringLiteral("sqlite"));
    {
        TF_GrupoDocumento list;
        F_GrupoDocumento = &list;
        list.show();
        ASSERT_TRUE(list.Main_CDS->Locate(QStringLiteral("DESCRICAO"), QStringLiteral("COMERCIAL")));
        PhotographedDialogs dialogs(QStringLiteral("groups-folder-refused.png"));
        ScriptedModal modal;
        modal.then([](QDialog& dlg) {
            auto& d = static_cast<TF_GrupoDocumentoDetalhe&>(dlg);
            d.show();
            QApplication::setActiveWindow(&d);
            d.cxGrid1->setFocus();
            ASSERT_TRUE(d.CDS_GrupoDocumentoPasta->Locate(QStringLiteral("DESCRICAO"),
                                                          QStringLiteral("PEDIDOS")));
            QTest::keyClick(d.cxGrid1, Qt::Key_Delete, Qt::ControlModifier);
            EXPECT_EQ(d.CDS_GrupoDocumentoPasta->RecordCount(), 2);
            saveWindow(d, QStringLiteral("groups-folder-kept.png"));
            d.B_Sair->Click();
        });
        list.B_Altera->Click();
        EXPECT_EQ(dialogs.texts.size(), 1);

        // The group itself: the update-error dialog says why it stays.
        modal.then([](QDialog& d) {
            saveWindow(d, QStringLiteral("groups-group-refused.png"));
            d.reject();
        });
        QTest::mouseClick(list.B_Exclui, Qt::LeftButton);
        EXPECT_EQ(list.Main_CDS->RecordCount(), 2);
    }
    ReleaseSharedSearchDialog();
}

} // namespace
