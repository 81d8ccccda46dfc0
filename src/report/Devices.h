#pragma once
// Output devices for a rendered Document: PDF, PNG and printers. Screens paint pages with
// paintPage (PageModel.h). None of these show a dialog: the caller asks the user first.
#include "report/PageModel.h"
#include "report/Renderer.h"

#include <QString>
#include <QStringList>

class QPrinter;

namespace velta::report {

// Writes every page to a PDF file; throws ReportError when the file cannot be written.
void writePdf(const Document& doc, const QString& path, const QString& title = {});
// The same reporting each page written; `progress` returning false stops the writer, removes
// the file and throws ExportCancelled.
void writePdf(const Document& doc, const QString& path, const QString& title,
              const std::function<bool(int done, int total)>& progress);

// Renders `layout` straight into a PDF file, each page written as soon as it is finished and
// then dropped, so memory stays flat however long the report. `onPage` as for renderReport.
void renderToPdf(const Layout& layout, PipelineSet& pipelines, const QString& path,
                 const QString& title = {}, const RenderOptions& options = {},
                 const PageCallback& onPage = {});

// The same file through Qt's PDF engine (kept for fonts without TrueType outlines, which the
// writer above cannot subset, and for comparison).
void writePdfWithQt(const Document& doc, const QString& path, const QString& title = {});

// Writes pages as PNG images at `dpi`. One page: `path` itself; more: "<base>-<n>.png" beside
// it. `page` > 0 writes only that page to `path`. Returns the files written.
QStringList writePng(const Document& doc, const QString& path, int dpi = 100, int page = 0);

// A page as an image (white background) at `dpi`.
QImage pageImage(const Page& page, int dpi);

// Prints on `printer` honouring its page range (fromPage/toPage, 0 = all), copy count and
// collation. Printing to a file is the printer's output file name setting.
void printDocument(const Document& doc, QPrinter& printer);

} // namespace velta::report
