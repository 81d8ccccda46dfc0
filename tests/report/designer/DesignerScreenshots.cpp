// Screenshots of the report designer for a person to look at: run by
// scripts/screenshots/designer under a real X server with VELTA_SCREENSHOT_DIR set; skipped
// otherwise.
#include "report/designer/DesignerFixtures.h"

#include "report/LayoutStore.h"
#include "report/designer/DesignCanvas.h"
#include "report/designer/ReportDesigner.h"
#include "report/viewer/PageViewer.h"
#include "support/Screenshots.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace velta::report;
using DesignerScreenshots = velta::test::ScreenshotTest;
using velta::test::saveScreen;

} // namespace

TEST_F(DesignerScreenshots, MasterDetailLayout)
{
    velta::test::OrdersData data;
    MemoryLayoutStore store;
    ReportDesigner designer;
    designer.setWindowTitle(QStringLiteral("Gerador de Relatórios"));
    designer.setAllowSaveToFile(true);
    designer.model().setPipelines(&data.set);
    designer.model().setPipelineVisible(QStringLiteral("_Reports"), false);
    designer.model().setStore(&store, QStringLiteral("PEDIDOS DO DIA"));
    velta::test::buildOrdersReport(designer.model());
    // The customer's name selected, as after a click on it.
    for (const Band* b : designer.model().layout().bands())
        for (const auto& e : b->elements)
            if (e.field == QLatin1String("CLIENTE"))
                designer.model().select(e.id);

    int step = 0;
    // A zero-delay single shot fires only once showMaximizedModal is running its event loop, so
    // every screenshot below is taken with the window already shown and laid out.
    QTimer::singleShot(0, &designer, [&] {
        QApplication::setActiveWindow(&designer);
        saveScreen(QStringLiteral("designer-master-detail.png"));
        designer.model().setZoom(150);
        designer.model().selectBand(designer.model().layout().body->children[0].detail.id);
        saveScreen(QStringLiteral("designer-detail-band-150.png"));
        // The preview dialog is handed to this hook, so the preview screenshot is taken from
        // inside it, after the dialog is resized to 1000×900.
        designer.runPreview = [&](QDialog& preview) {
            preview.resize(1000, 900);
            saveScreen(QStringLiteral("designer-preview.png"));
        };
        designer.action(QStringLiteral("A_Visualizar"))->trigger();
        // step reaches 1 only if the callback got past the preview, and the check after the modal
        // call depends on that.
        step = 1;
        // The close handler is cleared before close(), so nothing can keep the window open and
        // showMaximizedModal can return.
        designer.setCloseHandler({});
        designer.close();
    });
    // Blocks here until the timer callback closes the window.
    designer.showMaximizedModal();
    EXPECT_EQ(step, 1);
}
