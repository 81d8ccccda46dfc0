#pragma once
// A template run: the template row (read under the user's access condition), the report
// object of report templates (its layout loaded from the row's MODELO and bound to the
// "RBpp_" pipelines of the query preparation), and the dispatch by kind shared by the printing
// screen and the headless `velta-docs print`.
#include "db/ClientDataSet.h"
#include "db/DataSource.h"
#include "printing/QueryPreparation.h"
#include "report/LayoutStore.h"
#include "report/Renderer.h"

#include <QObject>
#include <memory>
#include <stdexcept>

namespace velta {

class RunError : public std::runtime_error {
public:
    explicit RunError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// The template row chain of a run: the statement (ppQ_Reports), its provider (DSP_Reports),
// the client dataset holding the row (ppCds_Reports), its data source (ppDS_Reports) and the
// layout pipeline over it (pp_Reports, user name "_Reports").
class TemplateRow : public QObject {
    Q_OBJECT
public:
    explicit TemplateRow(db::Connection* connection, QObject* parent = nullptr);

    db::SqlQuery* ppQ_Reports = nullptr;
    db::Provider* DSP_Reports = nullptr;
    db::ClientDataSet* ppCds_Reports = nullptr;
    db::DataSource* ppDS_Reports = nullptr;
    DataSetPipeline* pp_Reports = nullptr;

    // Closes the row, reads the template `id` (only a template filed in a folder of a group
    // that names the session user) and opens it; true when there is such a row.
    bool Open(double id);
    QString Tipo() const;
    QString Descricao() const;
    QString NomeArquivo() const;
    QByteArray Modelo() const;
    // After-open handler: only the key is written back; kind, folder and file name never.
    void ppQ_ReportsAfterOpen(db::ClientDataSet* DataSet);
};

// The layout of one template: the MODELO value of the row whose ID_MODELO_DOCUMENTO is the
// template's, among the records of a template row dataset. The name a layout is loaded or
// saved under (the template's DESCRICAO) is the layout's name only and finds nothing: two
// templates may bear the same name, and each keeps its own layout.
class TemplateLayoutStore : public report::LayoutStore {
public:
    TemplateLayoutStore(db::ClientDataSet& rows, double templateId)
        : rows_(rows), templateId_(templateId)
    {
    }
    double templateId() const { return templateId_; }
    // The stored text; ReportError when the dataset holds no row of the template.
    QString loadText(const QString& name) override;
    // Edits the template's row, stores the text in MODELO and posts it (the dataset's
    // after-post handler writes it to the database).
    void saveText(const QString& name, const QString& text) override;

private:
    bool locate();
    db::ClientDataSet& rows_;
    double templateId_;
};

// The report object of a run: the layout loaded from the database and the pipelines it binds
// to. It keeps the last layout after the run; its pipelines are withdrawn then and it is not
// used again except to be released.
class TemplateReport {
public:
    // The settings of a report run: layout from the database ("DESCRICAO" / "MODELO"),
    // one pass, pages cached.
    TemplateReport() = default;
    void NewTemplate() { layout_ = report::Layout(); }
    // Replaces the layout with the one stored under `name` and binds the given pipelines.
    void LoadFromDatabase(report::LayoutStore& store, const QString& name,
                          const std::vector<DataSetPipeline*>& pipelines);
    // Replaces the layout (the designer's) and binds the given pipelines.
    void setLayout(const report::Layout& layout, const std::vector<DataSetPipeline*>& pipelines);
    const report::Layout& layout() const { return layout_; }
    report::PipelineSet& pipelines() { return pipelines_; }
    // The report object the preview and the print step run (made on first use).
    report::ReportRun& run();
    // Renders every page (for printing and file output).
    std::shared_ptr<report::Document> Generate();
    QString DeviceType = QStringLiteral("Screen");
    bool AllowPrintToFile = true;
    bool AllowPrintToArchive = true;

private:
    report::Layout layout_;
    report::PipelineSet pipelines_;
    std::unique_ptr<report::ReportRun> run_;
};

// What a report run does with the prepared report: the printing screen shows it in its
// preview or prints it through its print dialog; the headless command writes a file.
struct ReportOutput {
    std::function<void(TemplateReport& report)> preview;
    std::function<void(TemplateReport& report)> print;
};

// The office document path of templates of any kind but "R". The office document generation
// binds ShowOfficeDocument / PrintOfficeDocument / CloseOfficeSuites here; until it does,
// such templates are refused. `run` is what the printing screen holds for the run.
class PrintSetupDialog;
struct OfficeRun {
    QueryPreparation& preparation;
    TemplateRow& row;
    const PanelValues& panel;
    QString tempDir;                      // the screen's temporary directory
    PrintSetupDialog* printDialog = nullptr;  // the screen's print dialog
    // Told how many copies of how many are filled, before the first and after each one;
    // answering false stops the run (empty: nothing is told).
    std::function<bool(int done, int total)> progress = {};
};
struct OfficeDocumentDispatch {
    // Sender: the pressed button.
    std::function<void(double TemplateId, QObject* Sender, OfficeRun& run)> show;
    std::function<void(double TemplateId, QObject* Sender, OfficeRun& run)> print;
    std::function<void()> closeSuites;
};
OfficeDocumentDispatch& officeDocumentDispatch();

// The report run of report templates, in the order the layout needs: withdraw what an
// earlier run left, a fresh report object, the data objects, the layout, then the panel's
// values just before the report opens the datasets.
class ReportRunner {
public:
    ReportRunner(QueryPreparation& preparation, TemplateRow& row)
        : prep_(preparation), row_(row)
    {
    }
    void CreateReport();
    void PreviewReport(double TemplateId, const PanelValues& panel, const ReportOutput& out);
    void PrintReport(double TemplateId, const PanelValues& panel, const ReportOutput& out);
    TemplateReport* report() const { return report_.get(); }

private:
    void prepare(double TemplateId, const PanelValues& panel);
    QueryPreparation& prep_;
    TemplateRow& row_;
    std::unique_ptr<TemplateReport> report_;
};

} // namespace velta
