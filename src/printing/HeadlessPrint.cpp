/*
 * Runs a template without screens. It signs in on the given connection, opens the template row,
 * reads its parameter rows and builds the panel from the NAME=VALUE arguments. Templates of any
 * kind but "R" then go to the bound document handler. Report templates run through ReportRunner:
 * PDF is rendered straight to the output file, and other formats are rendered to a document that
 * is exported by the output's extension. Each failure surfaces as a RunError. Prepared query data
 * sources are removed after a successful run on either branch, and on the document branch also
 * when the handler throws.
 */
#include "printing/HeadlessPrint.h"

#include "db/DbError.h"
#include "printing/OfficeDocuments.h"
#include "report/Devices.h"
#include "report/Exports.h"

#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <algorithm>

namespace velta {

namespace {

// Database errors carry their own text; any other exception gives its what(), read as UTF-8.
QString errorText(const std::exception& e)
{
    if (const auto* db = dynamic_cast<const db::DbError*>(&e))
        return db->text();
    return QString::fromUtf8(e.what());
}

// Surrounding spaces are dropped before parsing. An invalid QDate comes back when neither form
// matches, and the caller turns that into a RunError.
QDate parseDate(const QString& text)
{
    const QString t = text.trimmed();
    QDate d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
    if (!d.isValid())
        d = QDate::fromString(t, Qt::ISODate);
    return d;
}

} // namespace

// A function-local static, so a tool can rebind it through the returned reference before a run. It
// starts as WriteOfficeDocuments, and assigning an empty function makes printTemplateHeadless
// refuse every non-report template.
HeadlessDocumentHandler& headlessDocumentHandler()
{
    static HeadlessDocumentHandler handler = WriteOfficeDocuments;
    return handler;
}

// Arguments are applied in the order given. A later Text or Date value for the same name replaces
// an earlier one, while List values accumulate.
PanelValues panelFromArguments(const std::vector<ParameterRow>& rows,
                               const QList<QPair<QString, QString>>& params)
{
    PanelValues panel = defaultPanelValues(rows);
    // Names of lists already set by an argument. The first occurrence replaces the default lines
    // and later occurrences append to them.
    QSet<QString> listsGiven;
    for (const auto& [name, value] : params) {
        auto it = std::find_if(panel.begin(), panel.end(), [&](const PanelValue& p) {
            return p.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        // The message lists every panel name, or "none" for a template without parameters, so the
        // user can correct the name.
        if (it == panel.end())
            throw RunError(QStringLiteral("unknown parameter '%1' (this template's parameters: %2)")
                               .arg(name, [&] {
                                   QStringList names;
                                   for (const PanelValue& p : panel)
                                       names << p.name;
                                   return names.isEmpty() ? QStringLiteral("none")
                                                          : names.join(QStringLiteral(", "));
                               }()));
        // The row is looked up by the panel entry's exact name, not the typed one, because its
        // tipo decides whether a text entry is numeric. When no row matches, only the entry's own
        // numeric flag counts.
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const ParameterRow& r) { return r.name == it->name; });
        switch (it->kind) {
        case PanelValue::Kind::Text: {
            // A blank value is accepted even for a numeric parameter and is stored as given,
            // without a parse.
            const bool numeric = it->numeric
                || (row != rows.end() && isNumericTipo(row->tipo));
            // A number typed the local way ("1,5" under pt_BR), read by the process's locale.
            if (numeric && !value.trimmed().isEmpty() && !parseLocalNumber(value))
                throw RunError(QStringLiteral("bad value for parameter %1: '%2' is not a number "
                                              "(written the way the locale %3 writes numbers)")
                                   .arg(it->name, value, QLocale().name()));
            *it = numeric ? PanelValue::numberInput(it->name, value)
                          : PanelValue::textInput(it->name, value);
            break;
        }
        case PanelValue::Kind::Date: {
            const QDate d = parseDate(value);
            if (!d.isValid())
                throw RunError(QStringLiteral("bad value for parameter %1: '%2' is not a date "
                                              "(dd/mm/yyyy or yyyy-mm-dd)")
                                   .arg(it->name, value));
            *it = PanelValue::dateInput(it->name, d);
            break;
        }
        case PanelValue::Kind::List: {
            // Example: L=a then L=b\nc gives lines a, b, c, while a single L=x replaces the
            // defaults with just x.
            QStringList lines = listsGiven.contains(it->name) ? it->lines : QStringList();
            listsGiven.insert(it->name);
            // Both \n and \r\n separate lines, because \r is stripped. Empty lines are dropped, so
            // an empty first value leaves an empty list.
            for (QString line : value.split(QLatin1Char('\n'))) {
                line.remove(QLatin1Char('\r'));
                if (!line.isEmpty())
                    lines << line;
            }
            *it = PanelValue::listInput(it->name, lines, it->key);
            break;
        }
        }
    }
    return panel;
}

HeadlessPrintResult printTemplateHeadless(db::Connection& conn, const HeadlessPrintRequest& request)
{
    HeadlessPrintResult result;
    QueryPreparation prep(&conn);
    TemplateRow row(&conn);
    bool found = false;
    try {
        // Opening comes first, so a failed sign-in is reported with the user name from the
        // connection parameters.
        conn.Open();
    } catch (const std::exception& e) {
        throw RunError(QStringLiteral("cannot sign in as %1: %2")
                           .arg(conn.Params().value(QStringLiteral("User_Name")), errorText(e)));
    }
    try {
        // Open answers false both for an unknown id and for a template the session user may not
        // reach, hence the combined message below.
        found = row.Open(request.templateId);
    } catch (const std::exception& e) {
        throw RunError(QStringLiteral("cannot read template %1: %2")
                           .arg(request.templateId, 0, 'f', 0)
                           .arg(errorText(e)));
    }
    if (!found)
        throw RunError(QStringLiteral("template %1 does not exist or is not in a folder of a "
                                      "document group that lists this user")
                           .arg(request.templateId, 0, 'f', 0));
    result.kind = row.Tipo();

    PanelValues panel;
    std::vector<ParameterRow> rows;
    try {
        rows = readParameterRows(conn, request.templateId);
    } catch (const std::exception& e) {
        throw RunError(QStringLiteral("cannot read the parameters of template %1: %2")
                           .arg(request.templateId, 0, 'f', 0)
                           .arg(errorText(e)));
    }
    // Bad names or values throw here, before any query is prepared.
    panel = panelFromArguments(rows, request.params);

    if (result.kind != QLatin1String("R")) {
        const HeadlessDocumentHandler& documents = headlessDocumentHandler();
        if (!documents)
            throw RunError(QStringLiteral("template %1 (\"%2\") is not a report template")
                               .arg(request.templateId, 0, 'f', 0)
                               .arg(row.Descricao()));
        HeadlessDocumentJob job{prep, row, request.templateId, panel, request};
        try {
            result.files = documents(job);
        } catch (...) {
            prep.RemoveQueryDataSources(request.templateId);
            throw;
        }
        prep.RemoveQueryDataSources(request.templateId);
        return result;
    }

    // The extension is checked before the run, so a bad output path fails without querying.
    const std::optional<report::ExportFormat> format = report::exportFormatForPath(request.output);
    if (!format)
        throw RunError(QStringLiteral("the output of a report template must end in one of %1, "
                                      "not '%2'")
                           .arg(report::exportExtensions(), request.output));

    ReportRunner runner(prep, row);
    std::shared_ptr<report::Document> doc;
    ReportOutput out;
    // The zero-based page index is turned into a count, so result.pages ends as the last index +
    // 1. The callback always answers true, so rendering is never stopped from here.
    const report::PageCallback onPage = [&](const report::Document&, int index) {
        result.pages = index + 1;
        if (request.pageProgress)
            request.pageProgress(index + 1);
        return true;
    };
    // For PDF the file is written during the run and doc stays null. For any other format doc
    // receives the rendered document, which is exported after the run.
    out.print = [&](TemplateReport& report) {
        if (*format == report::ExportFormat::Pdf)
            report::renderToPdf(report.layout(), report.pipelines(), request.output,
                                row.Descricao(), {}, onPage);
        else
            doc = report::renderReport(report.layout(), report.pipelines(), {}, onPage);
    };
    try {
        runner.PrintReport(request.templateId, panel, out);
    } catch (const std::exception& e) {
        throw RunError(QStringLiteral("template %1 (\"%2\") failed: %3")
                           .arg(request.templateId, 0, 'f', 0)
                           .arg(row.Descricao(), errorText(e)));
    }
    prep.RemoveQueryDataSources(request.templateId);
    // A null doc means the PDF path already wrote the file, so the output path is the only file.
    if (!doc) {
        result.files = QStringList{request.output};
        return result;
    }
    try {
        report::ExportOptions options;
        options.title = row.Descricao();
        result.files = report::exportDocument(*doc, request.output, *format, options);
    } catch (const std::exception& e) {
        throw RunError(QStringLiteral("cannot write %1: %2").arg(request.output, errorText(e)));
    }
    return result;
}

} // namespace velta
