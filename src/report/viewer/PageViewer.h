#pragma once
// The page viewer: shows one page of a rendered document at a time in a scroll area.
//
// Zoom to the page's width, to the whole page or to a percentage; first, prior, next, last and
// go-to page; a status text; notifications when the displayed page or the status changes.
//
// Pages may arrive while the report is still rendering (setReport): the first page is shown as
// soon as it is finished, the status line follows the run's progress, and the events of the
// screen are processed between pages so the user sees them and can move through the pages
// already made.
#include "report/Exports.h"
#include "report/PageModel.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QPointer>
#include <functional>
#include <memory>

class QPrinter;

namespace velta::report {

class ReportRun;

class PageViewer : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class ZoomSetting { PageWidth, WholePage, Percentage };

    explicit PageViewer(QWidget* parent = nullptr);
    ~PageViewer() override;

    // ---- what is shown ----------------------------------------------------------------------
    // Follows `run` from now on: every document it starts, every page it adds and its status.
    // Does not start it. Null detaches.
    void setReport(ReportRun* run);
    ReportRun* report() const { return run_; }
    // Shows a document as it is (finished or still growing). Null clears the viewer.
    void setDocument(std::shared_ptr<const Document> doc);
    std::shared_ptr<const Document> document() const { return doc_; }
    // Tells the viewer that pages were added to the document it shows, that it finished, or
    // that the run stopped.
    void pagesChanged();

    // Pages made so far, and whether the document is complete.
    int pageCount() const;
    bool finished() const;
    // True while the report followed is rendering.
    bool running() const;
    // The displayed page, 1-based; 0 while there is none.
    int currentPage() const { return current_; }

    // ---- navigation -------------------------------------------------------------------------
    void firstPage();
    void priorPage(); // nothing on page 1
    void nextPage();  // nothing on the last page made so far
    void lastPage();
    // A number below 1 shows page 1, one above the pages made so far shows the last of them.
    void gotoPage(int number);

    // ---- zoom -------------------------------------------------------------------------------
    ZoomSetting zoomSetting() const { return zoom_; }
    void setZoomSetting(ZoomSetting setting);
    // Setting a percentage switches the zoom setting to Percentage.
    int zoomPercentage() const { return percent_; }
    void setZoomPercentage(int percent);
    // Pixels per 1/100 mm at the current zoom.
    double scale() const { return scale_; }
    // The screen's resolution the percentages refer to (100% = the real size on this screen).
    double screenDpi() const;

    // ---- scroll area (pixels) ---------------------------------------------------------------
    int verticalPosition() const;
    int horizontalPosition() const;
    // Positions outside 0..range minus the visible size are clamped.
    void setVerticalPosition(int position);
    void setHorizontalPosition(int position);
    // Height and width of the whole scrollable content.
    int verticalRange() const;
    int horizontalRange() const;
    // The step of one arrow key or scroll-bar arrow.
    int scrollIncrement() const { return increment_; }
    int clientHeight() const;
    int clientWidth() const;

    // ---- look -------------------------------------------------------------------------------
    QColor pageColor() const { return pageColor_; }
    void setPageColor(const QColor& color);
    // The page's rectangle in viewport coordinates (empty when no page is shown).
    QRect pageRect() const;

    QString statusText() const { return status_; }

    // ---- printing ---------------------------------------------------------------------------
    // Asks for printer, page range and copies, then prints the document through the report
    // engine's printer output; or, when the user chose to print to a file, exports it in the
    // format of the file's extension. Returns false when the user cancelled (or nothing to
    // print, or the export was stopped). The document must be finished.
    bool print();
    // How print() asks the user; the default is the report engine's print dialog
    // (ReportPrintDialog). Returns true when accepted; a non-empty output file name of the
    // printer then asks for an export to that file.
    std::function<bool(QPrinter& printer)> printSetup;
    // Where print() prints; the default is printDocument on the chosen printer.
    std::function<void(const Document& doc, QPrinter& printer)> printOutput;
    // How print() exports to a file; the default shows a progress window that can stop the
    // export. Returns false when stopped.
    std::function<bool(const Document& doc, const QString& path, ExportFormat format)> exportOutput;

signals:
    void pageChanged(int page);
    void statusChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void showPage(int number);
    void relayout();
    QSize contentSize() const;
    void updateStatus();
    void setStatus(const QString& text);
    void onStarted(std::shared_ptr<Document> doc);
    void onPageAdded(int index);
    void onRunStatus(const QString& text);
    void onFinished();
    void onFailed(const QString& message);
    void breathe();

    QPointer<ReportRun> run_;
    std::shared_ptr<const Document> doc_;
    int current_ = 0;
    ZoomSetting zoom_ = ZoomSetting::PageWidth;
    int percent_ = 100;
    double scale_ = 0;
    int increment_ = 16;
    QColor pageColor_;
    QString status_;
    QString runStatus_;
    QString failure_;
    bool breathePending_ = false;
    QElapsedTimer sinceEvents_;
    QList<QMetaObject::Connection> runConnections_;
};

} // namespace velta::report
