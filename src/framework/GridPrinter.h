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
class TGridPrintLink : public QObject {
    Q_OBJECT
public:
    TGridPrintLink(const QString& name, QAbstractItemView* grid, QObject* parent = nullptr);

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

class TGridPrinter : public QObject {
    Q_OBJECT
public:
    explicit TGridPrinter(QWidget* owner);
    ~TGridPrinter() override;

    TGridPrintLink* addLink(const QString& name, QAbstractItemView* grid);
    TGridPrintLink* CurrentLink() const { return current_; }
    void setCurrentLink(TGridPrintLink* link) { current_ = link; }

    // Opens the preview of the current link, not modally and maximised; printing from it
    // shows the print dialog.
    void Preview();
    QPrintPreviewDialog* previewDialog() const { return preview_; }

private:
    QWidget* owner_;
    QPointer<TGridPrintLink> current_;
    QPointer<QPrintPreviewDialog> preview_;
    std::unique_ptr<QPrinter> printer_;
};

} // namespace velta
