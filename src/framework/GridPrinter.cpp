/*
 * Prints an item view's rows as bordered table pages and shows them in a print preview.
 * GridPrintLink ties one view to a page layout, a title, and heights for the header and footer.
 * Its paint() reads the view's model and header, flattens nested rows into lines, draws them page
 * by page with the column headings repeated, and returns the page count. GridPrinter owns its
 * links and makes the first one added current. Preview() builds a fresh high-resolution printer
 * and a non-modal preview dialog, whose paintRequested signal calls paint() on that link.
 */
#include "framework/GridPrinter.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QPainter>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTableView>
#include <QTreeView>

#include <functional>

namespace velta {

// The default layout is Letter, portrait, with 12.7 mm margins on every side.
GridPrintLink::GridPrintLink(const QString& name, QAbstractItemView* grid, QObject* parent)
    : QObject(parent),
      layout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
             QMarginsF(12.7, 12.7, 12.7, 12.7), QPageLayout::Millimeter),
      grid_(grid)
{
    setObjectName(name);
}

namespace {
struct PageGeometry {
    QRectF header, body, footer;
    double rowHeight;
};

PageGeometry geometryFor(QPrinter& printer, const GridPrintLink& link, const QFont& font)
{
    // Applies the link's layout to the printer as a side effect, so every caller measures and
    // paints on the same page.
    printer.setPageLayout(link.layout);
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    // Device pixels per millimetre: at 1200 dpi this is about 47.2, so a 10 mm header is about 472
    // pixels tall.
    const double mm = printer.resolution() / 25.4;
    PageGeometry g;
    g.header = QRectF(0, 0, page.width(), link.headerMm * mm);
    g.footer = QRectF(0, page.height() - link.footerMm * mm, page.width(), link.footerMm * mm);
    g.body = QRectF(0, g.header.bottom(), page.width(), g.footer.top() - g.header.bottom());
    // Each row is 1.4 times the font's line height as measured on the printer.
    g.rowHeight = QFontMetricsF(font, &printer).height() * 1.4;
    return g;
}

QFont printFont()
{
    QFont f(QStringLiteral("Sans Serif"));
    f.setPointSize(8);
    return f;
}
} // namespace

int GridPrintLink::rowsPerPage(QPrinter& printer) const
{
    // For example, a 9000-pixel body with 90-pixel rows holds 100 lines, which gives 99 rows per
    // page; the result is never below 1.
    const PageGeometry g = geometryFor(printer, *this, printFont());
    // One line is the column headings, repeated on every page.
    return std::max(1, int(g.body.height() / g.rowHeight) - 1);
}

int GridPrintLink::paint(QPrinter& printer) const
{
    // With no grid or no model, one page is still printed, carrying only the heading and the page
    // number.
    QAbstractItemModel* model = grid_ ? grid_->model() : nullptr;
    const QFont font = printFont();
    const PageGeometry g = geometryFor(printer, *this, font);
    const int perPage = rowsPerPage(printer);

    // The lines to print: every row, depth first; a row with rows under it (a heading of a
    // grouped grid) prints as one line across the columns, its rows below it, all expanded.
    struct Line {
        QModelIndex index;
        bool heading = false;
        int level = 0;
    };
    QList<Line> lines;
    if (model) {
        const std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent,
                                                                      int level) {
            for (int r = 0; r < model->rowCount(parent); ++r) {
                const QModelIndex index = model->index(r, 0, parent);
                // A heading takes one line slot like any other row, and its children follow it one
                // level deeper.
                const bool heading = model->hasChildren(index);
                lines.append({index, heading, level});
                if (heading)
                    walk(index, level + 1);
            }
        };
        walk({}, 0);
    }
    const int rows = int(lines.size());
    // Ceiling division: 250 lines at 99 per page give 3 pages, and 0 lines still give 1.
    const int pages = std::max(1, (rows + perPage - 1) / perPage);

    // Visible columns, in view order, with widths in proportion to the grid's.
    QList<int> columns;
    QList<double> widths;
    QHeaderView* header = nullptr;
    if (auto* table = qobject_cast<QTableView*>(grid_.data()))
        header = table->horizontalHeader();
    else if (auto* tree = qobject_cast<QTreeView*>(grid_.data()))
        header = tree->header();
    if (model) {
        double total = 0;
        for (int v = 0; v < model->columnCount(); ++v) {
            // Visual position v is mapped to its logical column, so columns the user moved print
            // in the order shown.
            const int c = header ? header->logicalIndex(v) : v;
            if (header && header->isSectionHidden(c))
                continue;
            // Screen widths below 20 count as 20, and with no header every column counts as 100.
            const double w = header ? std::max(20, header->sectionSize(c)) : 100;
            columns << c;
            widths << w;
            total += w;
        }
        // Scaled to fill the body: screen widths of 200 and 100 over a 9000-pixel body become 6000
        // and 3000.
        for (double& w : widths)
            w = w / total * g.body.width();
    }
    // The link's title is used, or else the title of the grid's window.
    const QString heading = !title.isEmpty() ? title
                            : grid_ ? grid_->window()->windowTitle()
                                    : QString();
    const double indent = g.rowHeight;

    QPainter p(&printer);
    p.setFont(font);
    int row = 0;
    for (int page = 1; page <= pages; ++page) {
        // Every page after the first starts with newPage(), because the painter already opened the
        // first one.
        if (page > 1)
            printer.newPage();
        p.drawText(g.header, Qt::AlignLeft | Qt::AlignVCenter, heading);
        p.drawText(g.footer, Qt::AlignRight | Qt::AlignVCenter,
                   QObject::tr("Página %1 de %2").arg(page).arg(pages));
        double y = g.body.top();
        // Draws one bordered row across the columns at y and moves y down one row; text gives the
        // string for each logical column.
        const auto drawLine = [&](const std::function<QString(int)>& text, bool bold) {
            QFont f = font;
            f.setBold(bold);
            p.setFont(f);
            double x = 0;
            for (int i = 0; i < columns.size(); ++i) {
                const QRectF cell(x, y, widths[i], g.rowHeight);
                p.drawRect(cell);
                p.drawText(cell.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft,
                           text(columns[i]));
                x += widths[i];
            }
            y += g.rowHeight;
        };
        const auto drawHeading = [&](const Line& line) {
            QFont f = font;
            f.setBold(true);
            p.setFont(f);
            const QRectF band(0, y, g.body.width(), g.rowHeight);
            p.fillRect(band, QColor(0xe8, 0xe8, 0xe8));
            p.drawRect(band);
            // Indented by one row height per nesting level; the band shows the heading's column-0
            // text.
            p.drawText(band.adjusted(3 + line.level * indent, 0, -3, 0),
                       Qt::AlignVCenter | Qt::AlignLeft, line.index.data().toString());
            y += g.rowHeight;
        };
        if (model) {
            // The column headings open every page in bold, before that page's share of lines.
            drawLine([&](int c) { return model->headerData(c, Qt::Horizontal).toString(); }, true);
            for (int n = 0; n < perPage && row < rows; ++n, ++row) {
                const Line& line = lines[row];
                if (line.heading) {
                    drawHeading(line);
                    continue;
                }
                drawLine([&](int c) { return line.index.siblingAtColumn(c).data().toString(); },
                         false);
            }
        }
    }
    return pages;
}

GridPrinter::GridPrinter(QWidget* owner) : QObject(owner), owner_(owner)
{
    setObjectName(QStringLiteral("PrintGrid"));
}

GridPrinter::~GridPrinter()
{
    delete preview_.data(); // before the printer it shows
}

GridPrintLink* GridPrinter::addLink(const QString& name, QAbstractItemView* grid)
{
    auto* link = new GridPrintLink(name, grid, this);
    // The first link added becomes current, and later links do not replace it.
    if (!current_)
        current_ = link;
    return link;
}

void GridPrinter::Preview()
{
    if (!current_)
        return;
    // The earlier preview is deleted before printer_ is replaced, since that preview draws on the
    // old printer.
    delete preview_.data();
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer_->setPageLayout(current_->layout);
    preview_ = new QPrintPreviewDialog(printer_.get(), owner_ ? owner_->window() : nullptr);
    preview_->setObjectName(QStringLiteral("PrintGridPreview"));
    preview_->setAttribute(Qt::WA_DeleteOnClose);
    // The lambda only paints while this pointer still holds the link; with preview_ as the context
    // object, the connection ends along with the dialog.
    QPointer<GridPrintLink> link = current_;
    connect(preview_, &QPrintPreviewDialog::paintRequested, preview_, [link](QPrinter* pr) {
        if (link)
            link->paint(*pr);
    });
    // Non-modal, so the screen stays usable while the preview is open.
    preview_->setWindowModality(Qt::NonModal);
    preview_->showMaximized();
}

} // namespace velta
