// velta-docs render: a layout over CSV data to a PDF, image, spreadsheet, HTML, text or CSV
// file, without a database.
#include "Command.h"
#include "TerminalProgress.h"

#include "report/Devices.h"
#include "report/Exports.h"
#include "report/LayoutFormat.h"
#include "report/Renderer.h"

#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <QTextStream>

namespace {

// Printed to stdout for help, and to stderr after unknown or incomplete options.
const char* const kHelp =
    "usage: velta-docs render --layout FILE --data DIR --output FILE\n"
    "                         [--link DETAIL=MASTER:FIELD[:DETAIL_FIELD]]... [--dpi N]\n"
    "                         [--date YYYY-MM-DDTHH:MM:SS] [--separator ,|;]\n"
    "\n"
    "Renders a report layout over pipelines read from the CSV files of DIR (one file per\n"
    "pipeline, named after its user name: CLIENTE.csv is the pipeline CLIENTE).\n"
    "The CSV files: comma separated, UTF-8, fields with commas, quotes or line breaks in double\n"
    "quotes (a quote doubled), the first line the field names. A name may carry its column's\n"
    "type after a colon: NAME:int (whole numbers), NAME:number (1234.5), NAME:date\n"
    "(yyyy-mm-dd), NAME:datetime (yyyy-mm-ddThh:mm:ss), NAME:base64 (binary, for images),\n"
    "NAME:text (the default). An empty cell is null.\n"
    "A nested section needs a link (a layout line 'link detail=... master=... masterField=...\n"
    "detailField=...' or --link) that says which of its rows belong to each master record.\n"
    "  --link    the DETAIL pipeline shows the records whose DETAIL_FIELD (default FIELD)\n"
    "            equals FIELD of MASTER's current record; adds to the links of the layout\n"
    "  --output  the file's extension chooses what is written: .pdf, .png, .jpg, .tif (one\n"
    "            image per page: FILE-1.png, FILE-2.png, ...), .xlsx (a spreadsheet), .html\n"
    "            (one web page), .txt (text for dot-matrix printers), .csv (the detail lines)\n"
    "  --dpi     resolution of images (default 96)\n"
    "  --separator  the CSV separator: , (default) or ; (spreadsheets in Portuguese)\n"
    "  --date    the print date and time the report shows (default: now)\n";

// The first nested section whose pipeline no link ties to a master: its rows are plain CSV
// rows, so without one it would list every row under every master record. Empty: none.
QString unlinkedSection(const velta::report::Section& section,
                        const std::vector<velta::report::DataLink>& links)
{
    // Depth-first walk over the section tree that returns the first problem in document order.
    // Each child is checked against its parent, then its own children are searched.
    for (const auto& child : section.children) {
        // A child with no pipeline counts as linked. The detail name matches the pipeline
        // regardless of case.
        const bool linked = child.pipeline.isEmpty()
            || std::any_of(links.begin(), links.end(), [&](const velta::report::DataLink& l) {
                   return l.detail.compare(child.pipeline, Qt::CaseInsensitive) == 0;
               });
        // Reported only when the parent has a pipeline. A body with no pipeline and a child over
        // CLIENTE passes, while a grandchild over PEDIDO with no PEDIDO link yields the message
        // naming PEDIDO and CLIENTE.
        if (!linked && !section.pipeline.isEmpty())
            return QStringLiteral("the section %1 over %2 is nested under %3, but no link says "
                                  "which %2 rows belong to each %3 record: add the layout line "
                                  "'link detail=\"%2\" master=\"%3\" masterField=\"FIELD\" "
                                  "detailField=\"FIELD\"' or --link %2=%3:FIELD")
                .arg(child.id)
                .arg(child.pipeline, section.pipeline);
        const QString deeper = unlinkedSection(child, links);
        if (!deeper.isEmpty())
            return deeper;
    }
    return {};
}

// Parses the options, picks the export format from the output's extension, and reads the layout,
// to which --link entries are added. It refuses unlinked nested sections, loads the CSV folder,
// then renders. Exit codes: 0 for help or success, 2 for bad options, 1 for an unlinked section.
int renderCommand(const QStringList& args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QString layoutPath, dataDir, output;
    QStringList links;
    int dpi = 96;
    QChar separator = u',';
    QDateTime date;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out << kHelp;
            return 0;
        }
        if (i + 1 >= args.size()) {
            err << "velta-docs render: unknown or incomplete option '" << a << "'\n" << kHelp;
            return 2;
        }
        const QString v = args[++i];
        if (a == QLatin1String("--layout"))
            layoutPath = v;
        else if (a == QLatin1String("--data"))
            dataDir = v;
        else if (a == QLatin1String("--output"))
            output = v;
        else if (a == QLatin1String("--link"))
            links << v;
        else if (a == QLatin1String("--dpi")) {
            bool ok = false;
            // Only whether the text parses as an integer is checked: --dpi 150 gives 150.
            dpi = v.toInt(&ok);
            if (!ok) {
                err << "velta-docs render: --dpi takes a whole number\n";
                return 2;
            }
        } else if (a == QLatin1String("--separator")) {
            if (v != QLatin1String(",") && v != QLatin1String(";")) {
                err << "velta-docs render: --separator takes , or ;\n";
                return 2;
            }
            // Only "," or ";" get here, so the first character is the whole value.
            separator = v[0];
        } else if (a == QLatin1String("--date")) {
            // Stays a null QDateTime when --date is not given, and that null value is what reaches
            // RenderOptions.
            date = QDateTime::fromString(v, Qt::ISODate);
            if (!date.isValid()) {
                err << "velta-docs render: --date takes YYYY-MM-DDTHH:MM:SS\n";
                return 2;
            }
        } else {
            err << "velta-docs render: unknown option '" << a << "'\n" << kHelp;
            return 2;
        }
    }
    if (layoutPath.isEmpty() || dataDir.isEmpty() || output.isEmpty()) {
        err << "velta-docs render: --layout, --data and --output are required\n" << kHelp;
        return 2;
    }
    using namespace velta::report;
    // The extension is checked before the layout is read, so a wrong --output fails without
    // opening any file.
    const std::optional<ExportFormat> format = exportFormatForPath(output);
    if (!format) {
        err << "velta-docs render: the output must end in one of " << exportExtensions() << "\n";
        return 2;
    }
    Layout layout = readLayoutFile(layoutPath);
    for (const QString& l : links) {
        // For PEDIDO=CLIENTE:ID, eq is 6 and rhs is [CLIENTE, ID]. Missing '=', an empty detail,
        // fewer than two or more than three parts, or an empty part such as CLIENTE::X are all
        // refused.
        const qsizetype eq = l.indexOf(u'=');
        const QStringList rhs = eq < 0 ? QStringList() : l.mid(eq + 1).split(u':');
        if (eq <= 0 || rhs.size() < 2 || rhs.size() > 3 || rhs.contains(QString())) {
            err << "velta-docs render: --link takes DETAIL=MASTER:FIELD[:DETAIL_FIELD], not '"
                << l << "'\n";
            return 2;
        }
        const QString detail = l.left(eq);
        // A --link replaces any existing link for the same detail, whether from the layout or from
        // an earlier --link, ignoring case.
        std::erase_if(layout.links, [&](const DataLink& d) {
            return d.detail.compare(detail, Qt::CaseInsensitive) == 0;
        });
        // Without a third part the detail field falls back to the master field: PEDIDO=CLIENTE:ID
        // stores ID twice.
        layout.links.push_back({detail, rhs[0], rhs[1], rhs.value(2, rhs[1])});
    }
    // The check runs after the --link entries are merged, so they can satisfy it. Failing here
    // exits with 1, not 2.
    if (layout.body) {
        const QString unlinked = unlinkedSection(*layout.body, layout.links);
        if (!unlinked.isEmpty()) {
            err << "velta-docs render: " << unlinked << "\n";
            return 1;
        }
    }
    PipelineSet pipelines;
    loadCsvFolder(pipelines, dataDir);
    RenderOptions options;
    options.printDateTime = date;
    // Relative paths in the layout resolve against the layout file's folder, not the working
    // directory.
    options.baseDir = QFileInfo(layoutPath).absolutePath();
    velta::cli::TerminalProgress progress(err, QStringLiteral("rendering"), QStringLiteral("page(s)"));
    // index counts from zero, so progress shows index + 1. The callback returns true every time.
    const PageCallback onPage = [&](const Document&, int index) {
        progress.update(index + 1);
        return true;
    };
    if (*format == ExportFormat::Pdf) {
        // Straight to the file, page by page: memory stays flat however long the report.
        renderToPdf(layout, pipelines, output, layout.name, options, onPage);
        progress.clear();
        // The count is the last index + 1 reported; it is 0 if no page called back.
        out << output << ": " << progress.count() << " page(s)\n";
    } else {
        // Every format other than PDF renders the whole document first, then exports it.
        // exportDocument returns each file written, one per page for images.
        const auto doc = renderReport(layout, pipelines, options, onPage);
        progress.clear();
        ExportOptions exportOptions;
        exportOptions.title = layout.name;
        exportOptions.dpi = dpi;
        exportOptions.csvSeparator = separator;
        for (const QString& f : exportDocument(*doc, output, *format, exportOptions))
            out << f << '\n';
    }
    return 0;
}

} // namespace

VELTA_DOCS_COMMAND("render", "render a report layout over CSV data to PDF, images, XLSX, HTML, text or CSV", renderCommand);
