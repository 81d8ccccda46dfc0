/*
 * Turns key presses over a fully selected date into a whole typed date, kept apart from the spin
 * box's own editing of one section at a time. A digit typed over the whole selection sets typing_
 * and starts typed_. Later digits and separators extend typed_, and every separator is stored as
 * '/'. showTyped() mirrors typed_ in the line edit with its signals blocked, and finishTyping()
 * parses it with parseTyped(), then either sets the date or puts back the date's own text. Typing
 * ends once the text is complete and valid, or on Escape, any other key, a mouse press or loss of
 * focus.
 */
#include "framework/DateEdit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

namespace velta {

namespace {

// The three separators accepted between day, month and year; keyPressEvent stores each of them as
// '/'.
bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('.') || c == QLatin1Char('-');
}

// A two-digit year is read as 20yy, so "24" gives 2024 and "99" gives 2099; a year of any other
// length is used as written.
int yearOf(const QString& digits)
{
    const int year = digits.toInt();
    return digits.size() == 2 ? 2000 + year : year;
}

} // namespace

DateEdit::DateEdit(const QDate& date, QWidget* parent) : QDateEdit(date, parent)
{
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
}

// Returns an invalid QDate both for a badly shaped text and for numbers that name no day:
// "31022024" passes every shape check, but QDate(2024, 2, 31) is invalid.
QDate DateEdit::parseTyped(const QString& text)
{
    const QString t = text.trimmed();
    bool digitsOnly = !t.isEmpty();
    for (QChar c : t)
        digitsOnly = digitsOnly && c.isDigit();
    // Digits only: the day and month are the first two pairs and the rest is the year, so "311224"
    // gives the year "24", which is 2024; a seven-digit text is rejected.
    if (digitsOnly) {
        if (t.size() != 8 && t.size() != 6)
            return {};
        return QDate(yearOf(t.mid(4)), t.mid(2, 2).toInt(), t.left(2).toInt());
    }
    // Otherwise the text is split at each separator; an empty text gives one empty part and fails
    // the check for three parts.
    QStringList parts;
    QString part;
    for (QChar c : t) {
        if (isSeparator(c)) {
            parts << part;
            part.clear();
        } else if (c.isDigit()) {
            part += c;
        } else {
            return {};
        }
    }
    parts << part;
    if (parts.size() != 3)
        return {};
    for (const QString& p : parts)
        if (p.isEmpty() || p.size() > 4)
            return {};
    // The day and month take one or two digits and the year two or four, so "1/2/2024" passes and
    // "1/2/202" does not.
    if (parts[0].size() > 2 || parts[1].size() > 2 || (parts[2].size() != 2 && parts[2].size() != 4))
        return {};
    return QDate(yearOf(parts[2]), parts[1].toInt(), parts[0].toInt());
}

bool DateEdit::typedComplete() const
{
    // Eight digits without separators make a whole date. With separators only a four-digit year
    // ends the date, so "31/12/24" stays open for two more digits until another key ends the
    // typing.
    if (typed_.size() == 8 && typed_.count(QLatin1Char('/')) == 0) {
        for (QChar c : typed_)
            if (!c.isDigit())
                return false;
        return true;
    }
    const QStringList parts = typed_.split(QLatin1Char('/'));
    return parts.size() == 3 && parts[2].size() == 4;
}

void DateEdit::showTyped()
{
    QString shown = typed_;
    // The separators go in from the right first, so the insert at 2 does not shift the one at 4:
    // "311220" becomes "3112/20", then "31/12/20".
    if (!typed_.contains(QLatin1Char('/'))) {
        // Digits only: dd/MM/yyyy as they come.
        if (shown.size() > 4)
            shown.insert(4, QLatin1Char('/'));
        if (shown.size() > 2)
            shown.insert(2, QLatin1Char('/'));
    }
    // The spin box must not read the half-typed text as its value.
    const QSignalBlocker block(lineEdit());
    lineEdit()->setText(shown);
    lineEdit()->setCursorPosition(int(shown.size()));
}

void DateEdit::finishTyping()
{
    // Every exit path calls this, so a second call must do nothing.
    if (!typing_)
        return;
    typing_ = false;
    const QDate typed = parseTyped(typed_);
    typed_.clear();
    // A date outside the edit's range is dropped in the same way as an invalid one.
    const QDate previous = date();
    if (typed.isValid() && typed >= minimumDate() && typed <= maximumDate())
        setDate(typed);
    // This is also true when the typed date equals the current one: setDate then changes nothing,
    // and the typed text would otherwise stay on screen.
    if (date() == previous) {
        // The text shown is the typed one: put the date's own text back.
        const QSignalBlocker block(lineEdit());
        lineEdit()->setText(textFromDateTime(dateTime()));
    }
    lineEdit()->setCursorPosition(int(lineEdit()->text().size()));
}

void DateEdit::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    // Only a key that gives one character can start or extend the typing; Ctrl, Alt and Meta
    // combinations go to the normal handling.
    const QChar c = text.size() == 1 ? text.at(0) : QChar();
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (!typing_) {
        // A digit typed over the whole date starts typing a whole date.
        QLineEdit* edit = lineEdit();
        // Typing starts only when the whole non-empty text is selected, as it is after Tab focus;
        // a digit typed over one section goes to QDateEdit's section editing.
        if (plain && c.isDigit() && !isReadOnly() && !edit->text().isEmpty()
            && edit->selectedText() == edit->text()) {
            typing_ = true;
            typed_ = c;
            showTyped();
            event->accept();
            return;
        }
        QDateEdit::keyPressEvent(event);
        return;
    }
    if (plain && (c.isDigit() || isSeparator(c))) {
        const QString next = typed_ + (c.isDigit() ? c : QLatin1Char('/'));
        // At most dd/MM/yyyy, two separators, and no separator first or twice in a row.
        const bool fits = next.size() <= 10 && next.count(QLatin1Char('/')) <= 2
            && (c.isDigit() || (!typed_.isEmpty() && !typed_.endsWith(QLatin1Char('/'))))
            && (c.isDigit() || typed_.contains(QLatin1Char('/')) || typed_.size() <= 2)
            && (!c.isDigit() || next.contains(QLatin1Char('/')) || next.size() <= 8);
        // A key that does not fit is swallowed, so after "31/" another "/" leaves the text as it
        // was. The third condition puts the first separator after one or two digits, and the
        // fourth stops a digits-only text at eight.
        if (fits) {
            typed_ = next;
            showTyped();
            // A complete text that names no date, such as "99999999", stays on screen until
            // Backspace, Escape or another key.
            if (typedComplete() && parseTyped(typed_).isValid())
                finishTyping();
        }
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Backspace:
        // Backspace may empty typed_ while typing goes on; only a digit can follow then, because a
        // separator needs a digit before it.
        typed_.chop(1);
        showTyped();
        event->accept();
        return;
    case Qt::Key_Escape:
        typed_.clear(); // nothing names a date: the edit's own date comes back
        finishTyping();
        event->accept();
        return;
    default:
        // Any other key, such as an arrow or Return, first ends the typing, so QDateEdit handles
        // it with the date already settled.
        finishTyping();
        QDateEdit::keyPressEvent(event);
    }
}

bool DateEdit::focusNextPrevChild(bool next)
{
    // Calling QWidget's version skips QDateTimeEdit's, which would step between the sections
    // instead of leaving the input.
    return QWidget::focusNextPrevChild(next);
}

void DateEdit::focusInEvent(QFocusEvent* event)
{
    QDateEdit::focusInEvent(event);
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        selectAll();
}

void DateEdit::focusOutEvent(QFocusEvent* event)
{
    // Ends the typing before the base handler runs, so the date is settled by the time focus
    // leaves.
    finishTyping();
    QDateEdit::focusOutEvent(event);
}

void DateEdit::mousePressEvent(QMouseEvent* event)
{
    // Ends the typing before the press moves the cursor or picks a section.
    finishTyping();
    QDateEdit::mousePressEvent(event);
}

} // namespace velta
