/*
 * Shows the layout's bands one under another at the model's zoom and turns mouse, key and drop
 * events into calls on DesignerModel. geometry() recomputes each band's caption strip and area in
 * widget pixels from the current layout and scale(), and bandAt, toBand and elementRect all derive
 * from it, so every conversion between pixels and 1/100 mm uses the same figures. A press picks a
 * drag mode and stores the press position, the handle and the anchor element. Moves only update
 * dragPos_ and repaint a preview. The release makes a single model call inside guarded(), which
 * turns a ReportError into the failed signal.
 */
#include "report/designer/DesignCanvas.h"

#include "report/PageModel.h"
#include "report/designer/DesignerModel.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <utility>

namespace velta::report {

namespace {
// These are plain pixels and are not scaled by the zoom; geometry() puts one strip of this height
// before each band area.
constexpr int kStrip = 18;   // caption strip above each band
constexpr int kMargin = 12;  // around the bands
constexpr int kHandle = 6;   // resize handle size
// A press within 3 pixels above or below a band area's bottom row starts a band-height drag
// instead of a rubber band.
constexpr int kEdge = 3;     // how near a band's lower edge grabs it

// What an element shows while designing: its text, or its data in brackets.
QString designText(const Element& e)
{
    // Only text-like kinds give a string; lines, rectangles and images fall to the default and
    // show no text.
    switch (e.kind) {
    case ElementKind::Text: return e.text;
    case ElementKind::Field: return e.field.isEmpty() ? DesignCanvas::tr("<campo>") : e.field;
    case ElementKind::System:
        switch (e.system) {
        case SystemValue::PageNumber: return DesignCanvas::tr("[Página]");
        case SystemValue::PageCount: return DesignCanvas::tr("[Páginas]");
        case SystemValue::PageOfPages:
            // The element's own text with both placeholders shown as '#', so the default "Página
            // %1 de %2" appears as "Página # de #".
            return QString(e.text).replace(QLatin1String("%1"), QLatin1String("#"))
                .replace(QLatin1String("%2"), QLatin1String("#"));
        case SystemValue::PrintDate: return DesignCanvas::tr("[Data]");
        case SystemValue::PrintTime: return DesignCanvas::tr("[Hora]");
        case SystemValue::PrintDateTime: return DesignCanvas::tr("[Data e hora]");
        }
        // A SystemValue outside the listed cases leaves the switch and yields an empty string.
        break;
    case ElementKind::Total: {
        // The array is indexed by the TotalFunc value, so its order has to follow that enum's
        // order.
        static const char* funcs[] = {"Soma", "Contagem", "Média", "Mínimo", "Máximo"};
        return DesignCanvas::tr(funcs[int(e.func)]) + QLatin1Char('(') + e.field + QLatin1Char(')');
    }
    default: break;
    }
    return {};
}

// The element as the page model draws it, relative to its band.
PageItem designItem(const Element& e)
{
    // Builds the same item types the report's pages use, positioned in 1/100 mm relative to the
    // band's top-left, so paintEvent can draw them with paintPageItems under a scale transform.
    switch (e.kind) {
    case ElementKind::Line:
        // The line runs from the rect's top-left to its bottom-right; a new line has height 0, so
        // it starts out horizontal.
        return LineItem{e.rect.x, e.rect.y, e.rect.right(), e.rect.bottom(), e.pen, e.lineColor};
    case ElementKind::Rect: return RectItem{e.rect, e.pen, e.lineColor, e.fill};
    // Only embedded image data is decoded here. A file or field source, or data that does not
    // load, is drawn as a grey placeholder box whose pen is at least 10 (0.1 mm).
    case ElementKind::Image: {
        QImage image;
        if (e.imageSource == ImageSource::Embedded)
            image.loadFromData(e.imageData);
        if (!image.isNull())
            return ImageItem{e.rect, image, e.scale};
        return RectItem{e.rect, std::max<Mm100>(e.pen, 10), QColor(150, 150, 150),
                        QColor(235, 240, 245)};
    }
    default: break;
    }
    // Text, Field, System and Total elements all end up here as a TextItem.
    TextItem t;
    t.rect = e.rect;
    t.font = e.font;
    t.align = e.align;
    t.valign = e.valign;
    // Elements that grow are previewed wrapped, like wrapping ones.
    t.wrap = e.wrap || e.grow;
    // A huge text is drawn as far as its box shows, as in the report (a single line may run on
    // for half a metre, more than any sheet is wide).
    t.text = shownText(designText(e), e.font, t.wrap ? e.rect.width : std::max<Mm100>(e.rect.width, 50000),
                       e.rect.height, t.wrap, &t.clip);
    t.color = e.color;
    return t;
}

// Handles are numbered clockwise from the top-left corner: 0 top-left, 1 top-middle, 2 top-right,
// 3 right-middle, 4 bottom-right, 5 bottom-middle, 6 bottom-left, 7 left-middle. Each is a kHandle
// square centred on its point; for example, handle 0 of a rect at (100,50) is (97,47) to (102,52).
QRect handleRect(const QRect& r, int i)
{
    const int xs[] = {r.left(), r.center().x(), r.right()};
    const int ys[] = {r.top(), r.center().y(), r.bottom()};
    static const int hx[] = {0, 1, 2, 2, 2, 1, 0, 0};
    static const int hy[] = {0, 0, 0, 1, 2, 2, 2, 1};
    return QRect(xs[hx[i]] - kHandle / 2, ys[hy[i]] - kHandle / 2, kHandle, kHandle);
}
} // namespace

// Strong focus lets the arrow and Delete keys reach keyPressEvent. Mouse tracking delivers moves
// with no button held, which mouseMoveEvent uses to set the cursor shape.
DesignCanvas::DesignCanvas(DesignerModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("DesignCanvas"));
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(200, 203, 208));
    setPalette(pal);
    connect(&model_, &DesignerModel::layoutChanged, this, &DesignCanvas::relayout);
    connect(&model_, &DesignerModel::zoomChanged, this, &DesignCanvas::relayout);
    // A selection change only needs a repaint, because it does not alter the geometry.
    connect(&model_, &DesignerModel::selectionChanged, this, qOverload<>(&QWidget::update));
    // Sizes the widget for the initial layout before it is first shown.
    relayout();
}

// Only ReportError is caught and reported; any other exception, such as a std::logic_error, still
// propagates to the caller.
template <typename F>
void DesignCanvas::guarded(F&& f)
{
    try {
        f();
    } catch (const ReportError& e) {
        emit failed(e.text());
    }
}

double DesignCanvas::scale() const
{
    return model_.zoom() / 100.0 * logicalDpiX() / 2540.0;
}

// Bands follow the order of layout().bands(). Each band gets a kStrip-high strip, then an area at
// least 1 pixel high, then a 1-pixel gap row where paintEvent draws the separator. For example, at
// scale 0.0378 a 1500 band has its strip at y 12..29 and an area of 57 pixels from y 30, and the
// next strip starts at 12 + 18 + 57 + 1 = 88.
std::vector<DesignCanvas::BandGeometry> DesignCanvas::geometry() const
{
    std::vector<BandGeometry> out;
    const double s = scale();
    const int width = int(std::lround(model_.layout().page.bodyWidth() * s));
    int y = kMargin;
    for (const Band* b : model_.layout().bands()) {
        const int h = std::max(1, int(std::lround(b->height * s)));
        out.push_back({b->id, QRect(kMargin, y, width, kStrip), QRect(kMargin, y + kStrip, width, h)});
        y += kStrip + h + 1;
    }
    return out;
}

// With no bands, the height leaves room for the one-line message paintEvent draws instead.
QSize DesignCanvas::sizeHint() const
{
    const auto g = geometry();
    const int width = int(std::lround(model_.layout().page.bodyWidth() * scale())) + 2 * kMargin;
    const int height = g.empty() ? 2 * kMargin + kStrip : g.back().area.bottom() + kMargin;
    return {width, height};
}

// The widget resizes itself to sizeHint() on every layout or zoom change, then tells any parent
// layout that its hint changed before repainting.
void DesignCanvas::relayout()
{
    resize(sizeHint());
    updateGeometry();
    update();
}

// The area is extended by one row so the gap row under a band, where its separator is drawn, still
// belongs to that band. The first match wins; the result is 0 over the margins.
ItemId DesignCanvas::bandAt(QPoint p) const
{
    for (const auto& g : geometry())
        if (g.strip.contains(p) || g.area.adjusted(0, 0, 0, 1).contains(p))
            return g.band;
    return 0;
}

// The inverse of scale(), rounded. Points above or left of the area give negative values and
// points below it give values past the band's height. An unknown band gives (0,0).
QPoint DesignCanvas::toBand(ItemId band, QPoint p) const
{
    const double s = scale();
    for (const auto& g : geometry())
        if (g.band == band)
            return QPoint(int(std::lround((p.x() - g.area.left()) / s)),
                          int(std::lround((p.y() - g.area.top()) / s)));
    return {};
}

// Width and height are at least 1 pixel, so a zero-height line still has a rect for hit tests and
// outlines. An empty QRect is returned when the element or its band is not found.
QRect DesignCanvas::elementRect(ItemId element) const
{
    const ItemId band = model_.bandOf(element);
    const Element* e = model_.layout().findElement(element);
    if (!e)
        return {};
    const double s = scale();
    for (const auto& g : geometry())
        if (g.band == band)
            return QRect(g.area.left() + int(std::lround(e->rect.x * s)),
                         g.area.top() + int(std::lround(e->rect.y * s)),
                         std::max(1, int(std::lround(e->rect.width * s))),
                         std::max(1, int(std::lround(e->rect.height * s))));
    return {};
}

// Handles exist only when exactly one element is selected. Each handle's hit area is grown by one
// pixel on every side, to 8×8.
int DesignCanvas::handleAt(QPoint p) const
{
    if (model_.selection().size() != 1)
        return -1;
    const QRect r = elementRect(model_.selection().constFirst());
    for (int i = 0; i < 8; ++i)
        if (handleRect(r, i).adjusted(-1, -1, 1, 1).contains(p))
            return i;
    return -1;
}

// The rectangle `r` as the current drag would leave it.
QRect DesignCanvas::draggedRect(const QRect& r) const
{
    // The offset since the press, used for both the move and the resize preview.
    const QPoint d = dragPos_ - pressPos_;
    if (drag_ == Drag::Move)
        return r.translated(d);
    if (drag_ != Drag::Resize)
        return r;
    QRect n = r;
    // These tables say, for each handle number, which edges move: the left edge for 0, 6 and 7;
    // the right for 2, 3 and 4; the top for 0, 1 and 2; the bottom for 4, 5 and 6. A moving edge
    // stops at the opposite one. For example, dragging handle 7 forty pixels right on a
    // 30-pixel-wide rect leaves it 1 pixel wide.
    static const int left[] = {1, 0, 0, 0, 0, 0, 1, 1}, right[] = {0, 0, 1, 1, 1, 0, 0, 0};
    static const int top[] = {1, 1, 1, 0, 0, 0, 0, 0}, bottom[] = {0, 0, 0, 0, 1, 1, 1, 0};
    if (left[handle_])
        n.setLeft(std::min(r.left() + d.x(), r.right()));
    if (right[handle_])
        n.setRight(std::max(r.right() + d.x(), r.left()));
    if (top[handle_])
        n.setTop(std::min(r.top() + d.y(), r.bottom()));
    if (bottom[handle_])
        n.setBottom(std::max(r.bottom() + d.y(), r.top()));
    return n;
}

void DesignCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const double s = scale();
    // Captions use a fixed 8-point font that does not follow the zoom.
    const QFont captionFont(QStringLiteral("DejaVu Sans"), 8);
    const auto geo = geometry();
    // With no bands there is nothing else to draw, so the hint for adding bands is the whole
    // picture.
    if (geo.empty()) {
        p.setPen(Qt::black);
        p.drawText(rect().adjusted(kMargin, kMargin, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                   tr("Relatório vazio: insira bandas pelo menu Banda."));
        return;
    }
    for (const auto& g : geo) {
        // The strip of the model's selected band is highlighted.
        const bool current = g.band == model_.selectedBand();
        p.fillRect(g.strip, current ? QColor(120, 150, 200) : QColor(160, 166, 175));
        p.setPen(current ? Qt::white : QColor(30, 30, 30));
        p.setFont(captionFont);
        p.drawText(g.strip.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   model_.bandCaption(g.band));
        p.fillRect(g.area, Qt::white);
        // Grid points, when they are far enough apart to help.
        const double step = model_.gridSize() * s;
        // grid size × scale is the dot spacing in pixels. For example, a grid of 100 (1 mm) at 100
        // % and 96 dpi is 3.78 pixels, so no dots are drawn; at 200 % it is 7.56, so dots appear.
        if (step >= 6) {
            p.setPen(QColor(190, 190, 200));
            for (double y = 0; y < g.area.height(); y += step)
                for (double x = 0; x < g.area.width(); x += step)
                    p.drawPoint(g.area.left() + int(x), g.area.top() + int(y));
        }
        // The band is looked up in the same layout geometry() was built from, so it is present.
        const Band* band = model_.layout().findBand(g.band);
        // Inside save/restore the painter works in band-relative 1/100 mm, clipped to the area, so
        // elements reaching past the band are cut off at its edge.
        p.save();
        p.setClipRect(g.area);
        p.translate(g.area.topLeft());
        p.scale(s, s);
        // A throwaway Page holding one converted item per element, in element order, so later
        // elements paint over earlier ones.
        Page page;
        for (const auto& e : band->elements)
            page.items.push_back(designItem(e));
        paintPageItems(p, page);
        p.restore();
        // Back in pixels after restore. Text-like and image elements get a dotted outline, because
        // their box is not otherwise visible; lines and rectangles draw their own.
        p.setClipRect(g.area);
        p.setPen(QPen(QColor(170, 170, 170), 0, Qt::DotLine));
        for (const auto& e : band->elements)
            if (e.kind != ElementKind::Line && e.kind != ElementKind::Rect)
                p.drawRect(elementRect(e.id).adjusted(0, 0, -1, -1));
        p.setClipping(false);
        p.setPen(QColor(120, 120, 130));
        // The separator sits in the 1-pixel gap row geometry() leaves under each area.
        p.drawLine(g.area.bottomLeft() + QPoint(0, 1), g.area.bottomRight() + QPoint(0, 1));
    }
    // The selection, with handles on a single element.
    const auto sel = model_.selection();
    // Each selected element gets an outline. During a move or resize, each one also gets a dashed
    // preview of where the drag would leave it.
    for (ItemId id : sel) {
        const QRect r = elementRect(id);
        p.setPen(QPen(QColor(20, 90, 220), 1));
        p.setBrush(Qt::NoBrush);
        // The outline is drawn one pixel outside the element's top and left, so it does not cover
        // the element's own edge.
        p.drawRect(r.adjusted(-1, -1, 0, 0));
        p.setBrush(QColor(20, 90, 220));
        for (int i = 0; i < 8; ++i)
            if (sel.size() == 1)
                p.drawRect(handleRect(r, i));
        p.setBrush(Qt::NoBrush);
        if (drag_ == Drag::Move || drag_ == Drag::Resize) {
            p.setPen(QPen(QColor(220, 60, 20), 1, Qt::DashLine));
            p.drawRect(draggedRect(r));
        }
    }
    // A band-height drag previews the new lower edge at the cursor's height across the whole
    // width.
    if (drag_ == Drag::BandHeight) {
        p.setPen(QPen(QColor(220, 60, 20), 1, Qt::DashLine));
        p.drawLine(kMargin, dragPos_.y(), width() - kMargin, dragPos_.y());
    } else if (drag_ == Drag::Rubber) {
        p.setPen(QPen(QColor(20, 90, 220), 1, Qt::DashLine));
        p.drawRect(QRect(pressPos_, dragPos_).normalized());
    }
}

void DesignCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setFocus();
    const QPoint pos = event->position().toPoint();
    // Every press starts from no drag; the branches below choose a mode.
    pressPos_ = dragPos_ = pos;
    drag_ = Drag::None;
    // Handles are tested before elements, so a handle overlapping another element still resizes.
    // handle_ is kept for draggedRect.
    if ((handle_ = handleAt(pos)) >= 0) {
        drag_ = Drag::Resize;
        anchor_ = model_.selection().constFirst();
        return;
    }
    // Ctrl or Shift toggles an element in the selection instead of replacing it, and does not
    // start a drag.
    const bool add = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    const ItemId band = bandAt(pos);
    if (const Band* b = model_.layout().findBand(band)) {
        // The search runs from last to first because the last element is painted on top. The hit
        // area is grown 2 pixels so zero-height lines can be caught.
        for (auto it = b->elements.rbegin(); it != b->elements.rend(); ++it) {
            if (!elementRect(it->id).adjusted(-2, -2, 2, 2).contains(pos))
                continue;
            if (add) {
                model_.select(it->id, true);
            } else {
                // Pressing an element that is already selected keeps the whole selection, so all
                // of it moves together.
                if (!model_.selection().contains(it->id))
                    model_.select(it->id);
                drag_ = Drag::Move;
                anchor_ = it->id;
            }
            return;
        }
    }
    // The edge test comes after the element test, so an element near a band's lower edge is
    // grabbed before the edge is.
    for (const auto& g : geometry())
        if (std::abs(pos.y() - g.area.bottom()) <= kEdge && pos.x() >= g.area.left()
            && pos.x() <= g.area.right()) {
            drag_ = Drag::BandHeight;
            dragBand_ = g.band;
            model_.selectBand(g.band);
            return;
        }
    // A press on empty band space selects that band, which clears the element selection, and
    // starts a rubber band. A press outside every band clears both.
    if (band) {
        model_.selectBand(band);
        drag_ = Drag::Rubber;
        dragBand_ = band;
    } else {
        model_.clearSelection();
    }
}

void DesignCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (drag_ == Drag::None) {
        Qt::CursorShape shape = Qt::ArrowCursor;
        // Handles 1 and 5 get the vertical cursor and 3 and 7 the horizontal one; 0 and 4 get the
        // top-left/bottom-right diagonal and 2 and 6 the other diagonal.
        const int h = handleAt(pos);
        if (h >= 0)
            shape = (h % 4 == 1) ? Qt::SizeVerCursor
                : (h % 4 == 3)   ? Qt::SizeHorCursor
                : (h == 0 || h == 4) ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
        else
            for (const auto& g : geometry())
                if (std::abs(pos.y() - g.area.bottom()) <= kEdge)
                    shape = Qt::SplitVCursor;
        setCursor(shape);
        return;
    }
    // While dragging, only the position changes and the preview repaints; the model is changed on
    // release.
    dragPos_ = pos;
    update();
}

void DesignCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || drag_ == Drag::None)
        return;
    dragPos_ = event->position().toPoint();
    // The mode is copied before the lambda runs, because drag_ is reset after guarded() returns.
    const Drag drag = drag_;
    const QPoint d = dragPos_ - pressPos_;
    const double s = scale();
    // A release under 3 pixels of Manhattan distance counts as a click and changes nothing. For
    // example, (1,1) sums to 2 and is a click, while (2,1) sums to 3 and is a move.
    const bool moved = d.manhattanLength() >= 3;
    guarded([&] {
        switch (drag) {
        case Drag::Move: {
            if (!moved)
                break;
            // The anchor alone sets the delta. Its new pixel corner is converted into the target
            // band's units, and the difference from its stored position is applied to the whole
            // selection.
            const Element* a = model_.layout().findElement(anchor_);
            const ItemId from = model_.bandOf(anchor_);
            // Releasing outside every band gives 0, and the elements then stay in their own band.
            const ItemId to = bandAt(dragPos_);
            if (!a)
                break;
            // The anchor's new top-left corner, in the band it lands on.
            const QPoint corner = elementRect(anchor_).topLeft() + d;
            const ItemId target = to ? to : from;
            const QPoint inBand = toBand(target, corner);
            // A band is passed only when it differs from the anchor's band; 0 tells moveSelection
            // to keep each element where it is.
            model_.moveSelection(inBand.x() - a->rect.x, inBand.y() - a->rect.y,
                                 target != from ? target : 0);
            break;
        }
        case Drag::Resize: {
            if (!moved)
                break;
            // The previewed pixel rect is converted back: the corner through toBand, and the size
            // divided by the scale. For example, 151 pixels at 0.0378 becomes 3995. The model may
            // still snap it.
            const QRect r = draggedRect(elementRect(anchor_));
            const ItemId band = model_.bandOf(anchor_);
            const QPoint tl = toBand(band, r.topLeft());
            model_.setElementRect(anchor_, {tl.x(), tl.y(), int(std::lround(r.width() / s)),
                                            int(std::lround(r.height() / s))});
            break;
        }
        case Drag::BandHeight:
            // The new height is the release point's offset below the band's top. A release above
            // the top gives a negative value, which setBandHeight turns into 0.
            if (moved)
                model_.setBandHeight(dragBand_, toBand(dragBand_, dragPos_).y());
            break;
        case Drag::Rubber: {
            if (!moved)
                break;
            // Elements of every band are tested, not only the band the press began in; any element
            // whose pixel rect touches the rubber band is taken.
            const QRect area = QRect(pressPos_, dragPos_).normalized();
            QList<ItemId> hit;
            for (const Band* b : model_.layout().bands())
                for (const auto& e : b->elements)
                    if (area.intersects(elementRect(e.id)))
                        hit.append(e.id);
            model_.selectElements(hit);
            break;
        }
        case Drag::None: break;
        }
    });
    // The drag ends even when the model call failed, so the next press starts clean.
    drag_ = Drag::None;
    update();
}

void DesignCanvas::keyPressEvent(QKeyEvent* event)
{
    int dx = 0, dy = 0;
    switch (event->key()) {
    case Qt::Key_Left: dx = -1; break;
    case Qt::Key_Right: dx = 1; break;
    case Qt::Key_Up: dy = -1; break;
    case Qt::Key_Down: dy = 1; break;
    case Qt::Key_Delete:
        guarded([&] { model_.deleteSelection(); });
        return;
    // Any key not handled here goes to QWidget.
    default: QWidget::keyPressEvent(event); return;
    }
    // Arrow keys do nothing without a selection. Delete is handled above, and the model ignores it
    // when nothing is selected.
    if (model_.selection().isEmpty())
        return;
    const auto mods = event->modifiers();
    guarded([&] {
        // Shift resizes by one grid step and plain arrows move by one grid step, both with the
        // model's default snapping. Ctrl moves by 10 (0.1 mm) with snapping off, so the elements
        // can leave the grid.
        if (mods & Qt::ShiftModifier)
            model_.resizeSelection(dx * model_.gridSize(), dy * model_.gridSize());
        else if (mods & Qt::ControlModifier)
            model_.moveSelection(dx * 10, dy * 10, 0, false);
        else
            model_.moveSelection(dx * model_.gridSize(), dy * model_.gridSize());
    });
}

void DesignCanvas::dragEnterEvent(QDragEnterEvent* event)
{
    // Only the two designer formats are accepted; any other drag is left unaccepted.
    if (event->mimeData()->hasFormat(QLatin1String(kElementMime))
        || event->mimeData()->hasFormat(QLatin1String(kFieldMime)))
        event->acceptProposedAction();
}

void DesignCanvas::dragMoveEvent(QDragMoveEvent* event)
{
    // The drop is allowed only while the cursor is over a band or its strip.
    if (bandAt(event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DesignCanvas::dropEvent(QDropEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const ItemId band = bandAt(pos);
    if (!band)
        return;
    QPoint at = toBand(band, pos);
    // A drop on a caption strip gives a point above the band area, so y is held at 0 and the
    // element lands on the band's top. x is clamped by the model.
    at.setY(std::max(0, at.y()));
    const QMimeData* mime = event->mimeData();
    guarded([&] {
        if (mime->hasFormat(QLatin1String(kFieldMime))) {
            // The field payload must split into exactly pipeline and field; anything else is
            // ignored.
            const QStringList parts =
                QString::fromUtf8(mime->data(QLatin1String(kFieldMime))).split(QLatin1Char('\n'));
            if (parts.size() == 2)
                model_.placeField(band, parts[0], parts[1], at);
        } else if (mime->hasFormat(QLatin1String(kElementMime))) {
            // toInt() gives 0 for a payload that is not a number. Numbers outside Text..Image are
            // ignored.
            const int kind = mime->data(QLatin1String(kElementMime)).toInt();
            if (kind >= int(ElementKind::Text) && kind <= int(ElementKind::Image))
                model_.placeElement(band, ElementKind(kind), at);
        }
    });
    // The drop is accepted even when the payload was ignored or the model call failed.
    event->acceptProposedAction();
    setFocus();
}

} // namespace velta::report
