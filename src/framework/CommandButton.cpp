/*
 * Supplies the toolbar command button, the menu item and the small glyphs drawn for them in code.
 * Both CommandButton and MenuItem run a replaceable OnClick handler from Click, which their Qt
 * clicked or triggered signal calls inside guarded. addMenuItem can make an item forward to a
 * button's Click, so a menu entry and a toolbar button share one handler. Buttons are flat 65×26
 * tool buttons that never take the focus and paint their own frame, glyph and navy caption.
 * commandGlyph chooses the glyph from the button's object name and falls back to a dot.
 */
#include "framework/CommandButton.h"

#include "framework/DialogService.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionToolButton>

namespace velta {

namespace {
const QColor kCaptionColor(0, 0, 128); // navy
constexpr int kGlyphSize = 12;
} // namespace

CommandButton::CommandButton(const QString& name, const QString& caption, const QString& hint,
                             QWidget* parent)
    : QToolButton(parent)
{
    setObjectName(name);
    setAutoRaise(true);
    // Clicking a button therefore leaves the focus on the control being edited.
    setFocusPolicy(Qt::NoFocus);
    setToolTip(hint);
    setStatusTip(hint);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The glyph depends only on the object name; a name missing from commandGlyph's list gets the
    // dot.
    setIcon(commandGlyph(name));
    setIconSize(QSize(kGlyphSize, kGlyphSize));
    QFont f = font();
    f.setBold(true);
    setFont(f);
    setFixedSize(65, 26);
    setCaption(caption);
    connect(this, &QToolButton::clicked, this, [this] { guarded([this] { Click(); }); });
}

void CommandButton::setCaption(const QString& caption)
{
    caption_ = caption;
    setText(caption);
    update();
}

void CommandButton::Click()
{
    if (OnClick) {
        // Keep the handler alive while it runs: it may replace itself.
        const ClickHandler handler = OnClick;
        handler(this);
    }
}

// Matches the fixed size, so layouts reserve exactly the space the button occupies.
QSize CommandButton::sizeHint() const
{
    return {65, 26};
}

void CommandButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    // Flat: a frame only under the mouse or while pressed.
    if (isEnabled() && (isDown() || underMouse())) {
        // Under the mouse the frame looks raised (white top and left edges, grey bottom and right
        // edges); while pressed the colours swap so it looks sunk.
        p.setPen(isDown() ? QColor(128, 128, 128) : QColor(255, 255, 255));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(isDown() ? QColor(255, 255, 255) : QColor(128, 128, 128));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    }
    // While pressed, the glyph and the caption move 1 px right and down.
    const int shift = isDown() ? 1 : 0;
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    const QPixmap glyph = icon().pixmap(iconSize(), devicePixelRatioF(), mode);
    // Without a caption (the small add and delete buttons beside child grids) the glyph sits
    // in the middle.
    const int glyphTop = (caption_.isEmpty() ? (r.height() - iconSize().height()) / 2 : 1) + shift;
    if (!glyph.isNull())
        p.drawPixmap((r.width() - iconSize().width()) / 2 + shift, glyphTop, glyph);
    p.setFont(font());
    p.setPen(isEnabled() ? kCaptionColor : palette().color(QPalette::Disabled, QPalette::Text));
    // The text fills the rest of the button: 26 - 1 - 12 = 13 px high when the button is not
    // pressed.
    const QRect textRect(shift, glyphTop + iconSize().height(), r.width(),
                         r.height() - glyphTop - iconSize().height());
    // The accelerator letter is underlined, as the toolkit draws mnemonics.
    style()->drawItemText(&p, textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic,
                          palette(), true, caption_);
}

// ---- menu items ----------------------------------------------------------------------------

QList<QKeySequence> shortcutsFor(const QKeySequence& shortcut)
{
    // Users know the Return key as Enter, and Qt names it "Return" in every language: the
    // keypad's Enter comes first, so menus and hints show "Alt+Enter"; both keys work.
    if (shortcut.count() == 1 && shortcut[0].key() == Qt::Key_Return)
        return {QKeySequence(QKeyCombination(shortcut[0].keyboardModifiers(), Qt::Key_Enter)), shortcut};
    // Any other sequence, including one with several chords, is kept as it is.
    return {shortcut};
}

MenuItem::MenuItem(const QString& name, const QString& caption, const QKeySequence& shortcut,
                   QObject* parent)
    : QAction(caption, parent)
{
    setObjectName(name);
    if (!shortcut.isEmpty()) {
        setShortcuts(shortcutsFor(shortcut));
        // WindowShortcut fires only while the window holding the action is active.
        setShortcutContext(Qt::WindowShortcut);
    }
    connect(this, &QAction::triggered, this, [this] { guarded([this] { Click(); }); });
}

void MenuItem::Click()
{
    if (OnClick) {
        const ClickHandler handler = OnClick;
        handler(this);
    }
}

MenuItem* addMenuItem(QMenu* menu, const QString& name, const QString& caption,
                      const QKeySequence& shortcut, CommandButton* button,
                      QWidget* shortcutOwner)
{
    // The menu is the item's parent and so deletes it.
    auto* item = new MenuItem(name, caption, shortcut, menu);
    if (button)
        item->OnClick = [button](QObject*) { button->Click(); };
    menu->addAction(item);
    // Qt fires an action's shortcut only for widgets the action has been added to, so the item is
    // also added to the owner widget when it has a shortcut.
    if (shortcutOwner && !shortcut.isEmpty())
        shortcutOwner->addAction(item);
    return item;
}

QAction* addMenuSeparator(QMenu* menu, const QString& name)
{
    QAction* sep = menu->addSeparator();
    sep->setObjectName(name);
    return sep;
}

// ---- glyphs --------------------------------------------------------------------------------

namespace {
// Small glyphs drawn in code, so no artwork has to ship with the module.
QIcon drawnGlyph(const QString& kind)
{
    // Glyphs are drawn on a transparent 12×12 pixmap; the box is inset 1.5 px so the 2.2-px
    // strokes stay inside it.
    QPixmap pm(kGlyphSize, kGlyphSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(1.5, 1.5, kGlyphSize - 3, kGlyphSize - 3);
    if (kind == u"new") { // a page with a folded corner
        p.setPen(QPen(QColor(40, 40, 40), 1));
        p.setBrush(Qt::white);
        QPolygonF page{{2.5, 0.5}, {7.5, 0.5}, {10.5, 3.5}, {10.5, 11.5}, {2.5, 11.5}};
        p.drawPolygon(page);
        p.drawLine(QPointF(7.5, 0.5), QPointF(7.5, 3.5));
        p.drawLine(QPointF(7.5, 3.5), QPointF(10.5, 3.5));
    } else if (kind == u"edit") { // a pencil
        p.setPen(QPen(QColor(160, 100, 0), 2.2));
        p.drawLine(QPointF(2, 10), QPointF(10, 2));
        p.setPen(QPen(QColor(40, 40, 40), 1));
        p.drawLine(QPointF(1, 11), QPointF(3, 11));
    } else if (kind == u"delete") { // a red cross
        p.setPen(QPen(QColor(200, 0, 0), 2.2));
        p.drawLine(box.topLeft(), box.bottomRight());
        p.drawLine(box.topRight(), box.bottomLeft());
    } else if (kind == u"find") { // a magnifier
        p.setPen(QPen(QColor(30, 30, 120), 1.6));
        p.drawEllipse(QRectF(1.5, 1.5, 6.5, 6.5));
        p.drawLine(QPointF(7, 7), QPointF(11, 11));
    } else if (kind == u"print") { // a printer
        p.setPen(QPen(QColor(40, 40, 40), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5, 0.5, 5, 4));
        p.setBrush(QColor(150, 150, 150));
        p.drawRect(QRectF(0.5, 4.5, 11, 5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5, 7.5, 5, 4));
    } else if (kind == u"save") { // a diskette
        p.setPen(QPen(QColor(20, 20, 90), 1));
        p.setBrush(QColor(60, 60, 170));
        p.drawRect(QRectF(0.5, 0.5, 11, 11));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2.5, 0.5, 7, 4));
    } else if (kind == u"exit") { // a door with an arrow
        p.setPen(QPen(QColor(90, 60, 20), 1));
        p.setBrush(QColor(200, 160, 90));
        p.drawRect(QRectF(0.5, 0.5, 6, 11));
        p.setPen(QPen(QColor(0, 120, 0), 1.6));
        p.drawLine(QPointF(5, 6), QPointF(11, 6));
        p.drawLine(QPointF(9, 3.5), QPointF(11.5, 6));
        p.drawLine(QPointF(9, 8.5), QPointF(11.5, 6));
    } else if (kind == u"ok") { // a green tick
        p.setPen(QPen(QColor(0, 140, 0), 2.2));
        p.drawPolyline(QPolygonF{{1.5, 6.5}, {4.5, 9.5}, {10.5, 2.5}});
    } else if (kind == u"cancel") { // a red circle with a bar
        p.setPen(QPen(QColor(200, 0, 0), 1.6));
        p.drawEllipse(box);
        p.drawLine(box.topLeft() + QPointF(2, 2), box.bottomRight() - QPointF(2, 2));
    } else { // a plain dot
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 128));
        p.drawEllipse(QRectF(3.5, 3.5, 5, 5));
    }
    return QIcon(pm);
}
} // namespace

QIcon commandGlyph(const QString& buttonName)
{
    // Several names share a glyph (two print names, two that use find, two that use edit); the
    // first matching name wins.
    static const QList<std::pair<const char*, const char*>> kinds{
        {"B_Novo", "new"},       {"B_Altera", "edit"},     {"B_Exclui", "delete"},
        {"B_Localiza", "find"},  {"B_Print", "print"},     {"B_Imprime", "print"},
        {"B_Grava", "save"},     {"B_Sair", "exit"},       {"B_OK", "ok"},
        {"B_Cancela", "cancel"}, {"B_Visualiza", "find"}, {"B_Configura", "edit"}};
    for (const auto& [name, kind] : kinds)
        if (buttonName == QLatin1String(name))
            return drawnGlyph(QLatin1String(kind));
    // Names not in the list get the fallback dot.
    return drawnGlyph(QString());
}

} // namespace velta
