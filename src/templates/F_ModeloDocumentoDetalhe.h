#pragma once
// The template detail: name, folder and kind of the template list's current row (the controls
// edit the list's row directly, through F_ModeloDocumento->Main_DTS), and the template's
// content: the attached word-processor document of a document template, opened with the field
// placement editor; the report layout of a report template, designed in the report designer
// over the template's own queries (the same named data objects the printing screen builds);
// and, for VELTA_ADMIN, the queries and parameters editor.
#include "db/ClientDataSet.h"
#include "db/DataSource.h"
#include "db/Provider.h"
#include "framework/CF_DetailGrid7.h"
#include "report/designer/ReportDesigner.h"

#include <QPointer>
#include <memory>

class QGroupBox;
class QLabel;
class QPushButton;
class QTemporaryDir;

namespace velta {

namespace data {
class DBEdit;
class DBRadioGroup;
class DBText;
}

class QueryPreparation;
class TemplateLayoutStore;
class TemplateReport;
class TF_ModeloDocumento;
class TvlPesquisa;

class TF_ModeloDocumentoDetalhe : public TCF_DetailGrid7 {
    Q_OBJECT
public:
    // `parent` is the list screen when the list's binding creates it; otherwise the screen
    // works on F_ModeloDocumento.
    explicit TF_ModeloDocumentoDetalhe(QWidget* parent = nullptr);
    ~TF_ModeloDocumentoDetalhe() override;

    QLabel* Label1 = nullptr;
    data::DBText* DBText1 = nullptr;
    QLabel* Label2 = nullptr;
    data::DBEdit* DBEditDESCRICAO = nullptr;
    QLabel* Label3 = nullptr;
    data::DBRadioGroup* cxDBRadioGroupTIPO = nullptr;
    QLabel* Label4 = nullptr;
    data::DBEdit* DBEditID_GRUPO_DOCUMENTO_PASTA = nullptr;
    TvlPesquisa* vlPesquisa1 = nullptr;
    data::DBText* DBTextDESCRICAO_PASTA = nullptr;
    QPushButton* B_ConsultaSQL = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QPushButton* B_AnexarArquivo = nullptr;
    QPushButton* B_AbrirArquivo = nullptr;
    data::DBText* DBTextNOME_ARQUIVO = nullptr;
    QFrame* ToolButton1 = nullptr;

    // The layout-access chain: the template row whose MODELO holds the layout.
    db::SqlQuery* ppQ_Reports = nullptr;
    db::Provider* ppDSP_Reports = nullptr;
    db::ClientDataSet* ppCDS_Reports = nullptr;
    db::DataSource* ppDTS_Reports = nullptr;
    // The designer's queries of a template (data queries only, top-level first).
    db::SqlQuery* Q_ModeloDocumentoQuery = nullptr;
    db::Provider* DSP_ModeloDocumentoQuery = nullptr;
    db::ClientDataSet* CDS_ModeloDocumentoQuery = nullptr;
    db::DataSource* DTS_ModeloDocumentoQuery = nullptr;

    // The field placement editor, made with this screen (none while the module has none).
    TCF_Global_Form7* PlacementEditor() const { return placementEditor_; }

    // The list screen whose current template this screen edits.
    TF_ModeloDocumento* List() const { return list_; }

    // This screen's private folder for the documents it writes (ends with "/"); set on every
    // showing.
    const QString& TemporaryFolder() const { return temporaryFolder_; }
    // The full name of the last document written for editing.
    const QString& DocumentPath() const { return documentPath_; }
    // The template whose designer data objects exist on this screen (0: none).
    double LoadedTemplateId() const { return loadedTemplateId_; }
    // The report object of the designer (none until first needed).
    TemplateReport* Report() const { return report_.get(); }
    // The designer, while it is shown.
    report::ReportDesigner* Designer() const { return designer_; }
    // The designer's data objects ("RBspd_", "RBds_", "RBpp_" + query name), children of this
    // screen.
    QueryPreparation* Preparation() const { return preparation_; }

    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender);
    void FormClose(QObject* Sender, CloseAction& Action);
    void FormDestroy(QObject* Sender);
    void B_ConsultaSQLClick(QObject* Sender);
    void B_AnexarArquivoClick(QObject* Sender);
    void B_AbrirArquivoClick(QObject* Sender);
    void cxDBRadioGroupTIPOClick(QObject* Sender);
    void ppCDS_ReportsAfterPost(db::ClientDataSet* DataSet);
    void ppCDS_ReportsAfterDelete(db::ClientDataSet* DataSet);

    void NewReport();
    void LoadReport();
    void DesignReport();
    void DesignerClose(QObject* Sender, CloseAction& Action);
    void CreateReportDataSource(double TemplateId);
    void DestroyReportDataSource(double TemplateId);
    void RefreshDetailDataSets(db::ClientDataSet* DataSet);

private:
    db::Connection* connection() const;
    db::ClientDataSet* mainTable() const;
    // Posts and applies the list's row when it has unsaved changes, then puts it back into
    // edit state; stops the caller (AbortError) when the row is refused.
    void SaveBeforeLeaving();
    void updateAttachButton();
    // Copies the folder name the lookup showed into the row's DESCRICAO_PASTA.
    void keepFolderName();
    void reopenQueries(double TemplateId);

    QPointer<TF_ModeloDocumento> list_;
    QPointer<TCF_Global_Form7> placementEditor_;
    std::unique_ptr<QTemporaryDir> temporaryDir_;
    QString temporaryFolder_;
    QString documentPath_;
    double loadedTemplateId_ = 0;
    QueryPreparation* preparation_ = nullptr;
    std::unique_ptr<TemplateReport> report_;
    std::unique_ptr<TemplateLayoutStore> layoutStore_;
    QPointer<report::ReportDesigner> designer_;
};

} // namespace velta
