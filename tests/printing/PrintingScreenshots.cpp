// Screenshots of the printing screen with a full parameter panel, of the preview of the demo
// master/detail report, of every demo template as it opens and of the progress of a document
// run of many copies. Run by scripts/screenshots/printing.sh under Xvfb with
// VELTA_SCREENSHOT_DIR set; skipped otherwise.
#include "demo/DemoContent.h"
#include "framework/DialogService.h"
#include "framework/print/CF_Preview7.h"
#include "lookup/vlPesquisa.h"
#include "printing/OfficeDocuments.h"
#include "support/FakeOfficeSuite.h"
#include "support/Screenshots.h"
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

namespace {

// Answers the messages as scripted, but shows the real progress window and photographs the
// screen once `at` copies are done.
class PhotographedProgress : public ScriptedDialogs {
public:
    int at = 20;
    bool taken = false;
    std::unique_ptr<ProgressWindow> progress(const DialogRequest& request) override
    {
        class Window : public ProgressWindow {
        public:
            Window(PhotographedProgress& owner, std::unique_ptr<ProgressWindow> real)
                : owner_(owner), real_(std::move(real))
            {
            }
            bool step(int done, const QString& label) override
            {
                const bool goOn = real_->step(done, label);
                if (done == owner_.at) {
                    settle();
                    test::saveScreen(QStringLiteral("printing-contract-progress.png"));
                    owner_.taken = true;
                }
                return goOn;
            }

        private:
            PhotographedProgress& owner_;
            std::unique_ptr<ProgressWindow> real_;
        };
        ScriptedDialogs::progress(request);
        return std::make_unique<Window>(*this, QtDialogService().progress(request));
    }
};

} // namespace

// Each demo template as it opens, its lookups tabbed out; then the demo contract for every
// customer, its progress window photographed halfway.
TEST(PrintingScreenshots, DemoTemplatesAndContractProgress)
{
    if (test::screenshotDir().isEmpty())
        GTEST_SKIP() << "VELTA_SCREENSHOT_DIR not set";
    test::DemoSession demo(QStringLiteral("sqlite"));
    TF_ImprimeDocumento screen;
    screen.move(40, 40);
    screen.show();
    int n = 0;
    for (const QString& name : demo::reportTemplates() + demo::documentTemplates()) {
        screen.edtDocumento->setText(QString::number(demo.templateId(name)));
        EditEvents::find(screen.edtDocumento)->OnExit(screen.edtDocumento);
        for (TvlPesquisa* lookup : screen.gbParametros->findChildren<TvlPesquisa*>())
            lookup->CorvantaOptions().ReturnExit(lookup->CorvantaOptions().Return());
        settle();
        test::saveWindow(screen, QStringLiteral("printing-demo-%1.png").arg(++n));
    }

    SetOfficeSuiteFactory([] { return std::make_unique<FakeOfficeSuite>(); });
    struct Restore {
        ~Restore()
        {
            ReleaseOfficeDocuments();
            SetOfficeSuiteFactory({});
        }
    } restore;
    PhotographedProgress dialogs;
    screen.gbParametros->findChild<QLineEdit*>(QStringLiteral("ID_CLIENTE"))->clear();
    screen.B_VisualizaClick(screen.B_Visualiza);
    EXPECT_TRUE(dialogs.taken);
}
