#pragma once
// Office document generation on the printing screen: a template of any kind but "R" is a
// word-processor document stored in MODELO under NOME_ARQUIVO. "Visualiza" fills one copy per
// record of the template's top-level queries in the office suite and leaves them open;
// "Imprime" fills them hidden, prints them on the printer chosen in the print dialog and
// closes the suite.
//
// The printing screen reaches this through officeDocumentDispatch() (ReportRunner.h), which is
// bound to one module-wide OfficeDocuments: it holds the suite and the copies between runs.
//   B_VisualizaClick:   kind != "R" -> ShowOfficeDocument / PrintOfficeDocument with the run
//   template changed, FormClose     -> CloseOfficeSuites()
// Sender is the pressed button; it is told apart by its objectName ("B_Visualiza",
// "B_Imprime"). Every message goes through the dialog service. Office calls are made on the
// user-interface thread.
#include "printing/HeadlessPrint.h"
#include "printing/QueryPreparation.h"
#include "printing/ReportRunner.h"
#include "printing/office/DocumentFiller.h"
#include "printing/office/OfficeSuite.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QPrinter;
class QProgressDialog;

namespace velta {

// The choices of the print dialog a print run uses.
struct OfficePrintChoice {
    QString printer; // device name of the chosen printer
    int copies = 1;
};

class OfficeDocuments : public QObject {
    Q_OBJECT
public:
    // suite: the office suite to drive (nullptr: CreateOfficeSuite()).
    explicit OfficeDocuments(std::unique_ptr<OfficeSuite> suite = nullptr, QObject* parent = nullptr);
    ~OfficeDocuments() override;

    // The print dialog of a print run: answers false when cancelled. Default: the run's
    // PrintDialog1 (or a print dialog of this object's own when the run has none), through
    // the dialog service.
    std::function<bool(OfficePrintChoice& choice)> printDialog;
    // How the print loop waits for the printer's queue. Default: CountPrintJobs, a sleep that
    // keeps the screen painted, and a progress dialog whose Cancel stops waiting.
    PrintQueueWait queueWait;

    // "Visualiza": fills the copies and leaves them open in the suite.
    void ShowOfficeDocument(QObject* Sender, double TemplateId, OfficeRun& run);
    // "Imprime": fills the copies, prints them and closes the suite.
    void PrintOfficeDocument(QObject* Sender, double TemplateId, OfficeRun& run);

    // The steps of a run (between the start and the end of ShowOfficeDocument or
    // PrintOfficeDocument, which give them the run's preparation, template row and panel).
    void PrepareWordDocuments(QObject* Sender, double TemplateId);
    void PrepareOpenOfficeDocuments(QObject* Sender, double TemplateId);
    void PrintWordDocuments(QObject* Sender, double TemplateId);
    void PrintOpenOfficeDocuments(QObject* Sender, double TemplateId);
    // Opens the copies of FileName and replaces their placeholders with the records of the
    // template's top-level queries (their prepared "RBspd_" datasets).
    void FillOfficeDocuments(const QString& FileName, const QString& Suite, QObject* Sender,
                             double TemplateId);
    // Ends both suites' use (the office itself keeps running for the next run).
    void CloseOfficeSuites();

    OfficeSuite& suite() const { return *suite_; }
    // The filler of the copies; its `progress` is told after each copy is made (copies done,
    // of how many) and stops the filling when it answers false.
    DocumentFiller& filler() { return filler_; }

    // The records of the template's top-level, non-lookup queries, read from their prepared
    // datasets (opened when closed); a query without a dataset is passed over.
    static QList<OfficeQueryRecords> TopLevelRecords(QueryPreparation& preparation,
                                                     double TemplateId);
    // True when Sender is the print button.
    static bool IsPrintButton(const QObject* Sender);

private:
    OfficeRun& run() const;
    void prepareQueries(double TemplateId);
    bool defaultPrintDialog(OfficePrintChoice& choice);
    bool queueProgress(int copy, int copies, int waitedMs);
    void endProgress();

    std::unique_ptr<OfficeSuite> suite_;
    DocumentFiller filler_;
    OfficeRun* run_ = nullptr;
    std::unique_ptr<QPrinter> printer_;
    QPointer<QProgressDialog> progress_;
};

// The module's office documents, made on first use; officeDocumentDispatch() is bound to it.
OfficeDocuments& ModuleOfficeDocuments();
// The dispatch of the printing screen onto ModuleOfficeDocuments().
OfficeDocumentDispatch OfficeDocumentsDispatch();
// Closes the suites and drops the module's office documents (the module is ending).
void ReleaseOfficeDocuments();

// Writes one filled file per record of a document template's top-level queries into
// job.request.output (a folder, made when missing), in the format job.request.format
// ("odt", "docx", "doc" or "pdf"; empty: the stored file's own format when it is one of
// these, else "odt"). Files are named after the stored file: contrato-1.pdf, contrato-2.pdf,
// ... Returns their paths in record order (those written before job.request.progress asked
// to stop, when it did).
// An .odt/.docx template is filled without the office; the office is started only to convert
// a filled copy to another format. Other templates (.doc, .rtf) are filled in the office. The
// queries run first: when they fail or return no rows, no office is started. One copy at a
// time is open in the office.
// RunError when the queries return no rows, no office suite is available where one is
// needed, the format is unknown or a step fails.
QStringList WriteOfficeDocuments(HeadlessDocumentJob& job);

} // namespace velta
