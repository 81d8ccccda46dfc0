#pragma once
// Printing of a grid as a list report, with a preview (the list screens' `PrintGrid`).
#include <QAbstractItemView>
#include <QObject>
#include <QPageLayout>
#include <QPointer>
#include <QString>

#include <QPrintPreviewDialog>
#include <QPrinter>
#include <memory>

namespace velta {

// One grid to print and its page set-up: Letter paper, 12.7 mm margins, header and footer
// 6.35 mm, unless changed.
class GridPrintLink : public QObject {
    Q_OBJECT
public:
    GridPrintLink(const QString& name, QAbstractItemView* grid, QObject* parent = nullptr);

    QAbstractItemView* grid() const { return grid_; }
    QString title;       // printed in the page header (the window's title when empty)
    QPageLayout layout;  // paper, orientation and margins
    double headerMm = 6.35;
    double footerMm = 6.35;

    // Draws the grid's rows on `printer`, page by page; returns the number of pages.
    int paint(QPrinter& printer) const;
    // Rows that fit on one page of `printer`.
    int rowsPerPage(QPrinter& printer) const;

private:
    QPointer<QAbstractItemView> grid_;
};

class GridPrinter : public QObject {
    Q_OBJECT
public:
    explicit GridPrinter(QWidget* owner);
    ~GridPrinter() override;

    GridPrintLink* addLink(const QString& name, QAbstractItemView* grid);
    GridPrintLink* CurrentLink() const { return current_; }
    void setCurrentLink(GridPrintLink* link) { current_ = link; }

    // Opens the preview of the current link, not modally and maximised; printing from it
    // shows the print dialog.
    void Preview();
    QPrintPreviewDialog* previewDialog() const { return preview_; }

private:
    QWidget* owner_;
    QPointer<GridPrintLink> current_;
    QPointer<QPrintPreviewDialog> preview_;
    std::unique_ptr<QPrinter> printer_;
};

} // namespace velta
