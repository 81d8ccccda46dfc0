// A picture of the field placement editor beside the LibreOffice window with the demo contract
// open, as "A&brir Arquivo" on the template detail shows them: the module's windows minimised,
// the editor on top; after a placeholder was dragged into the document with the mouse; and once
// the editor has closed (the module's windows back). Taken only when VELTA_SCREENSHOT_DIR is set and the office is installed
// (scripts/screenshots/placement.sh runs it under Xvfb with a window manager).
#include "templates/TemplateScreens.h"

#include "printing/office/LibreOfficeSuite.h"
#include "demo/DemoContent.h"
#include "support/Screenshots.h"
#include "templates/F_ModeloDocumentoDetalheArquivo.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

using namespace velta;

namespace {

class PlacementEditorScreenshot : public test::TemplateScreens {
protected:
    void SetUp() override
    {
        if (test::screenshotDir().isEmpty())
            GTEST_SKIP() << "VELTA_SCREENSHOT_DIR not set";
        if (!LibreOfficeSuite::OfficeInstalled())
            GTEST_SKIP() << "LibreOffice or its SDK is not installed";
        TemplateScreens::SetUp();
    }
};

} // namespace

TEST_P(PlacementEditorScreenshot, EditorBesideTheDemoContract)
{
    ScriptedDialogs dialogs;
    ScriptedModal modal;
    select(templateId(demo::documentTemplates().value(0)));
    modal.then([&](QDialog& dlg) {
        auto& d = static_cast<TF_ModeloDocumentoDetalhe&>(dlg);
        QTest::qWait(500); // the window manager takes the detail in, as before any click
        d.B_AbrirArquivo->click();
        auto* editor = qobject_cast<TF_ModeloDocumentoDetalheArquivo*>(d.PlacementEditor());
        ASSERT_TRUE(editor);
        ASSERT_TRUE(editor->OpenOfficeDocument());
        editor->ListBox1->setCurrentRow(1);
        editor->activateWindow();
        QTest::qWait(4000); // the office window maps and paints in its own process
        test::saveScreen(QStringLiteral("placement-editor.png"));

        // A drag as the user makes it, where the display can be driven: pressed on <<CIDADE>>,
        // carried over the office window's page and let go there. The placeholder lands at the
        // document's cursor, at its start.
        if (!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            const QRect item = editor->ListBox1->visualItemRect(editor->ListBox1->item(2));
            const QPoint from = editor->ListBox1->viewport()->mapToGlobal(item.center());
            const QPoint to = editor->screen()->geometry().center() - QPoint(200, 200);
            QProcess::startDetached(
                QStringLiteral("sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("xdotool mousemove %1 %2 mousedown 1 sleep 0.3 mousemove %3 %4 "
                                "sleep 0.3 mousemove %5 %6 sleep 0.5 mouseup 1")
                     .arg(from.x()).arg(from.y()).arg(from.x() - 40).arg(from.y())
                     .arg(to.x()).arg(to.y())});
            QTest::qWait(5000);
            auto& office = static_cast<LibreOfficeSuite&>(editor->officeSuite());
            const QString text = office.OpenOfficeText(editor->OpenOfficeDocument());
            EXPECT_TRUE(text.startsWith(QStringLiteral("<<CIDADE>>CONTRATO DE FORNECIMENTO")))
                << text.left(80).toStdString();
            EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("<<CIDADE>>"));
            test::saveScreen(QStringLiteral("placement-editor-dragged.png"));
        }
        editor->btnSair->click();
        QTest::qWait(1000);
        test::saveScreen(QStringLiteral("placement-editor-closed.png"));
    });
    list_->B_Altera->Click();
    EXPECT_TRUE(dialogs.requests().isEmpty()) << dialogs.texts().join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Backends, PlacementEditorScreenshot, ::testing::Values(QStringLiteral("sqlite")),
                         [](const auto& info) { return info.param.toStdString(); });
