/*
 * Keeps a decimal number editable as text. While focused, the QLineEdit shows fixedText, and each
 * key goes through keyPressEvent into typeChar, which refuses, rewrites or passes the character on
 * to insertTyped. Without the focus, paintEvent draws drawnText itself, with group separators when
 * ShowSeparator is on. Value is reparsed from the text by parse on every read, so the text is the
 * only stored number. On entry the focus handling reformats the text; on exit it calls
 * OnOutOfRange or beeps and takes the focus back when the value is outside MinValue..MaxValue.
 */
#include "framework/NumEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QStyleOptionFrame>

namespace velta {

namespace {
QChar decimalSeparator()
{
    // Only the first character of the locale's decimal point is used, as a single QChar.
    return QLocale().decimalPoint().at(0);
}

// The ASCII control codes of Backspace, Ctrl+C, Ctrl+V and Ctrl+X, so that editing keys and typed
// characters share one path through typeChar.
constexpr QChar kBackspace(8);
constexpr QChar kCtrlC(3);
constexpr QChar kCtrlV(22);
constexpr QChar kCtrlX(24);
} // namespace

TNumEdit::TNumEdit(QWidget* parent) : QLineEdit(parent)
{
    QLineEdit::setAlignment(alignment_ | Qt::AlignVCenter);
    // The edit starts as zero written with the default two places, in the locale's form.
    setText(fixedText(0));
}

void TNumEdit::setAlignment(Qt::Alignment a)
{
    // Only the horizontal bits are kept; vertical centring is always added when passing the
    // alignment on to QLineEdit.
    a &= Qt::AlignHorizontal_Mask;
    if (a == alignment_)
        return;
    alignment_ = a;
    QLineEdit::setAlignment(a | Qt::AlignVCenter);
    if (hasFocus())
        selectAll();
    update();
}

void TNumEdit::setDecimals(int decimals)
{
    // The value is read before decimals_ changes, so the same number is rewritten with the new
    // places; for example, "12,50" becomes "12,500" with three decimals.
    const double v = Value();
    decimals_ = std::clamp(decimals, 0, 255);
    setText(fixedText(v));
    if (hasFocus())
        selectAll();
    update();
}

void TNumEdit::setShowSeparator(bool on)
{
    if (on == showSeparator_)
        return;
    showSeparator_ = on;
    update();
}

void TNumEdit::setValue(double value)
{
    setText(fixedText(value));
    if (hasFocus())
        selectAll();
    update();
}

double TNumEdit::parse(const QString& text)
{
    const QChar sep = decimalSeparator();
    // The accumulator starts at "0", so empty or digit-free text parses as zero. Only digits and
    // the first locale separator are kept, and everything else is skipped. With separator ',', the
    // text "-1.234,5" collects "01234.5" and returns -1234.5.
    QString acc = QStringLiteral("0");
    bool hasSep = false;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            acc += c;
        } else if (c == sep && !hasSep) {
            acc += QLatin1Char('.');
            hasSep = true;
        }
    }
    double v = acc.toDouble();
    // A leading minus counts only when something was collected, so "-" alone is zero.
    if (acc != QLatin1String("0") && text.startsWith(QLatin1Char('-')))
        v = -v;
    return v == 0 ? 0.0 : v; // never "-0"
}

QString TNumEdit::fixedText(double value) const
{
    // The comparison is also true for negative zero, which is replaced by positive zero before
    // formatting so no minus sign is printed.
    if (value == 0)
        value = 0.0;
    QString s = QString::number(value, 'f', decimals_);
    // QString::number always writes '.', so it is swapped for the locale separator; for example,
    // 1234.5 with two decimals becomes "1234,50" under a comma locale.
    if (decimals_ > 0)
        s.replace(QLatin1Char('.'), decimalSeparator());
    return s;
}

QString TNumEdit::numberText(double value) const
{
    if (value == 0)
        value = 0.0;
    QLocale loc;
    // Clearing OmitGroupSeparator forces grouping even if the default locale omits it, giving
    // "1,234.50" rather than "1234.50" in an English locale.
    loc.setNumberOptions(loc.numberOptions() & ~QLocale::OmitGroupSeparator);
    return loc.toString(value, 'f', decimals_);
}

bool TNumEdit::rangeOk() const
{
    // Both limits at zero turn the check off; otherwise the range is inclusive at both ends.
    if (MinValue == 0 && MaxValue == 0)
        return true;
    const double v = Value();
    return MinValue <= v && v <= MaxValue;
}

void TNumEdit::beep()
{
    ++beeps_;
    QApplication::beep();
    emit beeped();
}

int TNumEdit::caret() const
{
    // With a selection, the insertion point is its start, which is where the typed character
    // replaces it.
    return hasSelectedText() ? selectionStart() : cursorPosition();
}

bool TNumEdit::allSelected() const
{
    // This is also true for empty text with nothing selected, since both sizes are zero.
    return int(selectedText().size()) == int(text().size());
}

// ---- typing --------------------------------------------------------------------------------

void TNumEdit::keyPressEvent(QKeyEvent* event)
{
    QChar key;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Backspace: key = kBackspace; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: key = QChar(13); break;
    case Qt::Key_Escape: key = QChar(27); break;
    case Qt::Key_C: if (ctrl) key = kCtrlC; break;
    case Qt::Key_V: if (ctrl) key = kCtrlV; break;
    case Qt::Key_X: if (ctrl) key = kCtrlX; break;
    default: break;
    }
    // Ctrl with any other letter gives no character and falls through to QLineEdit's own handling.
    if (key.isNull() && !ctrl && !event->text().isEmpty() && event->text().at(0).isPrint())
        key = event->text().at(0);
    if (key.isNull()) {
        // Not a character (arrows, Home, End, Delete...): the edit's own handling.
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    // When typeChar refuses Enter or Esc, the event is ignored so it propagates to the parent
    // window.
    if (!typeChar(key) && (key == QChar(13) || key == QChar(27)))
        event->ignore(); // the window may still act on Enter and Esc
}

bool TNumEdit::typeChar(QChar key)
{
    // Key is passed by reference, so the handler can substitute another character or cancel with
    // the null character.
    if (OnKeyPress)
        OnKeyPress(this, key);
    if (key.isNull())
        return false;

    const QChar sep = decimalSeparator();
    // 1. Filter.
    if (key == u',' || key == u'.')
        key = sep;
    const bool allowed = key == kBackspace || key == kCtrlC || key == kCtrlV || key == kCtrlX
                         || key.isDigit() || key == u',' || key == u'-' || key == u'.';
    // Refused are: a separator when there are no decimals, and, on a negative value with the caret
    // at position 0 and no selection, any key but '-', since it would land before the minus sign.
    if (!allowed || (key == sep && decimals_ == 0)
        || (Value() < 0 && cursorPosition() == 0 && !hasSelectedText() && key != u'-')) {
        beep();
        return false;
    }

    // 2. The minus sign toggles the sign unless it replaces the whole text.
    if (key == u'-' && !allSelected()) {
        const QString before = text();
        const int pos = caret();
        const double v = Value();
        QString after = before;
        if (v > 0)
            after.prepend(QLatin1Char('-'));
        else if (v < 0)
            after.remove(0, 1);
        if (after != before) {
            setText(after);
            setCursorPosition(std::max(0, pos + int(after.size() - before.size())));
        }
        return false;
    }

    // 3. Decimal separator: at most one.
    const int sepIndex = int(text().indexOf(sep));
    // An existing separator is never duplicated; typing it just moves the caret past it.
    // Otherwise, digits beyond the decimal places are cut first: with two decimals, "12345" and
    // the caret at 1 becomes "123", and the separator makes "1,23".
    if (key == sep && !allSelected()) {
        if (sepIndex >= 0) {
            setCursorPosition(sepIndex + 1);
            return false;
        }
        const int pos = caret();
        if (pos + decimals_ < text().size()) {
            const bool sel = hasSelectedText();
            const int selStart = selectionStart(), selLen = int(selectedText().size());
            setText(text().left(pos + decimals_));
            // The old selection is restored only when it still lies inside the shortened text.
            if (sel && selStart + selLen <= text().size())
                setSelection(selStart, selLen);
            else
                setCursorPosition(pos);
        }
        insertTyped(key);
        return true;
    }

    // 4. A full decimal part: a character typed inside it replaces the last decimal; at the
    // end nothing more is accepted but backspace.
    if (sepIndex >= 0 && cursorPosition() > sepIndex && !hasSelectedText()
        && text().size() - sepIndex - 1 >= decimals_) {
        const int pos = cursorPosition();
        if (pos < text().size()) {
            setText(text().left(text().size() - 1));
            setCursorPosition(pos);
        } else if (key != kBackspace) {
            beep();
            return false;
        }
    }
    insertTyped(key);
    return true;
}

void TNumEdit::insertTyped(QChar key)
{
    if (key == kBackspace) {
        backspace();
    } else if (key == kCtrlC) {
        copy();
    } else if (key == kCtrlV) {
        paste(); // unfiltered; reading Value ignores what is not part of a number
    } else if (key == kCtrlX) {
        cut();
    } else {
        // The edit does not scroll: a character that would not fit is not taken.
        QString candidate = text();
        const int pos = caret();
        candidate.remove(pos, int(selectedText().size()));
        candidate.insert(pos, key);
        // The candidate is the text as it would be after replacing the selection at the caret,
        // measured against the drawable content width.
        if (fontMetrics().horizontalAdvance(candidate) > textArea().width())
            return;
        insert(QString(key));
    }
}

// ---- focus ---------------------------------------------------------------------------------

void TNumEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // The text is rewritten in plain fixed form on entry, which also normalises anything pasted
    // earlier.
    setText(fixedText(Value()));
    // reclaiming_ stops OnEnter firing again when focusOutEvent takes the focus back after an
    // out-of-range exit.
    if (!reclaiming_ && OnEnter)
        OnEnter(this);
    selectAll();
    // A mouse click would place the caret on release and undo selectAll, so the selection is
    // reapplied in mouseReleaseEvent.
    selectOnRelease_ = event->reason() == Qt::MouseFocusReason;
}

void TNumEdit::mouseReleaseEvent(QMouseEvent* event)
{
    QLineEdit::mouseReleaseEvent(event);
    if (selectOnRelease_) {
        selectOnRelease_ = false;
        selectAll();
    }
}

void TNumEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Only a move of the focus inside the window leaves the control; the window losing
    // activation or a popup opening does not.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) {
        update();
        return;
    }
    if (rangeOk()) {
        update();
        if (OnExit)
            OnExit(this);
        return;
    }
    if (OnOutOfRange)
        OnOutOfRange(this);
    else
        beep();
    // The flag wraps setFocus so that the focusInEvent it causes skips OnEnter; the text is then
    // selected for retyping.
    reclaiming_ = true;
    setFocus(Qt::OtherFocusReason);
    reclaiming_ = false;
    selectAll();
}

// ---- drawing -------------------------------------------------------------------------------

QString TNumEdit::drawnText() const
{
    return showSeparator_ ? numberText(Value()) : fixedText(Value());
}

QRect TNumEdit::textArea() const
{
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    return style()->subElementRect(QStyle::SE_LineEditContents, &opt, this)
        .marginsRemoved(textMargins());
}

int TNumEdit::drawnTextX() const
{
    const QRect area = textArea();
    const int width = fontMetrics().horizontalAdvance(drawnText());
    // The edit's own left margin plus the allowance of a flat border.
    const int margin = 2;
    // For example, with the area's right edge at 100 and text 40 wide, drawing starts at 100 - 40
    // - 2 - 1 = 57.
    if (alignment_ & Qt::AlignRight)
        return area.right() - width - margin - 1;
    if (alignment_ & Qt::AlignHCenter)
        return (area.left() + area.right() - width) / 2;
    return area.left() + margin;
}

void TNumEdit::paintEvent(QPaintEvent* event)
{
    // While focused, the normal line edit paints its editable text. Otherwise the frame is drawn
    // and drawnText replaces the plain text.
    if (hasFocus()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter p(this);
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opt, &p, this);
    const QRect area = textArea();
    p.setClipRect(area);
    p.setFont(font());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                             QPalette::Text));
    const QFontMetrics fm = fontMetrics();
    // This is the baseline of the text centred vertically in the content area.
    const int y = area.top() + (area.height() - fm.height()) / 2 + fm.ascent();
    p.drawText(drawnTextX(), y, drawnText());
}

} // namespace velta
