// Screenshots of the preview for a person to look at: run by scripts/screenshots/preview under
// a real X server with VELTA_SCREENSHOT_DIR set; skipped otherwise.
#include "framework/ModalRunner.h"
#include "framework/print/CF_Preview7.h"
#include "report/viewer/PageViewer.h"
#include "report/viewer/SampleReport.h"
#include "support/Screenshots.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace velta::report;

// Fills only the fields needed for a text element. bold defaults to false.
Element text(ItemId id, const QString& value, RectMm rect, bool bold = false)
{
    Element e;
    e.id = id;
    e.kind = ElementKind::Text;
    e.text = value;
    e.rect = rect;
    e.font.bold = bold;
    return e;
}

// A price list: a title line and column heads on every page, one line per product.
Layout priceList()
{
    Layout layout = velta::test::sampleLayout();
    // Works on the sample layout's page header, which grows to 2200 to fit the title, the column
    // heads and the rule.
    Band& header = *layout.pageHeader;
    header.height = 2200;
    Element title = text(10, QStringLiteral("Lista de preços"), {0, 0, 12000, 900}, true);
    title.font.pointSize = 16;
    header.elements.push_back(title);
    // Index 0 is the element the sample header already had, not the title pushed just before. It
    // moves to the right at x 13000 and is right-aligned.
    header.elements[0].rect = {13000, 200, 6000, 600};
    header.elements[0].align = HAlign::Right;
    header.elements.push_back(text(11, QStringLiteral("Produto"), {0, 1400, 9000, 600}, true));
    Element priceHead = text(12, QStringLiteral("Preço"), {14000, 1400, 5000, 600}, true);
    priceHead.align = HAlign::Right;
    header.elements.push_back(priceHead);
    Element rule;
    rule.id = 13;
    rule.kind = ElementKind::Line;
    // A line with zero height and full width 19000, at y 2100, just under the heads, which end at
    // 1400 + 600 = 2000.
    rule.rect = {0, 2100, 19000, 0};
    header.elements.push_back(rule);

    Band& detail = layout.body->detail;
    Element price;
    price.id = 14;
    price.kind = ElementKind::Field;
    price.pipeline = QStringLiteral("ITENS");
    price.field = QStringLiteral("PRECO");
    price.format = QStringLiteral("#,##0.00");
    price.align = HAlign::Right;
    // Uses the same x and width as the "Preço" head (14000, 5000), so prices sit right-aligned
    // under it.
    price.rect = {14000, 0, 5000, 500};
    detail.elements.push_back(price);
    return layout;
}

using PreviewScreenshots = velta::test::ScreenshotTest;
using velta::test::saveScreen;

} // namespace

// Saves two screenshots of a 180-line price list: one at the default zoom on page 2, and one after
// picking the combo's second item.
TEST_F(PreviewScreenshots, PageWidthAndWholePage)
{
    MemoryPipeline items(QStringLiteral("ITENS"), {QStringLiteral("NOME"), QStringLiteral("PRECO")});
    for (int i = 1; i <= 180; ++i)
        items.addRow({QStringLiteral("Produto %1").arg(i, 3, 10, QLatin1Char('0')),
                      1000.0 + i * 37.25});
    PipelineSet set;
    set.add(&items);
    ReportRun run(priceList(), set);

    velta::TCF_Preview7 preview;
    velta::ScriptedModal modal;
    modal.then([&](QDialog&) {
        QApplication::setActiveWindow(&preview);
        // Polls up to 200 times at 10 ms, about 2 seconds, until the preview reports generated and
        // the run has stopped. The assert below catches a timeout.
        for (int i = 0; i < 200 && !(preview.Generated() && !run.isRunning()); ++i)
            QTest::qWait(10);
        ASSERT_TRUE(preview.ppViewer1->finished());
        preview.ppViewer1->gotoPage(2);
        saveScreen(QStringLiteral("preview-page-width.png"));
        // setCurrentIndex alone does not emit QComboBox::activated, so the signal is emitted by
        // hand to reach the preview's handler, as a user's pick would.
        preview.AdrockComboBox1->setCurrentIndex(1);
        emit preview.AdrockComboBox1->activated(1);
        saveScreen(QStringLiteral("preview-whole-page.png"));
    });
    // The step passed to modal.then runs while Execute's dialog is up, and Execute returns once
    // the dialog closes.
    preview.Execute(run);
}
