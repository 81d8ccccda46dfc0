// Screenshots of the printing screen with a full parameter panel and of the preview of the
// demo master/detail report. Run by scripts/screenshots/printing.sh under Xvfb with
// VELTA_SCREENSHOT_DIR set; skipped otherwise.
#include "framework/print/CF_Preview7.h"
#include "lookup/EditEvents.h"
#include "printing/F_ImprimeDocumento.h"
#include "support/DemoSession.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace velta;

namespace {

void settle()
{
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
}

} // namespace

TEST(PrintingScreenshots, ScreenAndPreview)
{
    const QString dir = qEnvironmentVariable("VELTA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VELTA_SCREENSHOT_DIR not set";
    // Confirms the typed code as leaving the edit does: the lookup resolves the description,
    // then the screen builds the panel.
    const auto confirmCode = [](TF_ImprimeDocumento& s) {
        EditEvents::find(s.edtDocumento)->OnExit(s.edtDocumento);
    };
    test::DemoSession demo(QStringLiteral("sqlite"));

    TF_ImprimeDocumento screen;
    screen.show();
    screen.edtDocumento->setText(QString::number(demo.templateId(QStringLiteral("Pedidos por período"))));
    confirmCode(screen);
    screen.gbParametros->findChild<QPlainTextEdit*>(QStringLiteral("UFS"))->setPlainText("RJ\nSP");
    settle();
    EXPECT_TRUE(screen.grab().save(QDir(dir).filePath(QStringLiteral("printing-screen.png"))));

    // The same panel on a display too short for it: the screen scrolls.
    {
        TF_ImprimeDocumento shortScreen;
        shortScreen.setDisplayHeight(270);
        shortScreen.show();
        shortScreen.edtDocumento->setText(screen.edtDocumento->text());
        confirmCode(shortScreen);
        settle();
        EXPECT_TRUE(shortScreen.grab().save(QDir(dir).filePath(QStringLiteral("printing-screen-short.png"))));
    }

    screen.edtDocumento->setText(QString::number(demo.templateId(QStringLiteral("Clientes e pedidos"))));
    confirmCode(screen);
    bool grabbed = false;
    int tries = 0;
    std::function<void()> poll = [&] {
        if (CF_Preview7 && CF_Preview7->isVisible() && (CF_Preview7->Generated() || ++tries > 50)) {
            settle();
            grabbed = CF_Preview7->grab().save(QDir(dir).filePath(QStringLiteral("printing-preview.png")));
            CF_Preview7->done(0);
            return;
        }
        QTimer::singleShot(100, poll);
    };
    QTimer::singleShot(100, poll);
    screen.B_VisualizaClick(screen.B_Visualiza);
    EXPECT_TRUE(grabbed);
}
