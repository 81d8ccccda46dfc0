/*
 * Loads and runs report templates. TemplateRow chains a statement, provider, client dataset, data
 * source and pipeline over one template row and reopens it by id. TemplateLayoutStore reads and
 * writes a layout as UTF-8 text in that dataset's MODELO field, found by template id.
 * TemplateReport keeps a layout and its pipelines and builds its run lazily. ReportRunner drives
 * them in a fixed order: it withdraws the earlier data sources, makes a fresh report, creates the
 * data sources, loads the layout, applies the panel values and then hands the report to the
 * output's preview or print callback.
 */
#include "printing/ReportRunner.h"

#include "printing/OfficeDocuments.h"

#include "db/DbError.h"
#include "db/Provider.h"
#include "framework/CF_Global_Form7.h"
#include "report/LayoutFormat.h"
#include "session/Statements.h"

namespace velta {

// ---------------------------------------------------------------------------------------------
// Template row

TemplateRow::TemplateRow(db::Connection* connection, QObject* parent) : QObject(parent)
{
    ppQ_Reports = new db::SqlQuery(connection, this);
    ppQ_Reports->setObjectName(QStringLiteral("ppQ_Reports"));
    ppQ_Reports->setSQL(sqlOf(Stmt::PrintTemplateRow, *connection));
    // The template id arrives as a double, so the parameter is typed Float to match setAsFloat in
    // Open.
    ppQ_Reports->Params().ParamByName(QStringLiteral("ID_MODELO_DOCUMENTO"))
        .setDataType(db::ParamType::Float);
    DSP_Reports = new db::Provider(ppQ_Reports, this);
    DSP_Reports->setObjectName(QStringLiteral("DSP_Reports"));
    ppCds_Reports = new db::ClientDataSet(this);
    ppCds_Reports->setObjectName(QStringLiteral("ppCds_Reports"));
    // The client dataset gets its rows through the provider, which runs ppQ_Reports.
    ppCds_Reports->setProvider(DSP_Reports);
    // The handler runs after every Open, so the update flags and key field are set again each time
    // the row is reread.
    ppCds_Reports->AfterOpen = [this](db::ClientDataSet* ds) { ppQ_ReportsAfterOpen(ds); };
    ppDS_Reports = new db::DataSource(ppCds_Reports, this);
    ppDS_Reports->setObjectName(QStringLiteral("ppDS_Reports"));
    pp_Reports = new DataSetPipeline(QStringLiteral("_Reports"), ppDS_Reports, this);
    pp_Reports->setObjectName(QStringLiteral("pp_Reports"));
}

void TemplateRow::ppQ_ReportsAfterOpen(db::ClientDataSet* DataSet)
{
    TCF_Global_Form7::SetFieldUpdateFlags(
        *DataSet,
        {QStringLiteral("ID_GRUPO_DOCUMENTO_PASTA"), QStringLiteral("TIPO"),
         QStringLiteral("NOME_ARQUIVO")},
        {});
    TCF_Global_Form7::SetKeyFields(*DataSet, {QStringLiteral("ID_MODELO_DOCUMENTO")});
}

bool TemplateRow::Open(double id)
{
    // Closing first makes Open run the statement again with the new id instead of keeping the
    // previous row.
    ppCds_Reports->Close();
    ppCds_Reports->ParamByName(QStringLiteral("ID_MODELO_DOCUMENTO")).setAsFloat(id);
    ppCds_Reports->Open();
    // An id with no matching row leaves the dataset open but empty, and the result is false.
    return !ppCds_Reports->IsEmpty();
}

QString TemplateRow::Tipo() const
{
    // The accessors read the current record, so they are meaningful only after Open returned true.
    return ppCds_Reports->FieldByName(QStringLiteral("TIPO")).Value().toString();
}

QString TemplateRow::Descricao() const
{
    return ppCds_Reports->FieldByName(QStringLiteral("DESCRICAO")).Value().toString();
}

QString TemplateRow::NomeArquivo() const
{
    return ppCds_Reports->FieldByName(QStringLiteral("NOME_ARQUIVO")).Value().toString();
}

QByteArray TemplateRow::Modelo() const
{
    return ppCds_Reports->FieldByName(QStringLiteral("MODELO")).Value().toByteArray();
}

// ---------------------------------------------------------------------------------------------
// Layouts in template rows

bool TemplateLayoutStore::locate()
{
    // An already active dataset, such as one opened by TemplateRow::Open, is reused rather than
    // read again.
    if (!rows_.Active())
        rows_.Open();
    // Locate moves the current record to the template's row; false when the dataset holds no such
    // id.
    return rows_.Locate(QStringLiteral("ID_MODELO_DOCUMENTO"), templateId_);
}

QString TemplateLayoutStore::loadText(const QString& name)
{
    if (!locate())
        throw report::ReportError(
            QStringLiteral("Modelo de relatório \"%1\" não encontrado.").arg(name));
    // The bytes are decoded as UTF-8, which matches the encoding saveText writes.
    return QString::fromUtf8(rows_.FieldByName(QStringLiteral("MODELO")).Value().toByteArray());
}

void TemplateLayoutStore::saveText(const QString& name, const QString& text)
{
    // A pending edit or insert is discarded, and its changes are lost, so that Locate and Edit
    // start from a browse state.
    if (rows_.State() == db::DataSetState::Edit || rows_.State() == db::DataSetState::Insert)
        rows_.Cancel();
    if (!locate())
        throw report::ReportError(
            QStringLiteral("Modelo de relatório \"%1\" não encontrado.").arg(name));
    rows_.Edit();
    rows_.FieldByName(QStringLiteral("MODELO")).setValue(text.toUtf8());
    rows_.Post();
}

// ---------------------------------------------------------------------------------------------
// Report object

void TemplateReport::LoadFromDatabase(report::LayoutStore& store, const QString& name,
                               const std::vector<DataSetPipeline*>& pipelines)
{
    // The run is built from layout_ and pipelines_, so it is dropped first; otherwise run() would
    // keep returning the run over the old layout.
    run_.reset();
    layout_ = store.load(name);
    // The pipeline set is replaced, not extended, so a second load binds only the new list.
    pipelines_ = report::PipelineSet();
    for (DataSetPipeline* p : pipelines)
        pipelines_.add(p);
}

void TemplateReport::setLayout(const report::Layout& layout,
                               const std::vector<DataSetPipeline*>& pipelines)
{
    run_.reset();
    layout_ = layout;
    pipelines_ = report::PipelineSet();
    for (DataSetPipeline* p : pipelines)
        pipelines_.add(p);
}

report::ReportRun& TemplateReport::run()
{
    // The run is made on the first call and reused by preview and Generate until the next load or
    // setLayout.
    if (!run_)
        run_ = std::make_unique<report::ReportRun>(layout_, pipelines_);
    return *run_;
}

std::shared_ptr<report::Document> TemplateReport::Generate()
{
    return run().run();
}

OfficeDocumentDispatch& officeDocumentDispatch()
{
    // The function-local static is built once, on the first call, and every caller shares it, so
    // members bound by one caller are seen by all.
    static OfficeDocumentDispatch dispatch = OfficeDocumentsDispatch();
    return dispatch;
}

// ---------------------------------------------------------------------------------------------
// Report run

void ReportRunner::CreateReport()
{
    // The old report is released before the new one is built, so the two never exist together.
    report_.reset();
    report_ = std::make_unique<TemplateReport>();
    report_->NewTemplate();
}

void ReportRunner::prepare(double TemplateId, const PanelValues& panel)
{
    // The earlier run's data sources are withdrawn before the new report exists, so its pipelines
    // are not bound to stale ones.
    prep_.RemoveQueryDataSources(TemplateId);
    CreateReport();
    prep_.CreateQueryDataSources(QStringLiteral("R"), TemplateId);
    // The store works on row_'s dataset, so row_ must already hold TemplateId's row; Descricao is
    // used only as the layout's name in messages.
    TemplateLayoutStore store(*row_.ppCds_Reports, TemplateId);
    report_->LoadFromDatabase(store, row_.Descricao(), prep_.pipelines());
    // Panel values come last, after the layout is bound and before the output opens the datasets.
    prep_.ApplyParameterValues(QStringLiteral("R"), TemplateId, panel);
}

void ReportRunner::PreviewReport(double TemplateId, const PanelValues& panel,
                                  const ReportOutput& out)
{
    prepare(TemplateId, panel);
    report_->DeviceType = QStringLiteral("Screen");
    out.preview(*report_);
}

void ReportRunner::PrintReport(double TemplateId, const PanelValues& panel,
                                const ReportOutput& out)
{
    prepare(TemplateId, panel);
    report_->AllowPrintToFile = true;
    report_->DeviceType = QStringLiteral("Printer");
    out.print(*report_);
}

} // namespace velta
