/*
 * Tests the preview screen by opening it on a generated sample report and driving it with keys
 * sent to its page box, combo picks and button clicks. withPreview sets up a scripted modal: once
 * the preview is shown and reports Generated, it runs the test's step, then checks that no
 * scripted step is left and counts the report's started signals. The checks cover the opening
 * state, page and scroll movement, zoom items, page number errors, printing through scripted
 * dialogs, and closing while a large report is still rendering.
 */
#include "framework/print/CF_Preview7.h"

#include "framework/DialogService.h"
#include "framework/ModalRunner.h"
#include "framework/NumEdit.h"
#include "report/viewer/PageViewer.h"
#include "report/viewer/SampleReport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using velta::TCF_Preview7;
using velta::report::PageViewer;
using Zoom = velta::report::PageViewer::ZoomSetting;

namespace {

bool waitFor(const std::function<bool()>& condition)
{
    // Checks up to 200 times at 5 ms, about 1 second. The final call decides the result, so false
    // means the condition never held in time.
    for (int i = 0; i < 200 && !condition(); ++i)
        QTest::qWait(5);
    return condition();
}

// Opens a preview on a report of `rows` lines and runs `step` on it while it is shown, once
// the report has been generated. Returns how many times the report was generated.
int withPreview(velta::test::SampleReport& report, const std::function<void(TCF_Preview7&)>& step)
{
    // Counts ReportRun::started for this one showing; that count is the value returned.
    QSignalSpy runs(report.run.get(), &velta::report::ReportRun::started);
    TCF_Preview7 preview;
    velta::ScriptedModal modal;
    modal.then([&](QDialog&) {
        QApplication::setActiveWindow(&preview);
        EXPECT_TRUE(waitFor([&] { return preview.Generated(); }));
        step(preview);
    });
    preview.Execute(*report.run);
    // A scripted step still pending here means the dialog closed, or never showed, before the step
    // ran.
    EXPECT_EQ(modal.pending(), 0);
    return runs.size();
}

void key(TCF_Preview7& p, int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // Keys go to NumEdit1, the box holding the page number, which has the focus while the preview
    // is shown.
    QTest::keyClick(p.NumEdit1, Qt::Key(k), mods);
}

} // namespace

// Opening generates once. Moving the focus away and back does not start a second run, and a later
// showing runs again.
TEST(Preview, OpeningGeneratesTheReportOncePerShowing)
{
    velta::test::SampleReport report(400);
    const int runs = withPreview(report, [](TCF_Preview7& p) {
        PageViewer* v = p.ppViewer1;
        EXPECT_TRUE(p.NumEdit1->hasFocus());
        EXPECT_EQ(p.AdrockComboBox1->currentIndex(), 0);
        EXPECT_EQ(v->zoomSetting(), Zoom::PageWidth);
        EXPECT_TRUE(v->finished());
        EXPECT_EQ(v->currentPage(), 1);
        EXPECT_EQ(p.NumEdit1->Value(), 1);
        // The status reads "Página 1 de N", where N is the viewer's page count.
        EXPECT_EQ(p.L_Status->text(), QStringLiteral("Página 1 de %1").arg(v->pageCount()));
        // Away from the page box and back: no second run.
        p.AdrockComboBox1->setFocus();
        p.NumEdit1->setFocus();
        EXPECT_TRUE(p.NumEdit1->hasFocus());
        // CF_Preview7 stays null when the preview is opened directly rather than through the
        // launcher's Preview.
        EXPECT_EQ(velta::CF_Preview7, nullptr); // only the launcher's Preview sets it
    });
    EXPECT_EQ(runs, 1);
    // A new showing generates it again.
    EXPECT_EQ(withPreview(report, [](TCF_Preview7&) {}), 1);
}

// Checks the screen's fixed state without running a report. The status shows "..." because nothing
// has been generated.
TEST(Preview, TheControlsOfTheScreen)
{
    TCF_Preview7 p;
    EXPECT_EQ(p.windowTitle(), QStringLiteral("Visualização"));
    QStringList items;
    for (int i = 0; i < p.AdrockComboBox1->count(); ++i)
        items << p.AdrockComboBox1->itemText(i);
    EXPECT_EQ(items, (QStringList{"Largura da Página", "Página Inteira", "Tamanho Normal", "10%",
                                  "25%", "50%", "75%", "100%", "150%"}));
    EXPECT_EQ(p.L_Status->text(), QStringLiteral("..."));
    EXPECT_EQ(p.NumEdit1->Decimals(), 0);
    EXPECT_EQ(p.NumEdit1->Alignment(), Qt::AlignHCenter);
    const std::pair<QToolButton*, const char*> hints[] = {
        {p.SpeedButton3, "Primeira página"}, {p.SpeedButton4, "Página anterior"},
        {p.SpeedButton5, "Próxima página"}, {p.SpeedButton6, "Última página"}};
    for (const auto& [button, hint] : hints)
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(hint)) << button->objectName().toStdString();
    EXPECT_EQ(p.ToolBar1->height(), 55);
    EXPECT_EQ(p.B_Sair->size(), QSize(65, 50));
}

TEST(Preview, PageKeysMoveThroughTheScrollAreaAndThePages)
{
    velta::test::SampleReport report(400);
    withPreview(report, [](TCF_Preview7& p) {
        PageViewer* v = p.ppViewer1;
        const int pages = v->pageCount();
        ASSERT_GE(pages, 5);
        // Arrow keys move by one increment and Page keys by ten. bottom() is the last scroll
        // position: the range minus the visible height.
        const int step = v->scrollIncrement();
        const auto bottom = [v] { return v->verticalRange() - v->clientHeight(); };
        // Guarantees that one Page Down from the top cannot be clamped, so the 10 × step check
        // below holds.
        ASSERT_GT(bottom(), 10 * step); // page width: the page is taller than the view

        key(p, Qt::Key_Down);
        EXPECT_EQ(v->verticalPosition(), step);
        key(p, Qt::Key_Up);
        EXPECT_EQ(v->verticalPosition(), 0);
        key(p, Qt::Key_PageDown);
        EXPECT_EQ(v->verticalPosition(), 10 * step);
        key(p, Qt::Key_PageUp);
        EXPECT_EQ(v->verticalPosition(), 0);

        // Page Down at the bottom: the next page, at its top.
        key(p, Qt::Key_End);
        EXPECT_EQ(v->verticalPosition(), bottom());
        // Page Down at the bottom turns the page and resets the scroll to 0, and the page box
        // follows with 2.
        key(p, Qt::Key_PageDown);
        EXPECT_EQ(v->currentPage(), 2);
        EXPECT_EQ(v->verticalPosition(), 0);
        EXPECT_EQ(p.NumEdit1->Value(), 2);
        // Page Up at the top: the prior page, at its bottom.
        key(p, Qt::Key_PageUp);
        EXPECT_EQ(v->currentPage(), 1);
        EXPECT_EQ(v->verticalPosition(), bottom());
        // On the first page, Page Up at the top stays and scrolls to the bottom.
        key(p, Qt::Key_Home);
        key(p, Qt::Key_PageUp);
        EXPECT_EQ(v->currentPage(), 1);
        EXPECT_EQ(v->verticalPosition(), bottom());

        // Ctrl alone jumps; Ctrl+Shift+End only scrolls.
        key(p, Qt::Key_Home);
        // With Shift added, Ctrl+End only scrolls to the bottom of page 1, while Ctrl+End alone
        // jumps to the last page.
        key(p, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(v->currentPage(), 1);
        EXPECT_EQ(v->verticalPosition(), bottom());
        key(p, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(v->currentPage(), pages);
        EXPECT_EQ(p.NumEdit1->Value(), pages);
        // On the last page, Page Down at the bottom keeps the page and goes back to its top.
        key(p, Qt::Key_End);
        key(p, Qt::Key_PageDown);
        EXPECT_EQ(v->currentPage(), pages);
        EXPECT_EQ(v->verticalPosition(), 0);
        key(p, Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(v->currentPage(), 1);

        // Left and Right move across a page wider than the view.
        v->setZoomPercentage(150);
        key(p, Qt::Key_Right);
        key(p, Qt::Key_Right);
        EXPECT_EQ(v->horizontalPosition(), 2 * step);
        key(p, Qt::Key_Left);
        EXPECT_EQ(v->horizontalPosition(), step);

        // Typing a page and Enter goes there; the next-page button goes on from it.
        p.NumEdit1->selectAll();
        QTest::keyClicks(p.NumEdit1, QStringLiteral("3"));
        key(p, Qt::Key_Return);
        EXPECT_EQ(v->currentPage(), 3);
        EXPECT_EQ(p.NumEdit1->Value(), 3);
        QTest::mouseClick(p.SpeedButton5, Qt::LeftButton);
        EXPECT_EQ(v->currentPage(), 4);
        EXPECT_EQ(p.NumEdit1->Value(), 4);
        // Previous goes from 4 to 3, then Last goes to the final page, so only the last-page
        // result is checked.
        QTest::mouseClick(p.SpeedButton4, Qt::LeftButton);
        QTest::mouseClick(p.SpeedButton6, Qt::LeftButton);
        EXPECT_EQ(v->currentPage(), pages);
        QTest::mouseClick(p.SpeedButton3, Qt::LeftButton);
        EXPECT_EQ(v->currentPage(), 1);
        EXPECT_TRUE(p.NumEdit1->hasFocus());
    });
}

// Every zoom item sets the matching viewer setting and then returns the focus to the page box.
TEST(Preview, ZoomItemsSetTheViewerAndGiveTheFocusBack)
{
    velta::test::SampleReport report(100);
    withPreview(report, [](TCF_Preview7& p) {
        PageViewer* v = p.ppViewer1;
        struct Case {
            const char* item;
            Zoom setting;
            int percent;
        };
        // percent 0 marks the items that are not percentages, and for those zoomPercentage is not
        // checked. The list ends on "Largura da Página" to leave the default zoom in place.
        const Case cases[] = {
            {"Página Inteira", Zoom::WholePage, 0},  {"Tamanho Normal", Zoom::Percentage, 100},
            {"10%", Zoom::Percentage, 10},           {"25%", Zoom::Percentage, 25},
            {"50%", Zoom::Percentage, 50},           {"75%", Zoom::Percentage, 75},
            {"100%", Zoom::Percentage, 100},         {"150%", Zoom::Percentage, 150},
            {"Largura da Página", Zoom::PageWidth, 0}};
        for (const Case& c : cases) {
            const QString item = QString::fromUtf8(c.item);
            p.AdrockComboBox1->setFocus();
            const int index = p.AdrockComboBox1->findText(item);
            ASSERT_GE(index, 0) << c.item;
            p.AdrockComboBox1->setCurrentIndex(index);
            emit p.AdrockComboBox1->activated(index);
            EXPECT_EQ(v->zoomSetting(), c.setting) << c.item;
            if (c.percent) {
                EXPECT_EQ(v->zoomPercentage(), c.percent) << c.item;
            }
            EXPECT_TRUE(p.NumEdit1->hasFocus()) << c.item;
        }
        // "Tamanho Normal" and "100%" are the same size.
        p.AdrockComboBox1->setCurrentIndex(2);
        emit p.AdrockComboBox1->activated(2);
        const double normal = v->scale();
        p.AdrockComboBox1->setCurrentIndex(7);
        emit p.AdrockComboBox1->activated(7);
        EXPECT_DOUBLE_EQ(v->scale(), normal);

        // The menu's shortcuts reach past the page box: Ctrl+Z to the zoom list, Ctrl+G back.
        key(p, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(p.AdrockComboBox1->hasFocus());
        QTest::keyClick(p.AdrockComboBox1, Qt::Key_G, Qt::ControlModifier);
        EXPECT_TRUE(p.NumEdit1->hasFocus());
    });
}

TEST(Preview, APageNumberThatIsNoWholeNumberIsAnErrorAndTheScreenStays)
{
    velta::test::SampleReport report(400);
    velta::ScriptedDialogs dialogs;
    withPreview(report, [&](TCF_Preview7& p) {
        p.ppViewer1->gotoPage(2);
        // 99999999999 is larger than the 32-bit int maximum of 2147483647, so it fails as a whole
        // number even though it has only digits. The viewer stays on page 2 and the screen stays
        // open.
        p.NumEdit1->setText(QStringLiteral("99999999999"));
        key(p, Qt::Key_Return);
        ASSERT_EQ(dialogs.texts().size(), 1);
        EXPECT_EQ(dialogs.texts().at(0),
                  QStringLiteral("'99999999999' não é um valor inteiro válido"));
        EXPECT_EQ(dialogs.last().icon, QMessageBox::Critical);
        EXPECT_EQ(p.ppViewer1->currentPage(), 2);
        EXPECT_TRUE(p.isVisible());
        // Beyond the pages: the last one.
        p.NumEdit1->setText(QStringLiteral("500"));
        // Keypad Enter is accepted like Return. 500 is beyond the last page, so the viewer goes to
        // the last page and the box shows that number.
        key(p, Qt::Key_Enter);
        EXPECT_EQ(p.ppViewer1->currentPage(), p.ppViewer1->pageCount());
        EXPECT_EQ(p.NumEdit1->Value(), p.ppViewer1->pageCount());
    });
}

TEST(Preview, PrintGoesThroughThePrintDialog)
{
    velta::test::SampleReport report(100);
    velta::ScriptedDialogs dialogs;
    // Scripted answers are consumed in order: the first print dialog is cancelled and the second
    // is accepted.
    dialogs.answerPrint(false).answerPrint(true);
    int printed = 0;
    withPreview(report, [&](TCF_Preview7& p) {
        // Replacing printOutput means nothing goes to a real printer. The check confirms the
        // document is complete when printing starts.
        p.ppViewer1->printOutput = [&](const velta::report::Document& doc, QPrinter&) {
            EXPECT_TRUE(doc.finished());
            ++printed;
        };
        QTest::mouseClick(p.B_Imprime, Qt::LeftButton); // cancelled
        EXPECT_EQ(printed, 0);
        key(p, Qt::Key_P, Qt::ControlModifier); // Imprime1
        EXPECT_EQ(printed, 1);
        // Both attempts opened a print dialog, including the cancelled one.
        ASSERT_EQ(dialogs.requests().size(), 2);
        EXPECT_EQ(dialogs.last().kind, velta::DialogRequest::Print);
        // Esc closes the preview (Sair1).
        key(p, Qt::Key_Escape);
        EXPECT_FALSE(p.isVisible());
    });
}

TEST(Preview, ShowsTheFirstPageWhileRenderingAndClosingStopsTheRun)
{
    // 3000 lines keep rendering going long enough for the preview to be closed mid-run.
    velta::test::SampleReport report(3000);
    QString statusWhileRunning;
    double boxWhileRunning = 0;
    TCF_Preview7 preview;
    // The first status line that carries the run's progress.
    QObject::connect(preview.ppViewer1, &PageViewer::statusChanged, &preview, [&](const QString& s) {
        // Acts only once, on the first status line seen while the viewer is running that contains
        // " - ". Later emissions return early because statusWhileRunning is already set.
        if (!statusWhileRunning.isEmpty() || !preview.ppViewer1->running() || !s.contains(" - "))
            return;
        statusWhileRunning = preview.L_Status->text();
        boxWhileRunning = preview.NumEdit1->Value();
        // The user leaves while the rest is still rendering.
        QTest::mouseClick(preview.B_Sair, Qt::LeftButton);
    });
    velta::ScriptedModal modal;
    modal.then([&](QDialog&) {
        QApplication::setActiveWindow(&preview);
        // The result is ignored: the click on B_Sair in the handler above is what ends the dialog,
        // and this wait only keeps the step alive until then.
        waitFor([&] { return preview.Generated() && !report.run->isRunning(); });
    });
    preview.Execute(*report.run);

    EXPECT_TRUE(statusWhileRunning.startsWith(QStringLiteral("Página 1 - ")))
        << statusWhileRunning.toStdString();
    EXPECT_EQ(boxWhileRunning, 1);
    ASSERT_TRUE(report.run->document());
    // The document exists but is unfinished, with fewer than 10 pages, so closing stopped the run
    // instead of waiting for it to finish.
    EXPECT_FALSE(report.run->document()->finished()); // stopped early
    EXPECT_LT(report.run->document()->pageCount(), 10);
    EXPECT_FALSE(preview.isVisible());
}
