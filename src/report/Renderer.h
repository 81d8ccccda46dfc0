#pragma once
// Renders a layout over its pipelines into a Document, in one pass.
//
// Progressive: every finished page is reported at once (the page is complete, except that a
// page count prints as "?" until the report ends and the document is finished). The callback
// may process events so a viewer shows the first pages while the rest render; returning false
// stops the run (the document then stays unfinished).
#include "report/Layout.h"
#include "report/PageModel.h"
#include "report/Pipeline.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace velta::report {

struct RenderOptions {
    QDateTime printDateTime;     // the print date/time values; current time when invalid
    QString baseDir;             // folder that relative image paths are read from
    int maxPages = 100000;       // a runaway report stops with an error past this
    int maxGrowLines = 100000;   // the most lines a growing text may take; more is an error
    qint64 maxImageBytes = 32 * 1024 * 1024;  // the largest image file an element may name
};

// Called after each finished page (0-based index); return false to stop.
using PageCallback = std::function<bool(const Document& doc, int pageIndex)>;

// Renders `layout` over `pipelines` (declared links are applied first). Throws ReportError for
// a layout that names an unknown pipeline or field, and passes pipeline errors on.
std::shared_ptr<Document> renderReport(const Layout& layout, PipelineSet& pipelines,
                                       const RenderOptions& options = {},
                                       const PageCallback& onPage = {});

// Renders into `doc` (new, made with layout.page), for callers that hand the document to a
// viewer before the first page is done.
void renderInto(Document& doc, const Layout& layout, PipelineSet& pipelines,
                const RenderOptions& options = {}, const PageCallback& onPage = {});

// The same as a QObject for viewers: signals per page and status texts.
class ReportRun : public QObject {
    Q_OBJECT
public:
    ReportRun(Layout layout, PipelineSet& pipelines, RenderOptions options = {},
              QObject* parent = nullptr);

    // Renders to the end (or until cancel()); returns the document. Emits started with the
    // (still empty) document, pageAdded for each
    // page, statusChanged with a progress text, then finished or failed. Errors are rethrown
    // after failed is emitted.
    std::shared_ptr<Document> run();
    void cancel() { cancelled_ = true; }
    bool isRunning() const { return running_; }
    std::shared_ptr<Document> document() const { return doc_; }

signals:
    void started(std::shared_ptr<velta::report::Document> doc);
    void pageAdded(int pageIndex);
    void statusChanged(const QString& text);
    void finished();
    void failed(const QString& message);

private:
    Layout layout_;
    PipelineSet& pipelines_;
    RenderOptions options_;
    std::shared_ptr<Document> doc_;
    bool cancelled_ = false;
    bool running_ = false;
};

} // namespace velta::report
