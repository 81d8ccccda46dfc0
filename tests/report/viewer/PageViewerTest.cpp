/*
 * Drives PageViewer over finished blank documents and a report that is still running. The checks
 * cover zoom settings, moving between pages, clamping of scroll positions, pages shown as they are
 * produced, and printing. ViewerTest shows a 600×500 viewer and waits until it is exposed, so that
 * sizes and scroll ranges come from a real viewport. Printing goes through the printSetup and
 * printOutput hooks, which the tests replace to count calls and decide whether to print.
 */
#include "report/viewer/PageViewer.h"

#include "report/viewer/SampleReport.h"

#include <QPrinter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using velta::report::Document;
using velta::report::PageViewer;
using Zoom = velta::report::PageViewer::ZoomSetting;

namespace {

// A finished A4 document of `pages` blank pages.
std::shared_ptr<Document> blankDocument(int pages)
{
    // 21000×29700 is 210×297 mm in hundredths of a millimetre, the same unit that the 2540 per
    // inch in the zoom check assumes.
    auto doc = std::make_shared<Document>(velta::report::PageSetup{});
    for (int i = 0; i < pages; ++i) {
        auto& page = doc->addPage();
        // Page numbers start at 1, the same numbers that navigation and the status text use.
        page.number = i + 1;
        page.width = 21000;
        page.height = 29700;
    }
    // finish() marks the document complete; the print test shows that an unfinished document is
    // refused.
    doc->finish();
    return doc;
}

struct ViewerTest : ::testing::Test {
    ViewerTest()
    {
        viewer.resize(600, 500);
        viewer.show();
        // Until the window is exposed, the viewport sizes that every test measures are not final.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    }
    PageViewer viewer;
};

} // namespace

TEST_F(ViewerTest, ZoomSettingsScaleThePage)
{
    viewer.setDocument(blankDocument(2));
    const double dpi = viewer.screenDpi();

    viewer.setZoomSetting(Zoom::PageWidth);
    // Processing events lets the scroll bars show or hide, and that changes the client width the
    // page is fitted to.
    QCoreApplication::processEvents(); // the scroll bars show or hide
    // The page fills the width left by the vertical bar, less the margins.
    EXPECT_GT(viewer.verticalRange(), viewer.clientHeight());
    EXPECT_NEAR(viewer.pageRect().width(), viewer.clientWidth() - 20, 1);
    // A horizontal range equal to the client width means nothing is left to scroll sideways at
    // page width.
    EXPECT_EQ(viewer.horizontalRange(), viewer.clientWidth());

    viewer.setZoomSetting(Zoom::WholePage);
    QCoreApplication::processEvents();
    const QRect whole = viewer.pageRect();
    EXPECT_TRUE(viewer.viewport()->rect().contains(whole));
    EXPECT_NEAR(whole.height(), viewer.clientHeight() - 20, 1); // A4 is taller than wide
    EXPECT_EQ(viewer.verticalRange(), viewer.clientHeight());

    for (int percent : {10, 50, 100, 150}) {
        viewer.setZoomPercentage(percent);
        QCoreApplication::processEvents();
        EXPECT_EQ(viewer.zoomSetting(), Zoom::Percentage);
        // Expected width is 21000 × percent/100 × dpi/2540. For example, at 100% on a 96 dpi
        // screen: 21000 × 96 / 2540 ≈ 793.7 px.
        EXPECT_NEAR(viewer.pageRect().width(), 21000 * percent / 100.0 * dpi / 2540, 1)
            << percent;
    }
}

TEST_F(ViewerTest, NavigationMovesWithinThePagesAndNotifies)
{
    viewer.setDocument(blankDocument(5));
    EXPECT_EQ(viewer.currentPage(), 1);
    // The spy is created after setDocument, so the initial move to page 1 is not counted.
    QSignalSpy changes(&viewer, &PageViewer::pageChanged);

    viewer.priorPage(); // nothing before page 1
    EXPECT_EQ(viewer.currentPage(), 1);
    viewer.nextPage();
    viewer.nextPage();
    EXPECT_EQ(viewer.currentPage(), 3);
    viewer.lastPage();
    EXPECT_EQ(viewer.currentPage(), 5);
    viewer.nextPage(); // nothing after the last
    EXPECT_EQ(viewer.currentPage(), 5);
    viewer.firstPage();
    EXPECT_EQ(viewer.currentPage(), 1);

    // There are four changes (to 2, 3, 5 and 1). priorPage on page 1 and nextPage on the last page
    // emit nothing.
    ASSERT_EQ(changes.size(), 4);
    EXPECT_EQ(changes.at(1).at(0).toInt(), 3);
    EXPECT_EQ(changes.at(2).at(0).toInt(), 5);

    // Numbers outside the document land on its first or last page.
    const std::pair<int, int> cases[] = {{3, 3}, {0, 1}, {-7, 1}, {99, 5}, {5, 5}};
    for (const auto& [asked, shown] : cases) {
        viewer.gotoPage(asked);
        EXPECT_EQ(viewer.currentPage(), shown) << asked;
    }
    EXPECT_EQ(viewer.statusText(), QStringLiteral("Página 5 de 5"));
}

TEST_F(ViewerTest, ScrollPositionsAreClampedToTheRange)
{
    viewer.setDocument(blankDocument(1));
    viewer.setZoomPercentage(150);
    // The largest vertical position is the range minus the visible height, and the same holds
    // horizontally.
    const int bottom = viewer.verticalRange() - viewer.clientHeight();
    const int right = viewer.horizontalRange() - viewer.clientWidth();
    ASSERT_GT(bottom, 0);
    ASSERT_GT(right, 0);

    viewer.setVerticalPosition(-40);
    EXPECT_EQ(viewer.verticalPosition(), 0);
    viewer.setVerticalPosition(bottom + 1000);
    EXPECT_EQ(viewer.verticalPosition(), bottom);
    viewer.setHorizontalPosition(right + 1);
    EXPECT_EQ(viewer.horizontalPosition(), right);

    // The page moves with the scroll position.
    const int topWhenScrolled = viewer.pageRect().top();
    viewer.setVerticalPosition(0);
    // The page moved up by exactly the scroll distance, so returning to 0 brings it back down by
    // `bottom`.
    EXPECT_EQ(viewer.pageRect().top() - topWhenScrolled, bottom);
    EXPECT_GT(viewer.scrollIncrement(), 0);

    // Another page starts at its top.
    viewer.setDocument(blankDocument(2));
    // bottom comes from the one-page document at 150%, which only serves as a position away from
    // the top; after nextPage the view starts at the new page's top.
    viewer.setVerticalPosition(bottom);
    viewer.nextPage();
    EXPECT_EQ(viewer.verticalPosition(), 0);
}

TEST_F(ViewerTest, PagesShowWhileTheReportRuns)
{
    velta::test::SampleReport report(400);
    viewer.setReport(report.run.get());
    QSignalSpy statuses(&viewer, &PageViewer::statusChanged);

    // What the screen shows when the first page has just been made and reported.
    bool sawFirst = false;
    QImage firstShown;
    QString statusAtFirst;
    // Runs for each status the report emits. It keeps checking until a status arrives while the
    // viewer is running, shows page 1 of exactly one page, and is not finished. It then captures
    // the status text and a grab of the viewport at that moment.
    QObject::connect(report.run.get(), &velta::report::ReportRun::statusChanged, &viewer,
                     [&] {
                         if (sawFirst || !viewer.running())
                             return;
                         sawFirst = viewer.currentPage() == 1 && viewer.pageCount() == 1
                                    && !viewer.finished();
                         statusAtFirst = viewer.statusText();
                         firstShown = viewer.viewport()->grab().toImage();
                     });
    // run() returns only when the report is done, which the checks on finished() below rely on.
    report.run->run();

    ASSERT_TRUE(sawFirst);
    EXPECT_TRUE(statusAtFirst.startsWith(QStringLiteral("Página 1 - "))) << statusAtFirst.toStdString();
    // The final status differs from the one seen while the report was still running.
    EXPECT_NE(statusAtFirst, viewer.statusText());
    // The page was painted: its middle is paper, not the grey around it.
    const QRect page = viewer.pageRect();
    // Samples 5 px below the page's top edge at its horizontal centre in the early grab, using the
    // page rectangle as measured after the run.
    EXPECT_EQ(firstShown.pixelColor(page.center().x(), page.top() + 5), QColor(Qt::white));

    ASSERT_TRUE(viewer.finished());
    const int pages = viewer.pageCount();
    EXPECT_GE(pages, 5);
    EXPECT_EQ(viewer.currentPage(), 1);
    EXPECT_EQ(viewer.statusText(), QStringLiteral("Página 1 de %1").arg(pages));
    // Progress statuses come while the report runs, then at least one for the final position.
    EXPECT_GT(statuses.size(), 2); // progress while running, then the position
}

TEST_F(ViewerTest, PrintAsksFirstAndPrintsTheFinishedDocument)
{
    viewer.setDocument(blankDocument(3));
    int printed = 0;
    int asked = 0;
    bool accept = false;
    // The printer arrives preset to pages 1 to 3. The hook's return value decides whether printing
    // goes ahead.
    viewer.printSetup = [&](QPrinter& printer) {
        ++asked;
        EXPECT_EQ(printer.fromPage(), 1);
        EXPECT_EQ(printer.toPage(), 3);
        return accept;
    };
    viewer.printOutput = [&](const Document& doc, QPrinter&) {
        EXPECT_EQ(&doc, viewer.document().get());
        ++printed;
    };

    // When setup returns false, print() returns false and printOutput is not called.
    EXPECT_FALSE(viewer.print()); // cancelled
    accept = true;
    EXPECT_TRUE(viewer.print());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(printed, 1);

    // An unfinished document is not printed.
    auto growing = std::make_shared<Document>(velta::report::PageSetup{});
    // The page is added but finish() is never called, so print() refuses without asking; asked
    // stays at 2.
    growing->addPage();
    viewer.setDocument(growing);
    EXPECT_FALSE(viewer.print());
    EXPECT_EQ(asked, 2);
}
