#pragma once
// The designer's drawing surface: the bands of the layout one under the other, each under a
// strip with its caption, with the elements drawn as they print. Thin over DesignerModel: a
// click selects, a drag moves, a handle resizes, a band's lower edge sets its height, a drag
// over empty space selects the elements it touches, arrow keys move (Ctrl: finely; Shift:
// resize), Delete deletes, and elements and data fields are dropped in from the toolbox and
// the data tree. Every change is made by the model, once, when the mouse is released.
#include "report/Layout.h"

#include <QWidget>

namespace velta::report {

class DesignerModel;

// Drag-and-drop formats: an element kind (its number as text), a data field ("PIPELINE\nFIELD").
inline constexpr const char* kElementMime = "application/x-velta-report-element";
inline constexpr const char* kFieldMime = "application/x-velta-report-field";

class DesignCanvas : public QWidget {
    Q_OBJECT
public:
    explicit DesignCanvas(DesignerModel& model, QWidget* parent = nullptr);

    // Pixels per 1/100 mm at the model's zoom.
    double scale() const;
    QSize sizeHint() const override;

    struct BandGeometry {
        ItemId band;
        QRect strip;  // the caption above the band
        QRect area;   // the band itself
    };
    std::vector<BandGeometry> geometry() const;
    // The band under a point (strip or area); 0 when none.
    ItemId bandAt(QPoint p) const;
    // Where an element is drawn, in widget pixels.
    QRect elementRect(ItemId element) const;
    // A point of the widget in 1/100 mm relative to a band's top-left corner.
    QPoint toBand(ItemId band, QPoint p) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

signals:
    // An operation of the model failed (shown by the window).
    void failed(const QString& message);

private:
    enum class Drag { None, Move, Resize, BandHeight, Rubber };
    void relayout();
    int handleAt(QPoint p) const;  // 0..7 on a handle of the single selected element, else -1
    QRect draggedRect(const QRect& r) const;
    template <typename F> void guarded(F&& f);

    DesignerModel& model_;
    Drag drag_ = Drag::None;
    QPoint pressPos_, dragPos_;
    int handle_ = -1;
    ItemId dragBand_ = 0;
    ItemId anchor_ = 0;
};

} // namespace velta::report
