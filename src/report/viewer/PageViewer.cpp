/*
 * Shows one page of a report Document at a time inside a scroll area, scaled by the zoom setting
 * and drawn on a grey border with a shadow. It can follow a ReportRun through its signals, showing
 * the first page as soon as it arrives and letting the event loop run every so often while the run
 * holds it. The shared state is doc_, current_ (the 1-based page shown, 0 for none) and scale_
 * (pixels per page unit). Every change to the page or the zoom goes through relayout, which sets
 * the scale and the scroll ranges that painting and status then read. Printing and exporting go
 * through the replaceable printSetup, printOutput and exportOutput hooks.
 */
#include "report/viewer/PageViewer.h"

#include "report/Devices.h"
#include "report/Renderer.h"
#include "report/viewer/ReportPrintDialog.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPaintEvent>
#include <QFileInfo>
#include <QProgressDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace velta::report {

namespace {
constexpr int kMargin = 10;          // grey border around the page, pixels
constexpr int kShadow = 3;           // the page's shadow, pixels
constexpr int kEventsEveryMs = 40;   // how often a running report lets the screen breathe
const QColor kBackground(128, 128, 128);
} // namespace

PageViewer::PageViewer(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("PageViewer"));
    pageColor_ = palette().color(QPalette::Base);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    verticalScrollBar()->setSingleStep(increment_);
    horizontalScrollBar()->setSingleStep(increment_);
    printSetup = [this](QPrinter& printer) {
        ReportPrintDialog dialog(printer, pageCount(), this);
        return dialog.exec() == QDialog::Accepted;
    };
    printOutput = [](const Document& doc, QPrinter& printer) { printDocument(doc, printer); };
    exportOutput = [this](const Document& doc, const QString& path, ExportFormat format) {
        // The progress maximum is at least 1 so an empty document still gets a real range; the
        // callback returns false to cancel once the user presses Cancelar.
        QProgressDialog progress(QStringLiteral("Gerando %1...").arg(QFileInfo(path).fileName()),
                                 QStringLiteral("Cancelar"), 0, std::max(1, doc.pageCount()), this);
        progress.setWindowTitle(QStringLiteral("Imprimir em arquivo"));
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(500);
        ExportOptions options;
        options.title = windowTitle();
        options.progress = [&](int done, int) {
            progress.setValue(done);
            QCoreApplication::processEvents();
            return !progress.wasCanceled();
        };
        // A cancelled export ends as a false result, not an error; any other exception passes on
        // to the caller of print.
        try {
            exportDocument(doc, path, format, options);
        } catch (const ExportCancelled&) {
            return false;
        }
        return true;
    };
    relayout();
}

PageViewer::~PageViewer()
{
    // Drops the signal connections to the run so it cannot call back into a viewer being
    // destroyed.
    for (const auto& c : std::as_const(runConnections_))
        disconnect(c);
}

// ---- what is shown -----------------------------------------------------------------------------

void PageViewer::setReport(ReportRun* run)
{
    // The old run's connections go first, so a viewer never listens to two runs; a null run only
    // detaches.
    for (const auto& c : std::as_const(runConnections_))
        disconnect(c);
    runConnections_.clear();
    run_ = run;
    if (!run)
        return;
    runConnections_ << connect(run, &ReportRun::started, this,
                               [this](std::shared_ptr<Document> doc) { onStarted(doc); })
                    << connect(run, &ReportRun::pageAdded, this, &PageViewer::onPageAdded)
                    << connect(run, &ReportRun::statusChanged, this, &PageViewer::onRunStatus)
                    << connect(run, &ReportRun::finished, this, &PageViewer::onFinished)
                    << connect(run, &ReportRun::failed, this, &PageViewer::onFailed);
}

void PageViewer::setDocument(std::shared_ptr<const Document> doc)
{
    doc_ = std::move(doc);
    // Resetting to 0 makes the following showPage(1) count as a change, so pageChanged is emitted
    // for the new document.
    current_ = 0;
    failure_.clear();
    if (pageCount() > 0)
        showPage(1);
    else
        relayout();
    updateStatus();
}

void PageViewer::pagesChanged()
{
    // Only the first page to arrive is shown on its own; later pages just repaint, so the page the
    // user is reading stays put.
    if (current_ == 0 && pageCount() > 0)
        showPage(1);
    else
        viewport()->update();
    updateStatus();
}

int PageViewer::pageCount() const
{
    return doc_ ? doc_->pageCount() : 0;
}

bool PageViewer::finished() const
{
    return doc_ && doc_->finished();
}

bool PageViewer::running() const
{
    return run_ && run_->isRunning();
}

void PageViewer::onStarted(std::shared_ptr<Document> doc)
{
    runStatus_.clear();
    breathePending_ = false;
    sinceEvents_.invalidate();
    setDocument(std::move(doc));
}

void PageViewer::onPageAdded(int)
{
    // A page with no status since the one before: let the screen catch up now.
    if (breathePending_)
        breathe();
    pagesChanged();
    breathePending_ = true;
}

void PageViewer::onRunStatus(const QString& text)
{
    runStatus_ = text;
    updateStatus();
    if (breathePending_)
        breathe();
}

void PageViewer::breathe()
{
    // The run holds the event loop: let the screen paint the first page at once and keep up
    // with the user every few moments after that.
    breathePending_ = false;
    // Throttles: at most one processEvents every 40 ms, except for the first call after a start,
    // when the timer is invalid.
    if (sinceEvents_.isValid() && sinceEvents_.elapsed() < kEventsEveryMs)
        return;
    // processEvents can destroy this viewer; the guarded pointer keeps the timer from being
    // touched on a dead object.
    QPointer<PageViewer> self(this);
    QCoreApplication::processEvents();
    if (self)
        sinceEvents_.start();
}

void PageViewer::onFinished()
{
    runStatus_.clear();
    // Page counts were filled in when the document finished.
    viewport()->update();
    updateStatus();
}

void PageViewer::onFailed(const QString& message)
{
    failure_ = message;
    updateStatus();
}

// ---- navigation ---------------------------------------------------------------------------------

void PageViewer::firstPage()
{
    gotoPage(1);
}

void PageViewer::priorPage()
{
    if (current_ > 1)
        gotoPage(current_ - 1);
}

void PageViewer::nextPage()
{
    if (current_ < pageCount())
        gotoPage(current_ + 1);
}

void PageViewer::lastPage()
{
    gotoPage(pageCount());
}

void PageViewer::gotoPage(int number)
{
    if (pageCount() == 0)
        return;
    // Out-of-range numbers are clamped: with 5 pages, gotoPage(0) shows page 1 and gotoPage(9)
    // shows page 5.
    showPage(std::clamp(number, 1, pageCount()));
}

void PageViewer::showPage(int number)
{
    const bool changed = number != current_;
    current_ = number;
    relayout();
    // A newly shown page always opens at its top.
    verticalScrollBar()->setValue(0);
    viewport()->update();
    if (changed)
        emit pageChanged(current_);
    updateStatus();
}

// ---- zoom ------------------------------------------------------------------------------------------

void PageViewer::setZoomSetting(ZoomSetting setting)
{
    zoom_ = setting;
    relayout();
}

void PageViewer::setZoomPercentage(int percent)
{
    // Setting a percentage also switches the mode, so a later relayout uses it.
    percent_ = std::clamp(percent, 1, 1000);
    zoom_ = ZoomSetting::Percentage;
    relayout();
}

double PageViewer::screenDpi() const
{
    // Falls back to 96 when the widget reports no DPI.
    return logicalDpiX() > 0 ? logicalDpiX() : 96;
}

QSize PageViewer::contentSize() const
{
    if (current_ == 0)
        return {0, 0};
    // Page size in page units times scale_, plus the margin on both sides; with no page shown the
    // content is empty.
    const QSizeF page = doc_->pageSize(current_ - 1);
    return {int(std::lround(page.width() * scale_)) + 2 * kMargin,
            int(std::lround(page.height() * scale_)) + 2 * kMargin};
}

void PageViewer::relayout()
{
    // The page's size decides the scale; before the first page, the document's set-up does.
    double pw = 21000, ph = 29700;
    if (current_ > 0) {
        pw = doc_->pageSize(current_ - 1).width();
        ph = doc_->pageSize(current_ - 1).height();
    } else if (doc_) {
        pw = doc_->pageSetup().pageWidth();
        ph = doc_->pageSetup().pageHeight();
    }
    // Guards the divisions below against a zero-sized page.
    pw = std::max(pw, 1.0);
    ph = std::max(ph, 1.0);

    // The viewport without scroll bars, and the room a bar takes.
    const QSize room = maximumViewportSize();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const double w = std::max(room.width() - 2 * kMargin, 1);
    const double h = std::max(room.height() - 2 * kMargin, 1);
    switch (zoom_) {
    case ZoomSetting::PageWidth:
        scale_ = w / pw;
        if (ph * scale_ > h) // the vertical bar will show and take its width
            scale_ = std::max(w - bar, 1.0) / pw;
        break;
    case ZoomSetting::WholePage:
        scale_ = std::min(w / pw, h / ph);
        break;
    case ZoomSetting::Percentage:
        // Page units are taken as 2540 per inch: at 100% and 96 DPI the scale is 0.0378, so a
        // 21000-wide page is 794 pixels wide.
        scale_ = percent_ / 100.0 * screenDpi() / 2540.0;
        break;
    }

    // Keep the same part of the page in view across a change of scale.
    QScrollBar* v = verticalScrollBar();
    QScrollBar* hbar = horizontalScrollBar();
    // The old positions are kept as fractions of the old ranges: a bar at 300 of 600 is 0.5 and
    // becomes 500 when the new maximum is 1000.
    const double vFrac = v->maximum() > 0 ? double(v->value()) / v->maximum() : 0;
    const double hFrac = hbar->maximum() > 0 ? double(hbar->value()) / hbar->maximum() : 0;
    const QSize content = contentSize();
    const QSize view = viewport()->size();
    v->setRange(0, std::max(0, content.height() - view.height()));
    v->setPageStep(view.height());
    hbar->setRange(0, std::max(0, content.width() - view.width()));
    hbar->setPageStep(view.width());
    v->setValue(int(std::lround(vFrac * v->maximum())));
    hbar->setValue(int(std::lround(hFrac * hbar->maximum())));
    viewport()->update();
}

void PageViewer::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void PageViewer::scrollContentsBy(int, int)
{
    // Nothing is scrolled in pixels; pageRect reads the bar values, so a repaint is enough to move
    // the page.
    viewport()->update();
}

// ---- scroll area ------------------------------------------------------------------------------------

int PageViewer::verticalPosition() const
{
    return verticalScrollBar()->value();
}

int PageViewer::horizontalPosition() const
{
    return horizontalScrollBar()->value();
}

void PageViewer::setVerticalPosition(int position)
{
    verticalScrollBar()->setValue(position); // the bar clamps to its range
}

void PageViewer::setHorizontalPosition(int position)
{
    horizontalScrollBar()->setValue(position);
}

int PageViewer::verticalRange() const
{
    // Never smaller than the viewport, so a page that fits still reports the full client height.
    return std::max(contentSize().height(), clientHeight());
}

int PageViewer::horizontalRange() const
{
    return std::max(contentSize().width(), clientWidth());
}

int PageViewer::clientHeight() const
{
    return viewport()->height();
}

int PageViewer::clientWidth() const
{
    return viewport()->width();
}

// ---- look -------------------------------------------------------------------------------------------

void PageViewer::setPageColor(const QColor& color)
{
    pageColor_ = color;
    viewport()->update();
}

QRect PageViewer::pageRect() const
{
    if (current_ == 0)
        return {};
    const QSize content = contentSize();
    const QSize view = viewport()->size();
    // A page narrower or shorter than the view stands in its middle.
    const int x = content.width() < view.width() ? (view.width() - content.width()) / 2
                                                 : -horizontalPosition();
    const int y = content.height() < view.height() ? (view.height() - content.height()) / 2
                                                   : -verticalPosition();
    return {x + kMargin, y + kMargin, content.width() - 2 * kMargin,
            content.height() - 2 * kMargin};
}

void PageViewer::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    // Only the exposed area is cleared; an empty rect means no page, so only the background is
    // drawn.
    p.fillRect(event->rect(), kBackground);
    const QRect r = pageRect();
    if (r.isEmpty())
        return;
    // The shadow is the page rect shifted 3 pixels right and down, then covered by the page except
    // for its lower and right edges.
    p.fillRect(r.translated(kShadow, kShadow), QColor(64, 64, 64));
    p.fillRect(r, pageColor_);
    p.save();
    p.setClipRect(r);
    // Clipped and moved to the page's corner so paintPage draws from the origin at scale_ and
    // cannot spill onto the border.
    p.translate(r.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    paintPage(p, *doc_->page(current_ - 1), scale_, false);
    p.restore();
}

// ---- status -----------------------------------------------------------------------------------------

void PageViewer::updateStatus()
{
    // First match wins: a failure, then the run's status with or without a page, then "de N" once
    // the document is finished, then the bare page number, else empty.
    if (!failure_.isEmpty())
        setStatus(failure_);
    else if (running() && current_ > 0 && !runStatus_.isEmpty())
        setStatus(tr("Página %1 - %2").arg(current_).arg(runStatus_));
    else if (running() && current_ == 0)
        setStatus(runStatus_);
    else if (current_ > 0 && finished())
        setStatus(tr("Página %1 de %2").arg(current_).arg(pageCount()));
    else if (current_ > 0)
        setStatus(tr("Página %1").arg(current_));
    else
        setStatus(QString());
}

void PageViewer::setStatus(const QString& text)
{
    // statusChanged is emitted only when the text really changes.
    if (text == status_)
        return;
    status_ = text;
    emit statusChanged(status_);
}

// ---- printing ---------------------------------------------------------------------------------------

bool PageViewer::print()
{
    // Pages still rendering are not printed: the run holds the event loop until it ends.
    if (!doc_ || pageCount() == 0 || running() || !finished())
        return false;
    // The print range is set to all pages before the set-up hook can change it; a missing or
    // refused set-up means nothing is printed.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(windowTitle());
    printer.setFromTo(1, pageCount());
    if (!printSetup || !printSetup(printer))
        return false;
    // When the print dialog chose an output file, the document is exported in the format given by
    // the file's extension instead of being sent to the printer; an unknown extension throws
    // ReportError.
    if (const QString file = printer.outputFileName(); !file.isEmpty()) {
        const auto format = exportFormatForPath(file);
        if (!format)
            throw ReportError(QStringLiteral("the file %1 has none of the extensions %2")
                                  .arg(file, exportExtensions()));
        return exportOutput && exportOutput(*doc_, file, *format);
    }
    printOutput(*doc_, printer);
    return true;
}

} // namespace velta::report
