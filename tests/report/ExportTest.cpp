// The export devices, read back with independent tools: the spreadsheet's cells against the
// PDF's text (pdftotext), the HTML's texts per page, the text device's page grid, CSV rows,
// image sizes, and the command line's choice of device.
#include "ReportFixtures.h"
#include "support/ExportReaders.h"

#include "report/Devices.h"
#include "report/Exports.h"
#include "report/LayoutFormat.h"
#include "report/Renderer.h"
#include "report/XlsxWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <optional>

using namespace velta::report;
using namespace velta::report::test;
using namespace velta::test;

// gtest looks up PrintTo by argument-dependent lookup, so this overload makes failed comparisons
// of QStrings print the quoted text instead of raw bytes.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Writes r.pdf into dir, replacing any earlier one, and returns pdftotext's text. -layout keeps
// each printed line's columns on one text line. pdftotext separates pages with form feeds, which
// the HTML and text tests split on.
QString pdfText(const Document& doc, const QString& dir)
{
    const QString pdf = QDir(dir).filePath(QStringLiteral("r.pdf"));
    writePdf(doc, pdf);
    return QString::fromUtf8(runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}));
}

// ---------------------------------------------------------------- a long master/detail report
const char* const kOrders = R"(VeltaReport 1
report name="Pedidos" locale=pt_BR
page paper=a4 orientation=portrait margins=15,10,15,10
link detail="ITEM" master="CLIENTE" masterField="ID" detailField="ID_CLIENTE"
pageHeader id=1 height=14 repeat=yes
  text id=2 rect=0,0,90,5 text="Pedidos por cliente" bold=yes
  system id=3 rect=90,0,90,5 value=pageOfPages align=right
  text id=30 rect=10,7,20,5 text="Número" align=right
  text id=31 rect=35,7,50,5 text="Descrição"
  text id=32 rect=90,7,30,5 text="Data"
  text id=33 rect=140,7,40,5 text="Valor" align=right
end
section id=5 pipeline="CLIENTE"
  group id=6 field="ID"
    header id=7 height=8
      field id=8 rect=0,1,20,5 pipeline="CLIENTE" field="ID" align=right
      field id=9 rect=25,1,120,5 pipeline="CLIENTE" field="NOME" bold=yes
    end
    footer id=10 height=7
      text id=11 rect=100,1,40,5 text="Total do cliente" align=right
      total id=12 rect=140,1,40,5 func=sum pipeline="ITEM" field="VALOR" reset=group format="#,##0.00" align=right bold=yes
    end
  end
  detail id=13 height=0
  end
  section id=14 pipeline="ITEM"
    detail id=15 height=5
      field id=16 rect=10,0,20,5 pipeline="ITEM" field="NUMERO" align=right
      field id=17 rect=35,0,50,5 pipeline="ITEM" field="DESCRICAO"
      field id=18 rect=90,0,30,5 pipeline="ITEM" field="DATA" format="dd/MM/yyyy"
      field id=19 rect=140,0,40,5 pipeline="ITEM" field="VALOR" format="#,##0.00" align=right
    end
  end
end
summary id=20 height=10
  text id=21 rect=80,2,60,6 text="Total geral" align=right bold=yes
  total id=22 rect=140,2,40,6 func=sum pipeline="ITEM" field="VALOR" format="R$ #,##0.00" align=right bold=yes
end
pageFooter id=23 height=6
  system id=24 rect=0,0,180,5 value=printDate size=8
end
)";

// 12 customers with 25 items each gives 300 detail rows. The CSV test expects 301 lines: 300 rows
// plus the header.
constexpr int kMasters = 12, kDetails = 25;

std::shared_ptr<Document> renderOrders()
{
    PipelineSet pipes;
    auto c = std::make_unique<MemoryPipeline>(QStringLiteral("CLIENTE"),
                                              QStringList{QStringLiteral("ID"), QStringLiteral("NOME")});
    auto i = std::make_unique<MemoryPipeline>(
        QStringLiteral("ITEM"), QStringList{QStringLiteral("ID_CLIENTE"), QStringLiteral("NUMERO"),
                                            QStringLiteral("DESCRICAO"), QStringLiteral("DATA"),
                                            QStringLiteral("VALOR")});
    int n = 0;
    for (int m = 1; m <= kMasters; ++m) {
        c->addRow({m, QStringLiteral("Cliente número %1").arg(m)});
        for (int k = 0; k < kDetails; ++k, ++n) {
            // Texts a CSV or spreadsheet must keep as they are: separators, quotes, formulas.
            QString d = QStringLiteral("Produto %1").arg(n % 97);
            if (n == 3) d = QStringLiteral("Caixa; \"grande\"");
            if (n == 4) d = QStringLiteral("=1+1");
            // The date is 2024-01-01 plus n days. The value is (n·3737 mod 100000)/100. For n=3
            // that gives 11211/100 = 112.11 on 04/01/2024, and for n=0 it gives 0.00, the figures
            // the CSV test expects.
            i->addRow({m, n, d, QDate(2024, 1, 1).addDays(n), (n * 3737 % 100000) / 100.0});
        }
    }
    pipes.add(std::move(c));
    pipes.add(std::move(i));
    RenderOptions opt;
    // A fixed print date makes the printed footer, and so every export, the same on each run.
    opt.printDateTime = fixedPrintDate();
    return renderReport(readLayout(QByteArray(kOrders)), pipes, opt);
}

// "orders" is built in this file; every other name is a fixture the report fixtures render.
std::shared_ptr<Document> renderCase(const QString& name)
{
    return name == QLatin1String("orders") ? renderOrders() : renderFixture(name);
}

// ---------------------------------------------------------------- XLSX
struct TotalsCase {
    const char* report;
    // Labels are matched against the PDF text and the sheet's cells. Each one yields the numbers
    // that follow it.
    std::vector<const char*> labels;  // rows whose last number is a total
};

class XlsxTotals : public ::testing::TestWithParam<TotalsCase> {};

TEST_P(XlsxTotals, SpreadsheetHoldsThePdfsTotalsAsNumbers)
{
    QTemporaryDir dir;
    const auto doc = renderCase(QString::fromLatin1(GetParam().report));
    ASSERT_GT(doc->pageCount(), 0);
    const QString xlsx = dir.filePath(QStringLiteral("r.xlsx"));
    writeXlsx(*doc, xlsx);
    const XSheet sheet = readXlsx(xlsx);
    ASSERT_FALSE(sheet.empty());
    const QString text = pdfText(*doc, dir.path());
    ASSERT_FALSE(text.isEmpty());
    // For each label, the sheet must hold as many totals as the PDF prints, each within half a
    // cent of the printed value.
    for (const char* label : GetParam().labels) {
        const auto fromPdf = pdfTotals(text, QString::fromUtf8(label));
        const auto fromXlsx = xlsxTotals(sheet, QString::fromUtf8(label));
        ASSERT_FALSE(fromPdf.empty()) << label;
        ASSERT_EQ(fromXlsx.size(), fromPdf.size()) << label;
        for (std::size_t k = 0; k < fromPdf.size(); ++k)
            EXPECT_NEAR(fromXlsx[k], fromPdf[k], 0.005) << label << " #" << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Reports, XlsxTotals,
                         ::testing::Values(TotalsCase{"master_detail", {"Total do estado"}},
                                           TotalsCase{"bands", {"Preço médio", "Itens"}},
                                           TotalsCase{"orders", {"Total do cliente", "Total geral"}}));

TEST(Xlsx, MasterDetailKeepsTypesFormatsColumnsAndHeadersOnce)
{
    QTemporaryDir dir;
    const auto doc = renderFixture(QStringLiteral("master_detail"));
    // The date count below subtracts two print dates, which relies on exactly two pages.
    ASSERT_EQ(doc->pageCount(), 2);
    const QString xlsx = dir.filePath(QStringLiteral("r.xlsx"));
    writeXlsx(*doc, xlsx);
    const XSheet sheet = readXlsx(xlsx);
    const QString text = pdfText(*doc, dir.path());

    int headers = 0, footers = 0, dates = 0;
    std::optional<double> grand, clients;
    std::set<int> valueColumns, stateTotalColumns;
    // The sheet maps row index to a map from column index to cell, so rows and columns come out in
    // ascending order.
    for (const auto& [r, cols] : sheet) {
        bool stateTotal = false;
        for (const auto& [c, cell] : cols) {
            headers += cell.text == QStringLiteral("Relatório de pedidos");
            footers += cell.text.startsWith(QStringLiteral("Página"));
            stateTotal = stateTotal || cell.text == QLatin1String("Total do estado");
            // A date cell is a serial number whose format the writer turned into spreadsheet form,
            // dd/mm/yyyy in lowercase.
            if (cell.number && cell.format == QLatin1String("dd/mm/yyyy")) {
                ++dates;
                EXPECT_GE(*cell.number, 45292);  // 2024-01-01 and later
            }
            // Several cells may use an R$ format. Overwriting on each one keeps the last, which is
            // the summary's.
            if (cell.number && cell.format.contains(QLatin1String("R$")))
                grand = cell.number;  // the last one: the summary's
            if (cell.number && cell.format.contains(QLatin1String("clientes")))
                clients = cell.number;
        }
        // A second pass over the row, because whether the row holds "Total do estado" is known
        // only after all its cells are seen.
        for (const auto& [c, cell] : cols)
            if (cell.number && cell.format == QLatin1String("#,##0.00"))
                (stateTotal ? stateTotalColumns : valueColumns).insert(c);
    }
    EXPECT_EQ(headers, 1) << "the page header is written once";
    EXPECT_EQ(footers, 1) << "the page footer is written once";
    // Every dd/mm/2024 date the PDF prints, apart from the print date on each of the two pages,
    // must be a typed date cell.
    EXPECT_EQ(dates, QString(text).count(QRegularExpression(QStringLiteral("\\d\\d/\\d\\d/2024")))
                         - 2 /* the print date on each page */);
    ASSERT_EQ(valueColumns.size(), 1u) << "order values share a column";
    EXPECT_EQ(stateTotalColumns, valueColumns) << "state totals line up with the values";

    const auto pdfGrand = pdfTotals(text, QStringLiteral("clientes"));
    ASSERT_EQ(pdfGrand.size(), 1u);
    ASSERT_TRUE(grand && clients);
    EXPECT_NEAR(*grand, pdfGrand[0], 0.005);
    // The number just before " clientes" in the PDF text must match the cell whose format contains
    // "clientes".
    const QRegularExpression count(QStringLiteral("(\\d+) clientes"));
    EXPECT_EQ(*clients, count.match(text).captured(1).toDouble());
}

// Builds a 25 mm × 4 mm text item at (x, y) in hundredths of a millimetre. It becomes a Field when
// a value is given and plain Text otherwise, which decides whether a typed cell can come out of
// it.
TextItem cellText(Mm100 x, Mm100 y, const QString& text, QVariant value = {}, const QString& format = {})
{
    TextItem t;
    t.rect = {x, y, 2500, 400};
    t.text = text;
    t.value = std::move(value);
    t.format = format;
    t.kind = t.value.isValid() ? ElementKind::Field : ElementKind::Text;
    return t;
}

TEST(Xlsx, CellsKeepTypesStylesAndTextsAsPrinted)
{
    QTemporaryDir dir;
    Document doc;
    Page& p = doc.addPage();
    // Markup characters and quotes must come back as the same text, showing they are escaped when
    // written.
    TextItem name = cellText(0, 0, QStringLiteral("Cliente <A&B> \"1\""));
    name.font.bold = true;
    TextItem spaced = cellText(3000, 0, QStringLiteral(" à esquerda "));
    spaced.font.italic = true;
    spaced.align = HAlign::Center;
    TextItem value = cellText(6000, 0, QStringLiteral("1.234,50"), 1234.5, QStringLiteral("#,##0.00"));
    value.align = HAlign::Right;
    value.element = 7;
    // Copied from value, but bold with a different value. The same element in a different font
    // must get a style of its own.
    TextItem other = value;  // the same element in another look: its own style
    other.rect.y = 500;
    other.font.bold = true;
    // 0.1 + 0.2 is not exactly 0.3, so reading back the same double shows the number is written at
    // full precision.
    other.value = 0.1 + 0.2;
    other.text = QStringLiteral("0,30");
    // Items at y=0 fill columns at x 0, 3000, 6000 and 9000. At y=500 the same columns are used,
    // with two items both at x=9000. The long text is at y=1000. That gives the three rows of
    // four, four and one cells checked below.
    for (const TextItem& t :
         {name, spaced, value, cellText(9000, 0, QStringLiteral("29/02/2024"), QDate(2024, 2, 29), QStringLiteral("dd/MM/yyyy")),
          cellText(0, 500, QStringLiteral("a\x01" "b\r_x0041_\tCafé ☕ 😀") + QChar(0xD800)),
          cellText(3000, 500, QStringLiteral("—"), std::numeric_limits<double>::quiet_NaN()), other,
          cellText(9000, 500, QStringLiteral("12:00"), QTime(12, 0)), cellText(9000, 500, QStringLiteral("h")),
          // Longer than a cell holds, a character of two units across the limit.
          cellText(0, 1000, QString(XlsxWriter::kMaxTextLength - 1, u'x') + QStringLiteral("😀 e mais"))})
        p.items.emplace_back(t);
    doc.finish();
    const QString xlsx = dir.filePath(QStringLiteral("c.xlsx"));
    ExportOptions opt;
    // The title goes into the document properties and must come back XML-escaped.
    opt.title = QStringLiteral("Pedidos & notas");
    writeXlsx(doc, xlsx, opt);

    const XSheet sheet = readXlsx(xlsx);
    ASSERT_EQ(sheet.size(), 3u);
    const auto& r1 = sheet.at(0);
    const auto& r2 = sheet.at(1);
    ASSERT_EQ(r1.size(), 4u);
    ASSERT_EQ(r2.size(), 4u);
    EXPECT_EQ(r1.at(0).text, name.text);
    EXPECT_TRUE(r1.at(0).bold && !r1.at(0).italic);
    EXPECT_EQ(r1.at(1).text, spaced.text) << "spaces at the ends kept";
    EXPECT_TRUE(r1.at(1).italic && !r1.at(1).bold);
    EXPECT_EQ(r1.at(1).align, QStringLiteral("center"));
    EXPECT_EQ(r1.at(2).number, 1234.5);
    EXPECT_EQ(r1.at(2).format, QStringLiteral("#,##0.00"));
    EXPECT_EQ(r1.at(2).align, QStringLiteral("right"));
    EXPECT_FALSE(r1.at(2).bold);
    // 2024-01-01 is serial 45292 and 2024-02-29 is day 60 of that year, so 45292 + 59 = 45351. The
    // leap day must not be lost.
    EXPECT_EQ(r1.at(3).number, 45351.0) << "2024-02-29";
    EXPECT_EQ(r1.at(3).format, QStringLiteral("dd/mm/yyyy"));

    // The \x01 control character is dropped, \r and \t stay, the literal _x0041_ survives without
    // being decoded, and the lone surrogate 0xD800 becomes U+FFFD.
    EXPECT_EQ(r2.at(0).text, QStringLiteral("ab\r_x0041_\tCafé ☕ 😀\uFFFD"))
        << "control characters left out, what is no character replaced";
    EXPECT_EQ(r2.at(1).text, QStringLiteral("—")) << "a number a cell cannot hold stays the printed text";
    EXPECT_FALSE(r2.at(1).number);
    EXPECT_EQ(r2.at(2).number, 0.1 + 0.2) << "numbers written to the last bit";
    EXPECT_TRUE(r2.at(2).bold);
    EXPECT_EQ(r2.at(2).format, QStringLiteral("#,##0.00"));
    // The two items at the same left edge (x 9000, y 500) are joined with a space in one cell, in
    // page order.
    EXPECT_EQ(r2.at(3).text, QStringLiteral("12:00 h")) << "texts at one edge share their cell";
    // The limit falls inside the two-unit emoji, so the whole emoji and everything after it is
    // dropped. The cell keeps exactly kMaxTextLength − 1 characters, with no half of a surrogate
    // pair.
    EXPECT_EQ(sheet.at(2).at(0).text, QString(XlsxWriter::kMaxTextLength - 1, u'x')) << "cut to what a cell holds";

    const QString book = QString::fromUtf8(xlsxPart(xlsx, "xl/workbook.xml"));
    EXPECT_TRUE(book.contains(QStringLiteral("<sheet name=\"Relatório\""))) << book.toStdString();
    EXPECT_TRUE(xlsxPart(xlsx, "docProps/core.xml").contains("<dc:title>Pedidos &amp; notas</dc:title>"));
    // Columns 3 cm apart are as wide as each other, about 1.9 mm to a character.
    const QString sheetXml = QString::fromUtf8(xlsxPart(xlsx, "xl/worksheets/sheet1.xml"));
    // Captures each <col> element's width. Four columns are expected, one per x position used.
    static const QRegularExpression col(QStringLiteral("<col min=\"(\\d+)\" max=\"\\d+\" width=\"([\\d.]+)\""));
    std::vector<double> widths;
    for (auto it = col.globalMatch(sheetXml); it.hasNext();)
        widths.push_back(it.next().captured(2).toDouble());
    ASSERT_EQ(widths.size(), 4u);
    EXPECT_EQ(widths[0], widths[1]);
    EXPECT_EQ(widths[1], widths[2]);
    // Columns are 3000 units (3 cm) apart, and 3000 / 190 ≈ 15.8 characters at about 1.9 mm each,
    // allowed to be off by one.
    EXPECT_NEAR(widths[0], 3000 / 190.0, 1.0);
}

// 70000 lines at 100 per page make 700 pages. Rows 65535 and 65536 sit on either side of the old
// format's row limit.
TEST(Xlsx, LongReportReadsBackWhole)
{
    // More rows than the old binary format held, over many pages.
    constexpr int kLines = 70000, kPerPage = 100;
    Document doc;
    for (int n = 0; n < kLines; ++n) {
        if (n % kPerPage == 0)
            doc.addPage();
        Page& p = doc.lastPage();
        // Each line is 2.5 mm below the previous one; a new page starts every 100 lines.
        const Mm100 y = (n % kPerPage) * 250;
        p.items.emplace_back(cellText(0, y, QString::number(n), double(n), QStringLiteral("0")));
        p.items.emplace_back(cellText(3000, y, QStringLiteral("Linha %1").arg(n)));
    }
    doc.finish();
    QTemporaryDir dir;
    const QString xlsx = dir.filePath(QStringLiteral("l.xlsx"));
    writeXlsx(doc, xlsx);
    // unzip -tq tests every archive member and prints a summary line, so its output must not be
    // empty.
    EXPECT_FALSE(runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), xlsx}).isEmpty()) << "the archive tests clean";
    const XSheet sheet = readXlsx(xlsx);
    // Every line of every page becomes one sheet row, numbered continuously across pages.
    ASSERT_EQ(sheet.size(), std::size_t(kLines));
    for (const int n : {0, 65535, 65536, kLines - 1}) {
        ASSERT_TRUE(sheet.count(n)) << n;
        EXPECT_EQ(sheet.at(n).at(0).number, double(n));
        EXPECT_EQ(sheet.at(n).at(1).text, QStringLiteral("Linha %1").arg(n));
    }
}

TEST(Xlsx, Zip64RecordsReadBack)
{
    // What a sheet past 4 GiB gets, written on a small one.
    QTemporaryDir dir;
    const QString xlsx = dir.filePath(QStringLiteral("z.xlsx"));
    {
        // This option is what makes the writer emit the Zip64 end record checked below, even for a
        // file this small.
        XlsxWriter w(xlsx, QStringLiteral("Relatório"), XlsxWriter::Options{true});
        const int bold = w.addStyle({true, false, HAlign::Left, {}});
        for (int r = 0; r < 3; ++r) {
            // Rows are started at 0, 2 and 4. The gaps stay gaps: the sheet has three rows, and
            // row 4 holds "linha 2".
            w.startRow(r * 2);
            w.writeText(0, QStringLiteral("linha %1").arg(r), bold);
            w.writeNumber(2, r + 0.5, 0);
        }
        // The writer is finished inside the block, and the file is opened only after the block
        // ends.
        w.finish();
    }
    QFile f(xlsx);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The length 4 is given explicitly, so the byte pattern is exactly the four signature bytes of
    // the Zip64 end-of-central-directory record.
    EXPECT_TRUE(f.readAll().contains(QByteArray("PK\x06\x06", 4))) << "the Zip64 end record";
    EXPECT_FALSE(runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), xlsx}).isEmpty());
    const XSheet sheet = readXlsx(xlsx);
    ASSERT_EQ(sheet.size(), 3u);
    EXPECT_EQ(sheet.at(4).at(0).text, QStringLiteral("linha 2"));
    EXPECT_TRUE(sheet.at(4).at(0).bold);
    EXPECT_EQ(sheet.at(4).at(2).number, 2.5);
}

// ---------------------------------------------------------------- HTML
QStringList sortedWords(const QString& s)
{
    // NFKC normalization makes compatibility forms, such as ligatures pdftotext may emit, compare
    // equal. Sorting turns the words into an order-free bag.
    QStringList w = s.normalized(QString::NormalizationForm_KC)
                        .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    w.sort();
    return w;
}

class HtmlPages : public ::testing::TestWithParam<const char*> {};

TEST_P(HtmlPages, EveryPagesTextInOrderInItsPageBox)
{
    QTemporaryDir dir;
    const auto doc = renderCase(QString::fromLatin1(GetParam()));
    const QString html = dir.filePath(QStringLiteral("r.html"));
    writeHtml(*doc, html);
    const QString page = readText(html);
    EXPECT_TRUE(page.contains(QStringLiteral("<meta name=\"viewport\" content=\"width=device-width")));
    EXPECT_FALSE(page.contains(QStringLiteral("src=\"http"))) << "self-contained";

    // The spans of each page box, unescaped, against the document and the PDF's words.
    const QStringList pdfPages = pdfText(*doc, dir.path()).split(u'\f');
    // The piece before the first page box is not a page, hence size() − 1.
    const QStringList boxes = page.split(QStringLiteral("<div class=\"p\" id=\"pagina-"));
    ASSERT_EQ(boxes.size() - 1, doc->pageCount());
    // [^<]* matches only spans with plain text inside. The captured text is still escaped.
    static const QRegularExpression span(QStringLiteral("<span class=\"[^\"]*\" style=\"[^\"]*\">([^<]*)</span>"));
    for (int i = 0; i < doc->pageCount(); ++i) {
        QStringList spans;
        for (auto it = span.globalMatch(boxes[i + 1]); it.hasNext();) {
            QString s = it.next().captured(1);
            // &amp; is replaced last, so an escaped "&lt;" in the source comes back as "&lt;"
            // rather than "<".
            s.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"))
                .replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            spans << s;
        }
        QStringList expected;
        const PageRef page = doc->page(i);
        // Expected spans are the page's non-empty text items in their stored order, so the HTML
        // must keep both the order and the text exactly.
        for (const PageItem& item : page->items)
            if (const auto* t = std::get_if<TextItem>(&item); t && !t->text.isEmpty())
                expected << t->text;
        EXPECT_EQ(spans, expected) << "page " << i + 1;
        // The words must also match the PDF's page as a bag, which checks the HTML against an
        // independent rendering.
        EXPECT_EQ(sortedWords(spans.join(u' ')), sortedWords(pdfPages.value(i))) << "page " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Reports, HtmlPages, ::testing::Values("master_detail", "bands", "wrap", "images", "orders"));

TEST(Html, ImagesAreInlineDataOncePerImage)
{
    QTemporaryDir dir;
    const auto doc = renderFixture(QStringLiteral("images"));
    const QString html = dir.filePath(QStringLiteral("r.html"));
    writeHtml(*doc, html);
    const QString page = readText(html);
    int images = 0;
    QSet<qint64> distinct;
    for (int i = 0; i < doc->pageCount(); ++i) {
        const PageRef items = doc->page(i);
        for (const PageItem& item : items->items)
            if (const auto* im = std::get_if<ImageItem>(&item); im && !im->image.isNull()) {
                ++images;
                // cacheKey is the same for copies that share image data, so an image placed
                // several times counts once.
                distinct.insert(im->image.cacheKey());
            }
    }
    ASSERT_GT(images, 0);
    // One data URI per distinct image and one positioned div per placement show that repeated
    // images are embedded only once.
    EXPECT_EQ(page.count(QStringLiteral("data:image/png;base64,")), distinct.size());
    EXPECT_EQ(page.count(QRegularExpression(QStringLiteral("<div class=\"i\\d+\""))), images);
}

// ---------------------------------------------------------------- text
class TextPages : public ::testing::TestWithParam<const char*> {};

TEST_P(TextPages, FixedPitchLinesFitThePageAndFormFeedsPartPages)
{
    QTemporaryDir dir;
    const auto doc = renderCase(QString::fromLatin1(GetParam()));
    const QString txt = dir.filePath(QStringLiteral("r.txt"));
    writeText(*doc, txt);
    const QStringList pages = readText(txt).split(u'\f');
    ASSERT_EQ(pages.size(), doc->pageCount());
    const QStringList pdfPages = pdfText(*doc, dir.path()).split(u'\f');
    for (int i = 0; i < doc->pageCount(); ++i) {
        const PageRef page = doc->page(i);
        const Page& p = *page;
        // 10 characters and 6 lines to the inch.
        const int columns = int(p.width / 254), rows = int(p.height * 6 / 2540);
        const QStringList lines = pages[i].split(u'\n');
        // One is subtracted to allow for the empty piece that follows a final newline.
        EXPECT_LE(lines.size() - 1, rows) << "page " << i + 1;
        for (const QString& line : lines)
            EXPECT_LE(line.size(), columns) << "page " << i + 1 << ": " << line.toStdString();
        // Every word of the printed page, where the boxes leave room for them.
        if (QLatin1String(GetParam()) == QLatin1String("master_detail")) {
            QStringList words = sortedWords(pages[i]);
            // Words made only of hyphens are ruled lines drawn in text, not words the PDF prints.
            words.removeIf([](const QString& w) { return w.count(u'-') == w.size(); });  // rules
            QStringList expected = sortedWords(pdfPages.value(i));
            // Only master_detail is checked word by word, since in the other layouts the boxes may
            // not leave room for every word.
            for (const QString& w : expected)
                EXPECT_TRUE(words.contains(w)) << "page " << i + 1 << ": " << w.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Reports, TextPages, ::testing::Values("master_detail", "bands", "wrap", "orders"));

TEST(Text, TextsAlignInTheirBoxesWrapAtWordsAndStopAtThePageEdge)
{
    Page p;
    p.number = 1;
    p.width = 2540;  // one inch: ten characters
    p.height = 2540;
    TextItem right;
    // The box starts 5 characters in and is 5 characters wide. The 8-character text is
    // right-aligned to column 10, giving 2 spaces and then the text.
    right.rect = {1270, 0, 1270, 423};
    right.text = QStringLiteral("1.234,56");
    right.align = HAlign::Right;
    p.items.emplace_back(right);
    TextItem across = right;  // runs on past the page's edge
    across.rect.y = 423;
    // Starting 6 characters in, only 4 of the 8 letters fit before the page's ten-column edge.
    across.rect.x = 1524;
    across.align = HAlign::Left;
    across.text = QStringLiteral("abcdefgh");
    p.items.emplace_back(across);
    TextItem wrapped;
    // The box is 6 characters wide. "duas linhas" needs 11 columns, so each word goes on its own
    // line; "linhas" fills exactly 6.
    wrapped.rect = {0, 846, 1524, 846};
    wrapped.wrap = true;
    wrapped.text = QStringLiteral("duas linhas aqui");
    p.items.emplace_back(wrapped);
    const QStringList lines = pageTextLines(p);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("  1.234,56")) << "right-aligned: ends at the box's edge";
    EXPECT_EQ(lines[1], QStringLiteral("      abcd")) << "cut at the page's edge";
    EXPECT_EQ(lines[2], QStringLiteral("duas"));
    EXPECT_EQ(lines[3], QStringLiteral("linhas"));
    EXPECT_EQ(lines[4], QStringLiteral("aqui"));
}

// ---------------------------------------------------------------- CSV
TEST(Csv, OneRowPerDetailLineWithHeaderCaptionsAndSafeFields)
{
    QTemporaryDir dir;
    const auto doc = renderOrders();
    // More than two pages means the repeating page header prints several times, yet the CSV has
    // exactly one header row.
    ASSERT_GT(doc->pageCount(), 2);
    for (const QChar sep : {QChar(u','), QChar(u';')}) {
        const QString csv = dir.filePath(QStringLiteral("r.csv"));
        ExportOptions opt;
        opt.csvSeparator = sep;
        writeCsv(*doc, csv, opt);
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        // Only the semicolon file is expected to start with a UTF-8 byte order mark. It is removed
        // before the lines are split.
        if (sep == u';') {
            ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
            bytes.remove(0, 3);
        }
        const QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // One header line plus 12 × 25 detail lines, so group headers, footers and the summary add
        // no rows.
        ASSERT_EQ(lines.size(), 1 + kMasters * kDetails);
        EXPECT_EQ(lines[0], QStringList({QStringLiteral("Número"), QStringLiteral("Descrição"),
                                         QStringLiteral("Data"), QStringLiteral("Valor")}).join(sep));
        // A decimal comma is quoted when it is also the separator.
        EXPECT_EQ(lines[1], sep == u',' ? QStringLiteral("0,Produto 0,01/01/2024,\"0,00\"")
                                        : QStringLiteral("0;Produto 0;01/01/2024;0,00"));
        EXPECT_EQ(lines[4], sep == u',' ? QStringLiteral("3,\"Caixa; \"\"grande\"\"\",04/01/2024,\"112,11\"")
                                        : QStringLiteral("3;\"Caixa; \"\"grande\"\"\";04/01/2024;112,11"));
        EXPECT_TRUE(lines[5].contains(QStringLiteral("'=1+1"))) << lines[5].toStdString();
    }
}

TEST(Csv, MasterDetailTakesTheInnermostDetail)
{
    QTemporaryDir dir;
    const auto doc = renderFixture(QStringLiteral("master_detail"));
    const QString csv = dir.filePath(QStringLiteral("r.csv"));
    writeCsv(*doc, csv);
    int printed = 0;  // order numbers printed in the PDF's detail lines: dd/mm/yyyy dates
    const QString text = pdfText(*doc, dir.path());
    // Each detail line prints one dd/mm/2024 date. One print date per page is subtracted.
    printed = int(text.count(QRegularExpression(QStringLiteral("\\d\\d/\\d\\d/2024")))) - doc->pageCount();
    const QStringList lines = readText(csv).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_GT(printed, 0);
    EXPECT_EQ(lines.size(), 1 + printed);
    // Two separators means three columns: only the innermost detail's fields, not the master's.
    EXPECT_EQ(lines[0].count(u','), 2) << "number, date, value";
}

// ---------------------------------------------------------------- images
TEST(Images, OneFilePerPageAtTheChosenResolution)
{
    QTemporaryDir dir;
    const auto doc = renderFixture(QStringLiteral("master_detail"));
    ASSERT_EQ(doc->pageCount(), 2);
    struct Case { ExportFormat format; const char* ext; int dpi; };
    for (const Case c : {Case{ExportFormat::Jpeg, "jpg", 96}, Case{ExportFormat::Tiff, "tif", 150},
                         Case{ExportFormat::Png, "png", 96}}) {
        ExportOptions opt;
        opt.dpi = c.dpi;
        const QString base = dir.filePath(QStringLiteral("r.%1").arg(QLatin1String(c.ext)));
        // Image formats write one file per page, named base-N.ext, and return the file names in
        // page order.
        const QStringList files = exportDocument(*doc, base, c.format, opt);
        ASSERT_EQ(files.size(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(files[i], dir.filePath(QStringLiteral("r-%1.%2").arg(i + 1).arg(QLatin1String(c.ext))));
            QImageReader reader(files[i]);
            EXPECT_EQ(reader.format(), QByteArray(c.ext == QByteArrayView("jpg") ? "jpeg" : c.ext == QByteArrayView("tif") ? "tiff" : "png"));
            // A4 at the resolution: 210 x 297 mm.
            EXPECT_EQ(reader.size(), QSize(qRound(210 / 25.4 * c.dpi), qRound(297 / 25.4 * c.dpi))) << c.ext;
        }
    }
}

// ---------------------------------------------------------------- every device
TEST(Exports, CancelledExportLeavesNoFileAndErrorsAreReported)
{
    QTemporaryDir dir;
    const auto doc = renderOrders();
    for (const ExportFormat f : kExportFormats) {
        if (f == ExportFormat::Pdf)
            continue;  // the PDF writer reports no progress
        const QString path = dir.filePath(QStringLiteral("c.") + exportExtension(f));
        ExportOptions opt;
        int calls = 0;
        // Returning true lets the export go on. This callback allows the first report and cancels
        // on the second, and calls == 2 shows no report comes after the cancel.
        opt.progress = [&](int done, int total) {
            EXPECT_LE(done, total);
            return ++calls < 2;
        };
        EXPECT_THROW(exportDocument(*doc, path, f, opt), ExportCancelled) << exportExtension(f).toStdString();
        EXPECT_EQ(calls, 2);
        // Checked after every format, so any partial file left by a cancelled export would show up
        // here.
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty())
            << exportExtension(f).toStdString() << ": " << QDir(dir.path()).entryList(QDir::Files).join(u' ').toStdString();
        // A folder that does not exist must give ReportError with default options, not a crash or
        // an ExportCancelled.
        EXPECT_THROW(exportDocument(*doc, dir.filePath(QStringLiteral("no/such/dir/x.") + exportExtension(f)), f),
                     ReportError) << exportExtension(f).toStdString();
    }
    // A document with no pages is refused as well, here for the spreadsheet.
    EXPECT_THROW(exportDocument(Document(), dir.filePath(QStringLiteral("e.xlsx")), ExportFormat::Xlsx), ReportError);
}

TEST(Exports, FormatFollowsTheExtension)
{
    // The extension is matched without regard to case. A dot in a folder name does not count, and
    // only the last extension is used, so "a.pdf.exe" and "a.doc" have no format.
    const std::pair<const char*, std::optional<ExportFormat>> cases[] = {
        {"a.pdf", ExportFormat::Pdf}, {"a.PNG", ExportFormat::Png}, {"a.jpeg", ExportFormat::Jpeg},
        {"a.jpg", ExportFormat::Jpeg}, {"a.tiff", ExportFormat::Tiff}, {"a.tif", ExportFormat::Tiff},
        {"a.xlsx", ExportFormat::Xlsx}, {"a.htm", ExportFormat::Html}, {"a.txt", ExportFormat::Text},
        {"dir.v2/a.csv", ExportFormat::Csv}, {"a.doc", std::nullopt}, {"a", std::nullopt},
        {"a.pdf.exe", std::nullopt}};
    for (const auto& [path, format] : cases)
        EXPECT_EQ(exportFormatForPath(QString::fromLatin1(path)), format) << path;
    // Every format's own extension maps back to that format.
    for (const ExportFormat f : kExportFormats)
        EXPECT_EQ(exportFormatForPath(QStringLiteral("x.") + exportExtension(f)), f);
}

TEST(Exports, CommandLineWritesTheDeviceOfTheExtension)
{
    QTemporaryDir dir;
    const QString exe = QStringLiteral(VELTA_BINARY_DIR "/apps/velta-docs/velta-docs");
    for (const char* ext : {"xlsx", "html", "txt", "csv", "jpg"}) {
        const QString out = dir.filePath(QStringLiteral("r.%1").arg(QLatin1String(ext)));
        QProcess p;
        // The ";" separator is passed on every run; only the CSV output is checked for it.
        p.start(exe, {QStringLiteral("render"), QStringLiteral("--layout"), fixturePath(QStringLiteral("good/master_detail.vrl")),
                      QStringLiteral("--data"), fixturePath(QStringLiteral("data")), QStringLiteral("--output"), out,
                      QStringLiteral("--separator"), QStringLiteral(";")});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const QString listed = QString::fromUtf8(p.readAllStandardOutput());
        // An image output is split into per-page files r-1.jpg, r-2.jpg. The first page's 794 ×
        // 1123 size is A4 at 96 dpi.
        if (QLatin1String(ext) == QLatin1String("jpg")) {
            EXPECT_TRUE(listed.contains(QStringLiteral("r-2.jpg")));
            EXPECT_EQ(QImageReader(dir.filePath(QStringLiteral("r-1.jpg"))).size(), QSize(794, 1123)) << "96 dpi";
            continue;
        }
        EXPECT_TRUE(listed.contains(out));
        ASSERT_TRUE(QFile::exists(out)) << ext;
        if (QLatin1String(ext) == QLatin1String("csv")) {
            // section() takes the first line, which must use the separator given on the command
            // line.
            EXPECT_TRUE(readText(out).section(u'\n', 0, 0).contains(u';'));
        }
    }
}

} // namespace
