/*
 * Sends a rendered Document to its output devices: PDF files, images and printers. The PDF
 * functions use the own PdfWriter when every font can be embedded, and Qt's QPdfWriter through
 * writePdfWithQt otherwise. renderToPdf feeds pages to the writer while the report is still
 * rendering. Every path converts 1/100 mm to device dots with resolution / 2540 and paints each
 * page with paintPage, setting the layout before each new page so mixed sizes come out right.
 */
#include "report/Devices.h"

#include "report/Exports.h"
#include "report/PdfWriter.h"

#include <QFileInfo>
#include <QDir>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <optional>

namespace velta::report {

namespace {
// Builds an exact millimetre size from the document's 1/100 mm, so 21000 x 29700 becomes 210 x 297
// mm rather than the nearest named size.
QPageSize pageSizeOf(const Document& doc, int index)
{
    // The sheet as it is printed: landscape pages are given with their width first.
    return QPageSize(doc.pageSize(index) / 100.0, QPageSize::Millimeter, QString(),
                     QPageSize::ExactMatch);
}
} // namespace

void writePdfWithQt(const Document& doc, const QString& path, const QString& title)
{
    if (doc.pageCount() == 0)
        throw ReportError(QStringLiteral("the report has no pages to write"));
    QPdfWriter writer(path);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Velta Documentos"));
    // At 1200 dpi the scale below is 1200 / 2540, about 0.47 dots per 1/100 mm; 2540 is the number
    // of 1/100 mm in an inch.
    writer.setResolution(1200);
    writer.setPageLayout(QPageLayout(pageSizeOf(doc, 0), QPageLayout::Portrait, QMarginsF()));
    QPainter painter;
    if (!painter.begin(&writer))
        throw ReportError(QStringLiteral("cannot write the PDF file %1").arg(path));
    const double scale = writer.resolution() / 2540.0;
    for (int i = 0; i < doc.pageCount(); ++i) {
        if (i > 0) {
            // The layout must change before newPage so that the new page takes this page's size.
            writer.setPageLayout(QPageLayout(pageSizeOf(doc, i), QPageLayout::Portrait, QMarginsF()));
            writer.newPage();
        }
        paintPage(painter, *doc.page(i), scale, false);
    }
    if (!painter.end())
        throw ReportError(QStringLiteral("cannot write the PDF file %1").arg(path));
}

void writePdf(const Document& doc, const QString& path, const QString& title)
{
    writePdf(doc, path, title, {});
}

void writePdf(const Document& doc, const QString& path, const QString& title,
              const ExportProgress& progress)
{
    if (doc.pageCount() == 0)
        throw ReportError(QStringLiteral("the report has no pages to write"));
    // One font the own writer cannot embed sends the whole document through Qt's engine.
    for (const FontSpec& font : doc.fonts())
        if (!pdfCanEmbed(font)) {
            writePdfWithQt(doc, path, title);
            // Qt's engine writes in one go, so progress is called only once, at the end, and a
            // stop then removes the finished file.
            if (progress && !progress(doc.pageCount(), doc.pageCount())) {
                QFile::remove(path);
                throw ExportCancelled{};
            }
            return;
        }
    bool stopped = false;
    {
        // The inner block ends the writer's life before ExportCancelled is thrown; finish runs
        // only when every page went through.
        PdfWriter writer(path, title);
        for (int i = 0; i < doc.pageCount() && !stopped; ++i) {
            writer.addPage(doc, i);
            stopped = progress && !progress(i + 1, doc.pageCount());
        }
        if (!stopped)
            writer.finish(doc);
    }
    if (stopped)
        throw ExportCancelled{};  // the writer left no file behind
}

void renderToPdf(const Layout& layout, PipelineSet& pipelines, const QString& path,
                 const QString& title, const RenderOptions& options, const PageCallback& onPage)
{
    // Fonts are checked on the layout's elements before any data is read, because the streaming
    // path cannot fall back once pages are written.
    bool embeddable = true;
    for (const Band* band : layout.bands())
        for (const Element& e : band->elements)
            embeddable = embeddable && pdfCanEmbed(e.font);
    if (!embeddable) {
        const auto doc = renderReport(layout, pipelines, options, onPage);
        return writePdfWithQt(*doc, path, title);
    }
    // The file is opened with the first page: a report that fails before (its data) says why.
    std::optional<PdfWriter> writer;
    Document doc(layout.page);
    renderInto(doc, layout, pipelines, options, [&](const Document& d, int index) {
        if (!writer)
            writer.emplace(path, title);
        writer->addPage(d, index);
        // Dropping each page's items once written keeps memory down to the page being rendered.
        doc.releasePageItems(index);
        return !onPage || onPage(d, index);
    });
    if (!writer)
        throw ReportError(QStringLiteral("the report has no pages to write"));
    writer->finish(doc);
}

QImage pageImage(const Page& page, int dpi)
{
    // dpi / 2540 gives pixels per 1/100 mm: an A4 width of 21000 at 96 dpi gives 793.7, rounded to
    // 794 pixels; each side is at least 1.
    const double scale = dpi / 2540.0;
    QImage img(std::max(1, qRound(page.width * scale)), std::max(1, qRound(page.height * scale)),
               QImage::Format_RGB32);
    img.setDotsPerMeterX(qRound(dpi / 0.0254));
    img.setDotsPerMeterY(qRound(dpi / 0.0254));
    img.fill(Qt::white);
    QPainter painter(&img);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintPage(painter, page, scale, false);
    return img;
}

QStringList writePng(const Document& doc, const QString& path, int dpi, int page)
{
    return writeImages(doc, path, "PNG", QStringLiteral("png"), dpi, page);
}

QStringList writeImages(const Document& doc, const QString& path, const char* format,
                        const QString& extension, int dpi, int page,
                        const ExportProgress& progress)
{
    if (dpi < 10 || dpi > 1200)
        throw ReportError(QStringLiteral("the resolution must be from 10 to 1200 dpi"));
    // A page beyond the count, or an empty document, is rejected; the message names page 1 when no
    // page was asked for.
    if (page > doc.pageCount() || doc.pageCount() == 0)
        throw ReportError(QStringLiteral("the report has no page %1").arg(std::max(page, 1)));
    QStringList written;
    auto save = [&](int index, const QString& file) {
        if (!pageImage(*doc.page(index), dpi).save(file, format, 90))
            throw ReportError(QStringLiteral("cannot write the image %1").arg(file));
        written << file;
        // The total is 1 when one page was asked for, else the page count; a stop removes every
        // file written so far, the current one included.
        if (progress && !progress(int(written.size()), page > 0 ? 1 : doc.pageCount())) {
            for (const QString& f : written)
                QFile::remove(f);
            throw ExportCancelled{};
        }
    };
    if (page > 0) {
        save(page - 1, path);
    } else if (doc.pageCount() == 1) {
        save(0, path);
    } else {
        const QFileInfo fi(path);
        // completeBaseName drops only the last suffix: "out/rep.v2.png" with 3 pages gives
        // out/rep.v2-1.png to out/rep.v2-3.png.
        const QString base = fi.dir().filePath(fi.completeBaseName());
        for (int i = 0; i < doc.pageCount(); ++i)
            save(i, QStringLiteral("%1-%2.%3").arg(base).arg(i + 1).arg(extension));
    }
    return written;
}

void printDocument(const Document& doc, QPrinter& printer)
{
    if (doc.pageCount() == 0)
        throw ReportError(QStringLiteral("the report has no pages to print"));
    int from = 1, to = doc.pageCount();
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(1, printer.fromPage());
        // A toPage of 0 means up to the end, and the range is clipped to the document: 4 to 9 on 5
        // pages prints 4 and 5.
        to = std::min(doc.pageCount(), printer.toPage() > 0 ? printer.toPage() : to);
    }
    if (from > to)
        throw ReportError(QStringLiteral("the page range %1-%2 holds no page of the report")
                              .arg(printer.fromPage()).arg(printer.toPage()));
    // Copies the printer cannot make itself are printed here, collated or not.
    const bool manualCopies = !printer.supportsMultipleCopies() && printer.copyCount() > 1;
    // When the printer makes copies itself, one pass is sent and the copy count is left to it.
    const int copies = manualCopies ? printer.copyCount() : 1;
    const bool collate = printer.collateCopies();
    printer.setFullPage(true);
    // Set before begin so that the first page already has its own size; later pages set theirs in
    // emitPage.
    printer.setPageLayout(QPageLayout(pageSizeOf(doc, from - 1), QPageLayout::Portrait,
                                      QMarginsF()));
    QPainter painter;
    if (!painter.begin(&printer))
        throw ReportError(QStringLiteral("the printer could not be started"));
    const double scale = printer.resolution() / 2540.0;
    bool first = true;
    auto emitPage = [&](int index) {
        if (!first) {
            printer.setPageLayout(QPageLayout(pageSizeOf(doc, index), QPageLayout::Portrait,
                                              QMarginsF()));
            printer.newPage();
        }
        first = false;
        paintPage(painter, *doc.page(index), scale, false);
    };
    // Two copies of pages 1-2: collated sends 1, 2, 1, 2; uncollated sends 1, 1, 2, 2.
    if (collate) {
        for (int c = 0; c < copies; ++c)
            for (int i = from; i <= to; ++i)
                emitPage(i - 1);
    } else {
        for (int i = from; i <= to; ++i)
            for (int c = 0; c < copies; ++c)
                emitPage(i - 1);
    }
    painter.end();
}

} // namespace velta::report
