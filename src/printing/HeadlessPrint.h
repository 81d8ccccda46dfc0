#pragma once
// Printing a template without screens (velta-docs print): the same template row, parameter
// panel defaults, query preparation and report run as the printing screen, with the panel's
// values given as NAME=VALUE texts and the report written to a file (a PDF is written page by
// page as the report renders, so memory stays flat however long it is).
#include "printing/QueryPreparation.h"
#include "printing/ReportRunner.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

namespace velta {

struct HeadlessPrintRequest {
    double templateId = 0;
    // NAME=VALUE pairs in the order given. A list parameter takes several values separated by
    // line breaks, or given several times.
    QList<QPair<QString, QString>> params;
    QString output;  // report: a file whose extension chooses the device (see report/Exports.h); document: a folder
    QString format;  // documents: odt, docx, doc or pdf (empty: the handler's default)
    // Documents: told after each copy is written (copies done, of how many); answering false
    // stops the run after that copy.
    std::function<bool(int done, int total)> progress;
    // Reports: told after each page is rendered (pages so far).
    std::function<void(int pages)> pageProgress;
};

struct HeadlessPrintResult {
    QString kind;       // TIPO of the template
    QStringList files;  // the files written
    int pages = 0;      // report pages
};

// The document branch: templates of any kind but "R", handled by WriteOfficeDocuments
// (OfficeDocuments.h) unless a tool binds another handler; an empty handler refuses them.
struct HeadlessDocumentJob {
    QueryPreparation& preparation;
    TemplateRow& row;
    double templateId;
    const PanelValues& panel;
    const HeadlessPrintRequest& request;
};
using HeadlessDocumentHandler = std::function<QStringList(HeadlessDocumentJob& job)>;
HeadlessDocumentHandler& headlessDocumentHandler();

// The panel a run uses: the template's defaults with the given values written over them.
// RunError for a name that is no visible parameter of the template or a value that does not
// fit its kind (a number typed the way the process's locale writes numbers, see
// parseLocalNumber; a date as dd/mm/yyyy or yyyy-mm-dd).
PanelValues panelFromArguments(const std::vector<ParameterRow>& rows,
                               const QList<QPair<QString, QString>>& params);

// Runs the template on `conn` (a session connection: the access rule is the session user's).
// RunError with a message for the user for an unknown or unauthorised template, a template
// of another kind, a bad parameter value, a failing query or an output that cannot be written.
HeadlessPrintResult printTemplateHeadless(db::Connection& conn, const HeadlessPrintRequest& request);

} // namespace velta
