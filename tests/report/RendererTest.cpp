// Rendering: golden page-model dumps of the fixture layouts, and the behaviours behind them.
#include "ReportFixtures.h"

#include "report/Devices.h"
#include "report/Format.h"
#include "report/LayoutFormat.h"
#include "report/Renderer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace velta::report;
using namespace velta::report::test;

namespace {

// All text items of a document, page by page.
std::vector<std::vector<QString>> texts(const Document& doc)
{
    std::vector<std::vector<QString>> out;
    for (int i = 0; i < doc.pageCount(); ++i) {
        out.emplace_back();
        // Keeps the PageRef alive while its items are read, so the references taken in the loop
        // stay valid.
        const PageRef page = doc.page(i);
        for (const auto& it : page->items)
            if (const auto* t = std::get_if<TextItem>(&it))
                out.back().push_back(t->text);
    }
    return out;
}

// Set VELTA_UPDATE_GOLDENS=1 to rewrite the golden files after a deliberate change.
class Golden : public ::testing::TestWithParam<const char*> {};

TEST_P(Golden, PageModelDumpMatches)
{
    // Layout depends on text measurement, so the test stops here with a hint rather than failing
    // later as a changed dump.
    ASSERT_TRUE(QFontDatabase::families().contains(QStringLiteral("DejaVu Sans")))
        << "the golden dumps need the DejaVu fonts (fonts-dejavu-core)";
    const QString name = QString::fromLatin1(GetParam());
    const QString dump = dumpDocument(*renderFixture(name));
    const QString golden = fixturePath(QStringLiteral("golden/%1.txt").arg(name));
    // When the variable is set to a non-zero number, the golden file is overwritten before the
    // comparison. The check that follows then compares against the dump just written.
    if (qEnvironmentVariableIntValue("VELTA_UPDATE_GOLDENS")) {
        QFile f(golden);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dump.toUtf8());
    }
    // Compared as std::string so a failure prints both dumps in full.
    EXPECT_EQ(dump.toStdString(), readText(golden).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Golden,
                         ::testing::Values("bands", "master_detail", "wrap", "images"));

TEST(Renderer, MasterDetailShowsEachMastersOwnRowsWithGroupAndGrandTotals)
{
    const auto doc = renderFixture(QStringLiteral("master_detail"));
    QStringList all;
    for (const auto& page : texts(*doc))
        for (const auto& t : page)
            all << t;
    // Order numbers under each customer: Ana 101-103, Bruno none, Carla 104-115 ...
    const auto at = [&](const char* s) { return all.indexOf(QString::fromUtf8(s)); };
    EXPECT_LT(at("Ana Souza"), at("101"));
    EXPECT_LT(at("103"), at("Bruno \"Bê\" Lima"));
    EXPECT_LT(at("Bruno \"Bê\" Lima"), at("Carla Dias"));
    EXPECT_LT(at("Carla Dias"), at("104"));
    EXPECT_TRUE(all.contains(QStringLiteral("3 pedido(s)")));
    EXPECT_TRUE(all.contains(QStringLiteral("12 pedido(s)")));
    EXPECT_TRUE(all.contains(QStringLiteral("25 pedido(s)")));
    EXPECT_FALSE(all.contains(QStringLiteral("0 pedido(s)")));  // a master without rows
    // RJ total = Ana's orders; SP and the grand total add up.
    EXPECT_TRUE(all.contains(QStringLiteral("2.323,50")));
    EXPECT_TRUE(all.contains(QStringLiteral("19.508,50")));
    EXPECT_TRUE(all.contains(QStringLiteral("5 clientes")));
    // Either a non-breaking or a plain space is accepted between the currency symbol and the
    // number.
    EXPECT_TRUE(all.contains(QString::fromUtf8("R$\u00a021.832,00"))
                || all.contains(QStringLiteral("R$ 21.832,00")));
}

TEST(Renderer, PageXOfYIsResolvedOnEveryPage)
{
    // Both fixtures must span at least two pages. Each page i must hold the exact text "Página i
    // de N", with N the final page count.
    for (const char* name : {"master_detail", "wrap"}) {
        const auto doc = renderFixture(QString::fromLatin1(name));
        ASSERT_TRUE(doc->finished());
        ASSERT_GE(doc->pageCount(), 2) << name;
        const auto pages = texts(*doc);
        for (int i = 0; i < doc->pageCount(); ++i) {
            const QString want = QStringLiteral("Página %1 de %2").arg(i + 1).arg(doc->pageCount());
            EXPECT_NE(std::find(pages[i].begin(), pages[i].end(), want), pages[i].end())
                << name << " page " << i + 1;
        }
    }
}

TEST(Renderer, GrowingTextContinuesOnTheNextPageWithNothingLost)
{
    const auto doc = renderFixture(QStringLiteral("wrap"));
    const auto pipe = readCsvPipeline(fixturePath(QStringLiteral("data/NOTA.csv")), QStringLiteral("NOTA"));
    // first() then next() selects the second row of NOTA.csv, the note that the test expects to
    // break across a page.
    pipe->first();
    pipe->next();
    const QString note2 = pipe->value(QStringLiteral("TEXTO")).toString();
    // The pieces of note 2 are on pages 1 and 2, one text each, and together give it whole.
    QString joined;
    int pieces = 0;
    std::set<int> pagesUsed;
    for (int p = 0; p < doc->pageCount(); ++p) {
        const PageRef page = doc->page(p);
        for (const auto& it : page->items)
            if (const auto* t = std::get_if<TextItem>(&it))
                if (t->wrap && t->rect.width == 15000 && note2.contains(t->text.simplified())
                    && t->text.size() > 100) {
                    joined += t->text + u' ';
                    ++pieces;
                    pagesUsed.insert(p);
                    // Each piece must end no lower than 1270 units above the page's bottom edge.
                    EXPECT_LE(t->rect.bottom(), page->height - 1270) << "page " << p + 1;
                }
    }
    EXPECT_EQ(pieces, 2);
    EXPECT_EQ(pagesUsed, (std::set<int>{0, 1}));
    // Both sides are simplified, so line breaks and the space added between pieces do not matter.
    EXPECT_EQ(joined.simplified(), note2.simplified());
}

TEST(Renderer, GroupHeadersRepeatAndBreakPagesAndPageTotalsReset)
{
    const auto doc = renderFixture(QStringLiteral("bands"));
    const auto pages = texts(*doc);
    ASSERT_EQ(doc->pageCount(), 5);  // title, one page per category (page break before), summary
    auto has = [&](int page, const QString& s) {
        return std::find(pages[page].begin(), pages[page].end(), s) != pages[page].end();
    };
    EXPECT_TRUE(has(0, QString::fromUtf8("Cabeçalho só da primeira página")));
    EXPECT_FALSE(has(1, QString::fromUtf8("Cabeçalho só da primeira página")));
    EXPECT_TRUE(has(1, QStringLiteral("Bebidas")));
    EXPECT_TRUE(has(2, QStringLiteral("Limpeza")));
    EXPECT_TRUE(has(3, QStringLiteral("Mercearia")));
    EXPECT_TRUE(has(4, QStringLiteral("Resumo")));
    // The title page has no detail rows, so its page total reads 0.
    EXPECT_TRUE(has(0, QStringLiteral("Estoque na página: 0")));
    EXPECT_TRUE(has(1, QStringLiteral("001")));
    EXPECT_TRUE(has(4, QStringLiteral("54 produtos")));
    // "3/5" is the page number out of the total, on the third page of five.
    EXPECT_TRUE(has(2, QStringLiteral("3/5")));
}

// Every total function over one small column, on its own: the golden dumps would bless a wrong
// figure when regenerated.
TEST(Renderer, TotalFunctionsOverKnownValues)
{
    // A one-section layout over pipeline N, with a summary band holding a sum, count, average,
    // minimum and maximum of V.
    const Layout layout = readLayout(QStringLiteral(
        "VeltaReport 1\n"
        "report name=\"Totais\" locale=pt_BR\n"
        "page paper=a4 orientation=portrait margins=20,15,20,15\n"
        "section id=1 pipeline=\"N\"\n"
        "  detail id=2 height=6\n"
        "    field id=3 rect=0,0,30,5 pipeline=\"N\" field=\"V\" format=\"0.0#\"\n"
        "  end\n"
        "end\n"
        "summary id=4 height=40\n"
        "  total id=5 rect=0,0,60,5 func=sum pipeline=\"N\" field=\"V\" format=\"soma 0\"\n"
        "  total id=6 rect=0,6,60,5 func=count pipeline=\"N\" format=\"conta 0\"\n"
        "  total id=7 rect=0,12,60,5 func=avg pipeline=\"N\" field=\"V\" format=\"media 0.0\"\n"
        "  total id=8 rect=0,18,60,5 func=min pipeline=\"N\" field=\"V\" format=\"min 0\"\n"
        "  total id=9 rect=0,24,60,5 func=max pipeline=\"N\" field=\"V\" format=\"max 0\"\n"
        "end\n"));
    PipelineSet pipes;
    auto pipe = std::make_unique<MemoryPipeline>(QStringLiteral("N"), QStringList{"V"});
    // With 7, 5 and 9, the sum is 21, count 3, average 21/3 = 7, minimum 5 and maximum 9. The
    // formats print these as "soma 21", "conta 3", "media 7,0", "min 5" and "max 9" in pt_BR.
    for (double v : {7.0, 5.0, 9.0})
        pipe->addRow({v});
    pipes.add(std::move(pipe));
    const auto doc = renderReport(layout, pipes, RenderOptions{});
    const auto pages = texts(*doc);
    ASSERT_EQ(pages.size(), 1u);
    const auto has = [&](const char* s) {
        return std::find(pages[0].begin(), pages[0].end(), QString::fromUtf8(s)) != pages[0].end();
    };
    EXPECT_TRUE(has("soma 21"));
    EXPECT_TRUE(has("conta 3"));
    EXPECT_TRUE(has("media 7,0"));
    EXPECT_TRUE(has("min 5"));
    EXPECT_TRUE(has("max 9"));
    EXPECT_TRUE(has("7,0"));  // "0.0#": one decimal always, the second only when not zero
}

TEST(Renderer, PagesArriveOneByOneAndTheRunCanStop)
{
    const Layout layout = readLayoutFile(fixturePath(QStringLiteral("good/master_detail.vrl")));
    PipelineSet pipes;
    loadCsvFolder(pipes, fixturePath(QStringLiteral("data")));
    std::vector<int> seen;
    // The callback runs once per page, as it is added. At that moment the page count equals index
    // + 1 and the document is not yet finished.
    auto doc = renderReport(layout, pipes, {}, [&](const Document& d, int index) {
        seen.push_back(index);
        EXPECT_EQ(d.pageCount(), index + 1);  // the page is there when announced
        EXPECT_FALSE(d.finished());
        return true;
    });
    EXPECT_EQ(seen, (std::vector<int>{0, 1}));

    PipelineSet again;
    loadCsvFolder(again, fixturePath(QStringLiteral("data")));
    int calls = 0;
    // ++calls < 1 is false on the first call, so rendering stops after page 1 and leaves the
    // document unfinished.
    doc = renderReport(layout, again, {}, [&](const Document&, int) { return ++calls < 1; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(doc->pageCount(), 1);
    EXPECT_FALSE(doc->finished());
    // An unfinished page count shows as "?".
    const auto t = texts(*doc)[0];
    EXPECT_NE(std::find(t.begin(), t.end(), QStringLiteral("Página 1 de ?")), t.end());
}

TEST(Renderer, ReportRunSignalsStartPagesAndEnd)
{
    PipelineSet pipes;
    loadCsvFolder(pipes, fixturePath(QStringLiteral("data")));
    ReportRun run(readLayoutFile(fixturePath(QStringLiteral("good/wrap.vrl"))), pipes);
    std::shared_ptr<Document> started;
    QStringList events;
    // started fires with the document before any page, which lets the pageAdded handler read
    // started->pageCount().
    QObject::connect(&run, &ReportRun::started, [&](std::shared_ptr<Document> d) { started = d; });
    QObject::connect(&run, &ReportRun::pageAdded, [&](int i) {
        events << QStringLiteral("page %1 of %2").arg(i).arg(started->pageCount());
    });
    QObject::connect(&run, &ReportRun::finished, [&] { events << QStringLiteral("finished"); });
    const auto doc = run.run();
    EXPECT_EQ(doc, started);
    // Each pageAdded(i) arrives when the document holds i + 1 pages, and finished comes last.
    EXPECT_EQ(events, (QStringList{"page 0 of 1", "page 1 of 2", "page 2 of 3", "finished"}));
}

TEST(Renderer, PipelinesOpenOnDemandAndUnknownNamesAreReported)
{
    auto parse = [](const char* text) { return readLayout(QByteArray(text)); };
    // The section names pipeline "a" and the field names "A", and both must resolve to the same
    // pipeline.
    const Layout layout = parse("VeltaReport 1\n"
                                "section id=1 pipeline=\"a\"\n"
                                "  detail id=2 height=5\n"
                                "    field id=3 rect=0,0,10,5 pipeline=\"A\" field=\"x\"\n"
                                "  end\nend\n");
    PipelineSet pipes;
    auto* a = static_cast<MemoryPipeline*>(pipes.add(std::make_unique<MemoryPipeline>(
        QStringLiteral("A"), QStringList{QStringLiteral("X")})));
    auto* unused = static_cast<MemoryPipeline*>(pipes.add(std::make_unique<MemoryPipeline>(
        QStringLiteral("B"), QStringList{QStringLiteral("Y")})));
    a->addRow({1});
    a->addRow({2});
    // Pipelines start closed. The render must open A with a single first() call and never open B.
    EXPECT_FALSE(a->isOpen());
    const auto doc = renderReport(layout, pipes);
    EXPECT_EQ(texts(*doc)[0], (std::vector<QString>{"1", "2"}));
    EXPECT_EQ(a->firstCalls(), 1);
    EXPECT_FALSE(unused->isOpen());

    // Each bad layout is paired with words its error must contain. They cover a missing pipeline,
    // field, group band, group field, link field and image file.
    const std::pair<const char*, const char*> bad[] = {
        {"VeltaReport 1\nsection id=1 pipeline=\"Z\"\n  detail id=2 height=5\n  end\nend\n",
         "the pipeline Z, which does not exist"},
        {"VeltaReport 1\ntitle id=1 height=5\n  field id=2 rect=0,0,1,1 pipeline=\"A\" field=\"NOPE\"\nend\n",
         "field NOPE, which the pipeline A does not have"},
        {"VeltaReport 1\ntitle id=1 height=5\n  total id=2 rect=0,0,1,1 func=count pipeline=\"A\" reset=group\nend\n",
         "not in a group band"},
        {"VeltaReport 1\nsection id=1 pipeline=\"A\"\n  group id=2 field=\"Q\"\n  end\n  detail id=3 height=5\n  end\nend\n",
         "breaks on the field Q"},
        {"VeltaReport 1\nlink detail=\"A\" master=\"B\" masterField=\"NOPE\" detailField=\"X\"\n",
         "pipeline B has no field NOPE"},
        {"VeltaReport 1\ntitle id=1 height=5\n  image id=2 rect=0,0,1,1 source=file file=\"missing.png\"\nend\n",
         "image file missing.png of element 2"},
    };
    for (const auto& [text, words] : bad) {
        try {
            renderReport(parse(text), pipes);
            ADD_FAILURE() << text;
        } catch (const ReportError& e) {
            EXPECT_TRUE(e.text().contains(QLatin1String(words))) << e.what();
        }
    }
}

TEST(Renderer, ARunawayReportStopsAtThePageLimit)
{
    // pageBreakBefore=yes puts each of the 20 rows on a page of its own, so the report needs 20
    // pages.
    const Layout layout = readLayout(QByteArray("VeltaReport 1\nsection id=1 pipeline=\"A\"\n"
                                                "  detail id=2 height=5 pageBreakBefore=yes\n  end\nend\n"));
    PipelineSet pipes;
    auto* a = static_cast<MemoryPipeline*>(
        pipes.add(std::make_unique<MemoryPipeline>(QStringLiteral("A"), QStringList{QStringLiteral("X")})));
    for (int i = 0; i < 20; ++i)
        a->addRow({i});
    RenderOptions opt;
    opt.maxPages = 10;
    // A limit of 10 is below the 20 pages needed, so rendering throws. With 21 it renders all 20,
    // reading the same pipelines again.
    EXPECT_THROW(renderReport(layout, pipes, opt), ReportError);
    opt.maxPages = 21;
    EXPECT_EQ(renderReport(layout, pipes, opt)->pageCount(), 20);
}

TEST(Format, DisplayFormats)
{
    // pt_BR uses '.' to group thousands and ',' for decimals.
    const QLocale br(QStringLiteral("pt_BR"));
    const struct {
        QVariant value;
        const char* format;
        const char* want;
    } cases[] = {
        {1234.5, "#,##0.00", "1.234,50"},
        {1234.5, "0.00", "1234,50"},
        {1234.0, "#,##0.##", "1.234"},
        {1.25, "0.0#", "1,25"},
        {1.5, "0.0#", "1,5"},
        {2.0, "0.0#", "2,0"},
        {7, "000", "007"},
        {-7, "000", "-007"},
        {0.5, "0.0 %", "0,5 %"},
        {12, "R$ #,##0.00", "R$ 12,00"},
        {QStringLiteral("12.5"), "0.00", "12,50"},
        {QStringLiteral("abc"), "0.00", "abc"},
        {QVariant(), "0.00", ""},
        {QByteArray("x"), "", ""},
        {42, "", "42"},
        {1234567, "", "1.234.567"},
        {QDate(2024, 3, 5), "", "05/03/2024"},
        {QDate(2024, 3, 5), "yyyy-MM", "2024-03"},
        {QDateTime(QDate(2024, 3, 5), QTime(9, 7)), "dd/MM HH:mm", "05/03 09:07"},
    };
    // The format is streamed on failure to name the case.
    for (const auto& c : cases)
        EXPECT_EQ(formatValue(c.value, QString::fromLatin1(c.format), br).toStdString(), c.want)
            << c.format;
    // Only the number is checked, since the symbol and spacing of "currency" come from locale
    // data.
    EXPECT_TRUE(formatValue(1234.5, QStringLiteral("currency"), br).contains(QStringLiteral("1.234,50")));
}

TEST(Devices, PdfPngAndPrinterOutput)
{
    const auto doc = renderFixture(QStringLiteral("master_detail"));
    // The directory name carries the process id, so parallel runs do not share files. It is
    // removed at the end of the test.
    QDir tmp(QDir::temp().filePath(QStringLiteral("velta-report-dev-%1").arg(QCoreApplication::applicationPid())));
    QDir().mkpath(tmp.path());
    auto pdfPages = [](const QString& path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        // Counts "/Type /Page" entries in the raw file. The [^s] keeps the "/Pages" tree node from
        // being counted.
        return int(QString::fromLatin1(f.readAll()).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))));
    };
    writePdf(*doc, tmp.filePath(QStringLiteral("r.pdf")));
    EXPECT_EQ(pdfPages(tmp.filePath(QStringLiteral("r.pdf"))), 2);

    // One file per page, with "-N" added before the extension.
    const QStringList pngs = writePng(*doc, tmp.filePath(QStringLiteral("r.png")), 50);
    EXPECT_EQ(pngs, (QStringList{tmp.filePath(QStringLiteral("r-1.png")), tmp.filePath(QStringLiteral("r-2.png"))}));
    const QImage img(pngs[0]);
    // A4 is 210 × 297 mm. At 50 dpi that is 210 / 25.4 × 50 ≈ 413.4 → 413 and 297 / 25.4 × 50 ≈
    // 584.6 → 585.
    EXPECT_EQ(img.size(), QSize(413, 585));  // A4 at 50 dpi
    int inked = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            inked += img.pixel(x, y) != qRgb(255, 255, 255);
    // More than 2000 non-white pixels shows the page is not blank.
    EXPECT_GT(inked, 2000);
    // Given a page number, writePng writes that page alone under the exact name. Page 9 does not
    // exist in a two-page document, so that call throws.
    EXPECT_EQ(writePng(*doc, tmp.filePath(QStringLiteral("p2.png")), 50, 2), QStringList{tmp.filePath(QStringLiteral("p2.png"))});
    EXPECT_THROW(writePng(*doc, tmp.filePath(QStringLiteral("p9.png")), 50, 9), ReportError);

    // Printing to a file: page 2 only, three copies.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(tmp.filePath(QStringLiteral("printed.pdf")));
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(2, 2);
    printer.setCopyCount(3);
    printDocument(*doc, printer);
    // If the printer makes the copies itself, the file holds the page once; otherwise the page is
    // written three times.
    EXPECT_EQ(pdfPages(tmp.filePath(QStringLiteral("printed.pdf"))),
              printer.supportsMultipleCopies() ? 1 : 3);
    // A range of 5 to 9 lies outside the two pages, so printDocument throws.
    printer.setFromTo(5, 9);
    EXPECT_THROW(printDocument(*doc, printer), ReportError);
    tmp.removeRecursively();
}

TEST(RenderCommand, RendersAFixtureToPdfAndRefusesBadArguments)
{
    // VELTA_BINARY_DIR is set at build time to where the command-line tool is built.
    const QString exe = QStringLiteral(VELTA_BINARY_DIR "/apps/velta-docs/velta-docs");
    const QString out = QDir::temp().filePath(QStringLiteral("velta-render-%1.pdf").arg(QCoreApplication::applicationPid()));
    QProcess p;
    p.start(exe, {QStringLiteral("render"), QStringLiteral("--layout"), fixturePath(QStringLiteral("good/master_detail.vrl")),
                  QStringLiteral("--data"), fixturePath(QStringLiteral("data")), QStringLiteral("--output"), out,
                  QStringLiteral("--link"), QStringLiteral("PEDIDO=CLIENTE:ID_CLIENTE")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains(QStringLiteral("2 page(s)")));
    EXPECT_TRUE(QFile::exists(out));
    QFile::remove(out);

    p.start(exe, {QStringLiteral("render"), QStringLiteral("--layout"), fixturePath(QStringLiteral("bad/truncated.vrl")),
                  QStringLiteral("--data"), fixturePath(QStringLiteral("data")), QStringLiteral("--output"), out});
    ASSERT_TRUE(p.waitForFinished(60000));
    // A layout that fails to read exits with 1, and its message names the file and line.
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("truncated.vrl, line 5")));

    p.start(exe, {QStringLiteral("render"), QStringLiteral("--layout"), QStringLiteral("x"), QStringLiteral("--data"),
                  QStringLiteral("y"), QStringLiteral("--output"), QStringLiteral("z.doc")});
    ASSERT_TRUE(p.waitForFinished(60000));
    // An output name with an unsupported extension exits with 2 and lists the accepted extensions.
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError())
                    .contains(QStringLiteral("must end in one of .pdf .png .jpg .tif .xlsx .html .txt .csv")));
}

} // namespace
