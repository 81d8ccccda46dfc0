// The PDF writer against Qt's PDF engine on the same rendered pages: the same words on every
// page, the same look at screen resolution, a file qpdf accepts with subset, searchable fonts;
// and pages streamed to the file while the report renders.
#include "ReportFixtures.h"

#include "report/Devices.h"
#include "report/Exports.h"
#include "report/LayoutFormat.h"
#include "report/PdfWriter.h"
#include "report/Renderer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace velta::report;
using namespace velta::report::test;

namespace {

struct ToolRun {
    int exitCode = -1;
    QString out;
};

ToolRun run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    ToolRun r;
    if (!p.waitForFinished(60000))
        return r;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return r;
}

// The words of each page, sorted: the order text is extracted in may differ between writers,
// and Qt's engine gives ligatures ("ﬁ") where the writer keeps the letters ("fi").
std::vector<QStringList> wordsPerPage(const QString& pdf)
{
    const ToolRun r = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    std::vector<QStringList> pages;
    for (const QString& page : r.out.normalized(QString::NormalizationForm_KC).split(u'\f')) {
        QStringList words = page.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        words.sort();
        pages.push_back(words);
    }
    while (!pages.empty() && pages.back().isEmpty())
        pages.pop_back();
    return pages;
}

// Share of the pixels of two page images whose brightness differs by more than a third.
double differingShare(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 1.0;
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 85;
    return double(differing) / (double(a.width()) * a.height());
}

QImage pageImage96(const QString& pdf, int page, const QString& prefix)
{
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-f"),
                                     QString::number(page), QStringLiteral("-l"), QString::number(page),
                                     QStringLiteral("-singlefile"), QStringLiteral("-png"), pdf, prefix});
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

class PdfWriterFixtures : public ::testing::TestWithParam<const char*> {};

TEST_P(PdfWriterFixtures, SameWordsAndLookAsQtsEngineInAValidFileWithSubsetFonts)
{
    QTemporaryDir tmp;
    const auto doc = renderFixture(QString::fromLatin1(GetParam()));
    const QString ours = tmp.filePath(QStringLiteral("ours.pdf"));
    const QString qt = tmp.filePath(QStringLiteral("qt.pdf"));
    writePdf(*doc, ours, QStringLiteral("Relatório & título"));
    writePdfWithQt(*doc, qt);

    const ToolRun check = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), ours});
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();

    const auto ourWords = wordsPerPage(ours);
    ASSERT_EQ(int(ourWords.size()), doc->pageCount());
    EXPECT_EQ(ourWords, wordsPerPage(qt));

    const ToolRun fonts = run(QStringLiteral("pdffonts"), {ours});
    const QStringList rows = fonts.out.split(u'\n', Qt::SkipEmptyParts).mid(2);
    EXPECT_FALSE(rows.isEmpty());
    for (const QString& row : rows)  // name, type..., emb sub uni: every font embedded as a subset
        EXPECT_TRUE(row.contains(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+\\S+ .* yes yes yes "))))
            << row.toStdString();

    const ToolRun info = run(QStringLiteral("pdfinfo"), {ours});
    EXPECT_TRUE(info.out.contains(QStringLiteral("Relatório & título"))) << info.out.toStdString();

    for (int p = 1; p <= doc->pageCount(); ++p) {
        const QImage a = pageImage96(ours, p, tmp.filePath(QStringLiteral("a%1").arg(p)));
        const QImage b = pageImage96(qt, p, tmp.filePath(QStringLiteral("b%1").arg(p)));
        ASSERT_FALSE(a.isNull());
        EXPECT_LT(differingShare(a, b), 0.004) << "page " << p;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PdfWriterFixtures,
                         ::testing::Values("bands", "images", "master_detail", "wrap"));

// Text the writer must carry through: characters PDF strings treat specially, accents, a
// character outside the basic plane, underlines, every alignment, line breaks and wrapping.
TEST(PdfWriter, TextOfEveryKindIsExtractedAsWritten)
{
    Document doc(emptyLayout().page);
    Page& p = doc.addPage();
    auto text = [&](RectMm r, QString s, HAlign h = HAlign::Left, VAlign v = VAlign::Top) {
        TextItem t;
        t.rect = r;
        t.text = std::move(s);
        t.align = h;
        t.valign = v;
        return t;
    };
    p.items.push_back(text({1000, 1000, 15000, 600}, QStringLiteral("Ação (1) & \\ <2> %3 ∑")));
    TextItem under = text({1000, 2000, 15000, 600}, QStringLiteral("sublinhado"), HAlign::Right,
                          VAlign::Bottom);
    under.font.underline = true;
    p.items.push_back(under);
    TextItem lines = text({1000, 3000, 5000, 3000},
                          QStringLiteral("primeira linha\r\nsegunda linha e uma terceira quebrada"),
                          HAlign::Center, VAlign::Middle);
    lines.wrap = true;
    p.items.push_back(lines);
    p.items.push_back(text({1000, 7000, 15000, 600}, QString::fromUcs4(U"nota \U0001D11E fim")));
    doc.finish();

    QTemporaryDir tmp;
    const QString pdf = tmp.filePath(QStringLiteral("t.pdf"));
    writePdf(doc, pdf);
    const QString extracted = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).out;
    for (const char* expected : {"Ação (1) & \\ <2> %3 ∑", "sublinhado", "primeira linha", "segunda",
                                 "terceira", "nota", "fim"})
        EXPECT_TRUE(extracted.contains(QString::fromUtf8(expected)))
            << expected << " in " << extracted.toStdString();
    EXPECT_FALSE(extracted.contains(u'\r'));
}

// A run that fails or is stopped before the end leaves the file that was there untouched and
// no half-written file beside it.
TEST(PdfWriter, AnUnfinishedFileNeverReplacesTheOldOne)
{
    Document doc(emptyLayout().page);
    TextItem t;
    t.rect = {1000, 1000, 15000, 600};
    t.text = QStringLiteral("nova");
    doc.addPage().items.push_back(t);
    doc.finish();

    QTemporaryDir tmp;
    const QString pdf = tmp.filePath(QStringLiteral("t.pdf"));
    {
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old report");
    }
    {
        PdfWriter writer(pdf);
        writer.addPage(doc, 0);
    }
    EXPECT_THROW(writePdf(doc, pdf, {}, [](int, int) { return false; }), ExportCancelled);
    QFile old(pdf);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old report"));
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("t.pdf")});

    writePdf(doc, pdf);
    EXPECT_TRUE(run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).out.contains(QStringLiteral("nova")));
}

// Pages written while the report renders: the same words as writing the finished document,
// "Página X de Y" filled in on every page, and the pages' items freed once written.
TEST(PdfWriter, StreamedPagesMatchTheFinishedDocumentAndAreFreed)
{
    const QString path = fixturePath(QStringLiteral("good/wrap.vrl"));
    const Layout layout = readLayoutFile(path);
    RenderOptions opt;
    opt.printDateTime = fixedPrintDate();
    opt.baseDir = QFileInfo(path).absolutePath();
    QTemporaryDir tmp;

    PipelineSet pipes;
    loadCsvFolder(pipes, fixturePath(QStringLiteral("data")));
    const QString streamed = tmp.filePath(QStringLiteral("s.pdf"));
    int pages = 0;
    renderToPdf(layout, pipes, streamed, {}, opt, [&](const Document&, int index) {
        pages = index + 1;
        return true;
    });
    const QString whole = tmp.filePath(QStringLiteral("w.pdf"));
    writePdf(*renderFixture(QStringLiteral("wrap")), whole);

    const auto words = wordsPerPage(streamed);
    ASSERT_GT(pages, 1);
    ASSERT_EQ(int(words.size()), pages);
    EXPECT_EQ(words, wordsPerPage(whole));
    const QString total = QString::number(pages);
    for (int i = 0; i < pages; ++i)
        EXPECT_TRUE(words[std::size_t(i)].contains(total)) << "page " << i + 1;

    // The document side: a released page keeps its number and gives its page-count text.
    PipelineSet again;
    loadCsvFolder(again, fixturePath(QStringLiteral("data")));
    Document doc(layout.page);
    std::vector<std::pair<int, std::size_t>> counts;
    renderInto(doc, layout, again, opt, [&](const Document& d, int index) {
        const PageRef page = d.page(index);
        const auto& items = page->items;
        for (std::size_t k = 0; k < items.size(); ++k)
            if (const auto* t = std::get_if<TextItem>(&items[k]); t && t->pageCountPending)
                counts.emplace_back(index, k);
        doc.releasePageItems(index);
        return true;
    });
    ASSERT_EQ(int(counts.size()), doc.pageCount());
    for (const auto& [page, item] : counts) {
        EXPECT_TRUE(doc.page(page)->items.empty());
        EXPECT_EQ(doc.pageCountText(page, item),
                  QStringLiteral("Página %1 de %2").arg(page + 1).arg(doc.pageCount()));
    }
}

} // namespace
