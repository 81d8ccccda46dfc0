/*
 * Maps file extensions to export formats and back and gives the caption shown for each format. It
 * also hands a finished Document to the device that writes the chosen format. Only exportDocument
 * writes anything; the other functions are lookups.
 */
#include "report/Devices.h"
#include "report/Exports.h"

#include <QFileInfo>

namespace velta::report {

std::optional<ExportFormat> exportFormatForPath(const QString& path)
{
    // suffix is the text after the last dot, here lowered: "vendas.final.PDF" gives "pdf"; a name
    // without a dot gives an empty suffix and so no format.
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("pdf")) return ExportFormat::Pdf;
    if (ext == QLatin1String("png")) return ExportFormat::Png;
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) return ExportFormat::Jpeg;
    if (ext == QLatin1String("tif") || ext == QLatin1String("tiff")) return ExportFormat::Tiff;
    if (ext == QLatin1String("xlsx")) return ExportFormat::Xlsx;
    if (ext == QLatin1String("html") || ext == QLatin1String("htm")) return ExportFormat::Html;
    if (ext == QLatin1String("txt")) return ExportFormat::Text;
    if (ext == QLatin1String("csv")) return ExportFormat::Csv;
    return std::nullopt;
}

QString exportExtensions()
{
    return QStringLiteral(".pdf .png .jpg .tif .xlsx .html .txt .csv");
}

// Jpeg and Tiff give their three-letter forms, the same ones the image writer uses to name its
// files.
QString exportExtension(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Pdf: return QStringLiteral("pdf");
    case ExportFormat::Png: return QStringLiteral("png");
    case ExportFormat::Jpeg: return QStringLiteral("jpg");
    case ExportFormat::Tiff: return QStringLiteral("tif");
    case ExportFormat::Xlsx: return QStringLiteral("xlsx");
    case ExportFormat::Html: return QStringLiteral("html");
    case ExportFormat::Text: return QStringLiteral("txt");
    case ExportFormat::Csv: return QStringLiteral("csv");
    }
    // Reached only by a value outside the enumeration, which gives an empty text.
    return {};
}

QString exportCaption(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Pdf: return QStringLiteral("Documento PDF (*.pdf)");
    case ExportFormat::Png: return QStringLiteral("Imagem PNG (*.png)");
    case ExportFormat::Jpeg: return QStringLiteral("Imagem JPEG (*.jpg)");
    case ExportFormat::Tiff: return QStringLiteral("Imagem TIFF (*.tif)");
    case ExportFormat::Xlsx: return QStringLiteral("Planilha Excel (*.xlsx)");
    case ExportFormat::Html: return QStringLiteral("Página HTML (*.html)");
    case ExportFormat::Text: return QStringLiteral("Texto para impressora matricial (*.txt)");
    case ExportFormat::Csv: return QStringLiteral("Valores separados (*.csv)");
    }
    return {};
}

QStringList exportDocument(const Document& doc, const QString& path, ExportFormat format,
                           const ExportOptions& options)
{
    switch (format) {
    case ExportFormat::Pdf:
        // With a progress callback the reporting overload is used, which can cancel; without one
        // the plain overload is used.
        if (options.progress) {
            writePdf(doc, path, options.title, options.progress);
            return {path};
        }
        writePdf(doc, path, options.title);
        return {path};
    case ExportFormat::Png:
        // Each image format passes Qt's image format name and the extension used for numbered page
        // files; the list returned can hold one file per page.
        return writeImages(doc, path, "PNG", QStringLiteral("png"), options.dpi, options.page,
                           options.progress);
    case ExportFormat::Jpeg:
        return writeImages(doc, path, "JPEG", QStringLiteral("jpg"), options.dpi, options.page,
                           options.progress);
    case ExportFormat::Tiff:
        return writeImages(doc, path, "TIFF", QStringLiteral("tif"), options.dpi, options.page,
                           options.progress);
    // The table and text devices each write a single file, so the path alone is returned.
    case ExportFormat::Xlsx: writeXlsx(doc, path, options); return {path};
    case ExportFormat::Html: writeHtml(doc, path, options); return {path};
    case ExportFormat::Text: writeText(doc, path, options); return {path};
    case ExportFormat::Csv: writeCsv(doc, path, options); return {path};
    }
    return {};
}

} // namespace velta::report
