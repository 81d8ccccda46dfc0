#pragma once
// The printing screen: pick a template the user may print, fill its parameter panel, and
// preview or print it (report templates through the report run, every other kind through the
// office document path).
#include "framework/print/CF_Print_Form7.h"
#include "printing/QueryPreparation.h"
#include "printing/ReportRunner.h"

#include <QIcon>
#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QScrollArea;

namespace velta {

class TvlPesquisa;

class TF_ImprimeDocumento : public TCF_Print_Form7 {
    Q_OBJECT
public:
    explicit TF_ImprimeDocumento(QWidget* parent = nullptr);
    ~TF_ImprimeDocumento() override;

    QLabel* Label1 = nullptr;
    QLineEdit* edtDocumento = nullptr;
    TvlPesquisa* psqDocumento = nullptr;
    QLabel* lblDocumento = nullptr;
    QGroupBox* gbParametros = nullptr;
    QIcon ImageList; // the glyph of every generated lookup button
    // The area under the toolbar, scrolling when the panel is taller than the screen; its
    // widget holds the screen's controls.
    QScrollArea* ScrollBox = nullptr;

    // The template row chain of a run (ppQ_Reports -> ... -> pp_Reports).
    TemplateRow* Reports = nullptr;
    // The data objects of a run ("RBspd_", "RBds_", "RBpp_" + query name), children of the
    // screen.
    QueryPreparation* Preparation = nullptr;
    // The temporary directory documents are written to (ends with a separator).
    QString TempDir;
    // The code the panel was last built for.
    const QString& LoadedCode() const { return loadedCode_; }

    void FormCreate(QObject* Sender);
    void FormClose(QObject* Sender, CloseAction& Action);
    void edtDocumentoExit(QObject* Sender);
    void edtDocumentoKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void gbParametrosEnter(QObject* Sender);
    void B_VisualizaClick(QObject* Sender);

    void BuildParameterPanel(double TemplateId);
    void ClearParameterPanel();
    static bool SqlUsesParameter(const QString& Sql, const QString& Name);
    void psqParametroParam(QObject* Sender);
    void memParametroKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void psqListaClick(QObject* Sender);

    // The report run of report templates (replaced at every run).
    void CreateReport();
    void PreviewReport(double TemplateId);
    void PrintReport(double TemplateId);
    TemplateReport* Report() const { return runner_ ? runner_->report() : nullptr; }

    // A document run of more copies than this shows its progress, with a button that stops it.
    static constexpr int kFewCopies = 5;

    // The panel's current values, in panel order.
    PanelValues panelValues() const;

    // The height of the display the screen grows against: the screen's display unless set
    // (0 goes back to it).
    void setDisplayHeight(int pixels) { displayHeight_ = pixels; }
    int displayHeight() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Runs gbParametrosEnter when the group box takes the focus.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void growBy(int pixels);
    // Lays out the scrolling area and its contents for the screen's height and the panel's.
    void placeGroupBox();
    double templateIdOf(const QString& text) const;
    ReportOutput reportOutput();

    QString loadedCode_;
    int groupHeight_ = 25;
    // The height the screen would have with the whole panel in view.
    int contentHeight_ = 145;
    int displayHeight_ = 0;
    bool shown_ = false;
    // Set while a Tab in Documento, whose exit handling has run, moves the focus on.
    bool exitHandledByTab_ = false;
    std::unique_ptr<ReportRunner> runner_;
};

extern TF_ImprimeDocumento* F_ImprimeDocumento;

} // namespace velta
