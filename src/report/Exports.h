#pragma once
// Export devices: a finished Document written to a spreadsheet, a web page, plain text for
// dot-matrix printers, CSV or images, and the choice of device by a file's extension. Every
// device works from the rendered pages alone: the report's data is never read again.
#include "report/PageModel.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace velta::report {

// Called as pages are written: (pages done, page count). Returning false stops the export,
// which then throws ExportCancelled and leaves no file behind.
using ExportProgress = std::function<bool(int done, int total)>;

struct ExportCancelled {};

enum class ExportFormat { Pdf, Png, Jpeg, Tiff, Xlsx, Html, Text, Csv };

struct ExportOptions {
    QString title;
    int dpi = 96;                 // images
    int page = 0;                 // images: > 0 writes only that page to the path given
    QChar csvSeparator = u',';    // CSV: ',' or ';' (spreadsheets in pt_BR)
    ExportProgress progress;
};

// The format for a file name's extension (.pdf .png .jpg/.jpeg .tif/.tiff .xlsx .html/.htm
// .txt .csv, any case); none for another.
std::optional<ExportFormat> exportFormatForPath(const QString& path);
// The extensions taken, for messages: ".pdf .png .jpg .tif .xlsx .html .txt .csv".
QString exportExtensions();
// The main extension of a format ("xlsx") and the caption shown in the print dialog.
QString exportExtension(ExportFormat format);
QString exportCaption(ExportFormat format);
inline constexpr ExportFormat kExportFormats[] = {
    ExportFormat::Pdf, ExportFormat::Xlsx, ExportFormat::Html, ExportFormat::Csv,
    ExportFormat::Text, ExportFormat::Png, ExportFormat::Jpeg, ExportFormat::Tiff};

// Writes `doc` in `format`; returns the files written (images: one per page). Throws
// ReportError when a file cannot be written, ExportCancelled when progress said stop.
QStringList exportDocument(const Document& doc, const QString& path, ExportFormat format,
                           const ExportOptions& options = {});

// One sheet: a row per printed line of the bands (texts at the same height), a column per
// distinct left edge of the texts across the report, numbers and dates as typed cells in the
// layout's display format; the page header of the first page and the page footer of the last
// page only.
void writeXlsx(const Document& doc, const QString& path, const ExportOptions& options = {});

// One self-contained HTML file: the pages one below the other, every text at its printed place
// in a page box, images inline, scaled to the width of small screens.
void writeHtml(const Document& doc, const QString& path, const ExportOptions& options = {});

// Plain text at 10 characters and 6 lines per inch (dot-matrix printers), a form feed between
// pages; no line is wider than the page.
void writeText(const Document& doc, const QString& path, const ExportOptions& options = {});
// The same as the text of one page, lines without their line breaks.
QStringList pageTextLines(const Page& page);

// The detail lines as rows: a column per text element of the detail band, the heading of each
// column from the nearest caption above it in the page or group header. UTF-8, header line.
void writeCsv(const Document& doc, const QString& path, const ExportOptions& options = {});

// Pages as images in `format` ("PNG", "JPEG", "TIFF") at `dpi`, named as writePng does.
QStringList writeImages(const Document& doc, const QString& path, const char* format,
                        const QString& extension, int dpi = 96, int page = 0,
                        const ExportProgress& progress = {});

} // namespace velta::report
