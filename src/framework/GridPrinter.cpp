#include "framework/GridPrinter.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QPainter>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTableView>

namespace velta {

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
    printer.setPageLayout(link.layout);
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const double mm = printer.resolution() / 25.4;
    PageGeometry g;
    g.header = QRectF(0, 0, page.width(), link.headerMm * mm);
    g.footer = QRectF(0, page.height() - link.footerMm * mm, page.width(), link.footerMm * mm);
    g.body = QRectF(0, g.header.bottom(), page.width(), g.footer.top() - g.header.bottom());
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
    const PageGeometry g = geometryFor(printer, *this, printFont());
    // One line is the column headings, repeated on every page.
    return std::max(1, int(g.body.height() / g.rowHeight) - 1);
}

int GridPrintLink::paint(QPrinter& printer) const
{
    QAbstractItemModel* model = grid_ ? grid_->model() : nullptr;
    const QFont font = printFont();
    const PageGeometry g = geometryFor(printer, *this, font);
    const int perPage = rowsPerPage(printer);
    const int rows = model ? model->rowCount() : 0;
    const int pages = std::max(1, (rows + perPage - 1) / perPage);

    // Visible columns, in view order, with widths in proportion to the grid's.
    QList<int> columns;
    QList<double> widths;
    auto* table = qobject_cast<QTableView*>(grid_.data());
    if (model) {
        double total = 0;
        for (int v = 0; v < model->columnCount(); ++v) {
            const int c = table ? table->horizontalHeader()->logicalIndex(v) : v;
            if (table && table->isColumnHidden(c))
                continue;
            const double w = table ? std::max(20, table->columnWidth(c)) : 100;
            columns << c;
            widths << w;
            total += w;
        }
        for (double& w : widths)
            w = w / total * g.body.width();
    }
    const QString heading = !title.isEmpty() ? title
                            : grid_ ? grid_->window()->windowTitle()
                                    : QString();

    QPainter p(&printer);
    p.setFont(font);
    int row = 0;
    for (int page = 1; page <= pages; ++page) {
        if (page > 1)
            printer.newPage();
        p.drawText(g.header, Qt::AlignLeft | Qt::AlignVCenter, heading);
        p.drawText(g.footer, Qt::AlignRight | Qt::AlignVCenter,
                   QObject::tr("Página %1 de %2").arg(page).arg(pages));
        double y = g.body.top();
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
        if (model) {
            drawLine([&](int c) { return model->headerData(c, Qt::Horizontal).toString(); }, true);
            for (int n = 0; n < perPage && row < rows; ++n, ++row)
                drawLine([&](int c) { return model->index(row, c).data().toString(); }, false);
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
    if (!current_)
        current_ = link;
    return link;
}

void GridPrinter::Preview()
{
    if (!current_)
        return;
    delete preview_.data();
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer_->setPageLayout(current_->layout);
    preview_ = new QPrintPreviewDialog(printer_.get(), owner_ ? owner_->window() : nullptr);
    preview_->setObjectName(QStringLiteral("PrintGridPreview"));
    preview_->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<GridPrintLink> link = current_;
    connect(preview_, &QPrintPreviewDialog::paintRequested, preview_, [link](QPrinter* pr) {
        if (link)
            link->paint(*pr);
    });
    preview_->setWindowModality(Qt::NonModal);
    preview_->showMaximized();
}

} // namespace velta
