// Pictures of the module as a user meets it, in Portuguese throughout: Qt's own message boxes,
// the grid print preview, the print dialog, a list's menu, the printing screen with its lookup
// descriptions and the search dialog over it. Run by scripts/screenshots/module.sh under a
// virtual display with a window manager; skipped unless VELTA_SCREENSHOT_DIR is set.
#include "framework/DialogService.h"
#include "framework/ModalRunner.h"
#include "groups/F_GrupoDocumento.h"
#include "lookup/EditEvents.h"
#include "lookup/F_PesquisaGlobal7.h"
#include "lookup/vlPesquisa.h"
#include "printing/F_ImprimeDocumento.h"
#include "support/DemoSession.h"
#include "support/Screenshots.h"
#include "templates/F_ModeloDocumento.h"
#include "templates/F_ModeloDocumentoDetalhe.h"

#include <QApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace velta;
using velta::test::saveScreen;
using velta::test::saveWindow;

namespace {

using ModuleScreenshots = velta::test::ScreenshotTest;

// Shows the next requests as the module does (the production dialog service), photographing
// the whole screen while each is up and then closing it; later requests are answered No (or
// OK, or cancelled) without showing.
class PhotographedDialogs : public QtDialogService {
public:
    explicit PhotographedDialogs(QStringList pictures)
        : pictures_(std::move(pictures)), previous_(DialogService::install(this))
    {
    }
    ~PhotographedDialogs() override { DialogService::install(previous_); }

    MsgButton message(const DialogRequest& request) override
    {
        if (!photograph())
            return request.buttons.testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok;
        return QtDialogService::message(request);
    }
    bool print(const DialogRequest& request, QPrinter& printer) override
    {
        if (!photograph())
            return false;
        QtDialogService::print(request, printer);
        return false;
    }

private:
    bool photograph()
    {
        if (pictures_.isEmpty())
            return false;
        const QString picture = pictures_.takeFirst();
        QTimer::singleShot(600, [picture] {
            saveScreen(picture);
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
        });
        return true;
    }

    QStringList pictures_;
    DialogService* previous_;
};

TEST_F(ModuleScreenshots, PortugueseThroughout)
{
    test::DemoSession demo(QStringLiteral("sqlite"));
    {
        TF_ModeloDocumento list;
        F_ModeloDocumento = &list;
        list.show();
        saveWindow(list, QStringLiteral("module-template-list.png"));

        // The list's menu: key names as users read them.
        list.Main_PopupMenu->popup(list.mapToGlobal(QPoint(200, 150)));
        saveScreen(QStringLiteral("module-list-menu.png"));
        list.Main_PopupMenu->close();

        // Deleting asks Sim/Não.
        {
            PhotographedDialogs dialogs({QStringLiteral("module-question-delete.png")});
            list.B_Exclui->Click();
        }
        // Leaving a changed detail asks Sim/Não/Cancelar.
        {
            PhotographedDialogs dialogs({QStringLiteral("module-question-save.png")});
            ScriptedModal modal;
            modal.then([](QDialog& dlg) {
                auto& d = static_cast<TF_ModeloDocumentoDetalhe&>(dlg);
                d.show();
                if (auto* description = d.findChild<QLineEdit*>(QStringLiteral("DBEditDESCRICAO")))
                    QTest::keyClicks(description, QStringLiteral(" (revisado)"));
                d.B_Sair->click();
                if (d.isVisible())
                    d.reject();
            });
            list.B_Altera->Click();
        }
        // The grid print preview, and its print dialog.
        list.B_Print->Click();
        QTest::qWait(500);
        saveScreen(QStringLiteral("module-grid-preview.png"));
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* preview = qobject_cast<QPrintPreviewDialog*>(w))
                preview->close();
        {
            PhotographedDialogs dialogs({QStringLiteral("module-print-dialog.png")});
            QPrinter printer;
            PrintDialog(printer, QStringLiteral("Imprimir"));
        }
        F_ModeloDocumento = nullptr;
    }

    // The printing screen: descriptions in full, and the shared search over the screen.
    {
        TF_ImprimeDocumento screen;
        screen.show();
        screen.move(300, 200);
        screen.edtDocumento->setText(QString::number(demo.templateId(QStringLiteral("Pedidos do cliente"))));
        EditEvents::find(screen.edtDocumento)->OnExit(screen.edtDocumento);
        auto* edit = screen.gbParametros->findChild<QLineEdit*>(QStringLiteral("ID_CLIENTE"));
        ASSERT_NE(edit, nullptr);
        edit->setText(QStringLiteral("1"));
        EditEvents::find(edit)->OnExit(edit);
        saveWindow(screen, QStringLiteral("module-printing-description.png"));
        {
            PhotographedDialogs dialogs({QStringLiteral("module-printing-not-found.png")});
            edit->setText(QStringLiteral("99999"));
            EditEvents::find(edit)->OnExit(edit);
        }
        saveWindow(screen, QStringLiteral("module-printing-not-found-label.png"));

        ScriptedModal modal;
        modal.then([](QDialog& search) {
            saveScreen(QStringLiteral("module-printing-search.png"));
            search.reject();
        });
        screen.gbParametros->findChild<TvlPesquisa*>(QStringLiteral("psqID_CLIENTE"))->click();

        screen.edtDocumento->setText(QString::number(demo.templateId(QStringLiteral("Pedidos por período"))));
        EditEvents::find(screen.edtDocumento)->OnExit(screen.edtDocumento);
        modal.then([](QDialog& search) {
            saveScreen(QStringLiteral("module-printing-list-search.png"));
            search.reject();
        });
        screen.gbParametros->findChild<QToolButton*>(QStringLiteral("psqUFS"))->click();
        auto* date = screen.gbParametros->findChild<QDateEdit*>(QStringLiteral("DATA_INI"));
        ASSERT_NE(date, nullptr);
        // Tab into the date input and type a whole date.
        screen.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
        screen.edtDocumento->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(screen.edtDocumento, Qt::Key_Tab);
        ASSERT_TRUE(date->hasFocus());
        QTest::keyClicks(date, QStringLiteral("0101202"));
        saveWindow(screen, QStringLiteral("module-printing-date-typing.png"));
        QTest::keyClick(date, Qt::Key_4);
        saveWindow(screen, QStringLiteral("module-printing-date-typed.png"));
    }
    ReleaseSharedSearchDialog();
}

} // namespace
