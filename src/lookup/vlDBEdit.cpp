/*
 * Implements the edit's two options. With Number set, keyPressEvent passes each typed character
 * through NumericKey, which lets digits and control keys through, turns "," or "." into the
 * regional decimal separator once, and swallows the rest. With Types set to Cpf or Cnpj and
 * Validate on, checkText runs the matching check-digit test and warns on failure; focusOutEvent
 * and ValidateText then put the focus back with the text selected. Both tests first reduce the
 * text to its digits with digitsOf, and weighted forms the sums the check digits come from.
 */
#include "lookup/vlDBEdit.h"

#include "framework/DialogService.h"

#include <QKeyEvent>
#include <QLocale>
#include <stdexcept>

namespace velta {

namespace {

// The digits of `text`, or nothing when a character other than the allowed separators
// stands in it.
std::optional<QList<int>> digitsOf(const QString& text, const QString& separators)
{
    // Separators are skipped, so "111.444.777-35" gives the eleven digits 1,1,1,4,4,4,7,7,7,3,5;
    // any other character, a letter included, ends the scan with no value.
    QList<int> digits;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits << c.unicode() - '0';
        else if (!separators.contains(c))
            return std::nullopt;
    }
    return digits;
}

int weighted(const QList<int>& digits, const QList<int>& weights, int from = 0)
{
    int sum = 0;
    // Sums weights.size() products starting at digits[from]; callers check the digit count first,
    // so every index stays in range.
    for (int i = 0; i < weights.size(); ++i)
        sum += digits[from + i] * weights[i];
    return sum;
}

} // namespace

bool CnpjValido(const QString& text)
{
    const auto d = digitsOf(text, QStringLiteral(" -./"));
    if (!d)
        return false;
    // An empty text, or one of separators only, passes, so an unfilled field is not rejected.
    if (d->isEmpty())
        return true;
    if (d->size() != 14)
        return false;
    // The final % 10 turns a remainder of 10 into digit 0. For "11.222.333/0001-81" the first sum
    // is 96 and 96 % 11 = 8; the second, over thirteen digits, is 166 and 166 % 11 = 1, matching
    // the last two digits.
    const int first = weighted(*d, {6, 7, 8, 9, 2, 3, 4, 5, 6, 7, 8, 9}) % 11 % 10;
    const int second = weighted(*d, {5, 6, 7, 8, 9, 2, 3, 4, 5, 6, 7, 8, 9}) % 11 % 10;
    return (*d)[12] == first && (*d)[13] == second;
}

bool CpfValido(const QString& text)
{
    const auto d = digitsOf(text, QStringLiteral(" -."));
    if (!d)
        return false;
    if (d->isEmpty())
        return true;
    if (d->size() != 11)
        return false;
    const int first = weighted(*d, {1, 2, 3, 4, 5, 6, 7, 8, 9}) % 11 % 10;
    // The second digit weighs digits 1..8 with 1..8 and the first check digit with 9. For
    // "111.444.777-35" the first sum is 234, and 234 % 11 = 3; the second is 198 + 9 * 3 = 225,
    // and 225 % 11 = 5.
    const int second = (weighted(*d, {1, 2, 3, 4, 5, 6, 7, 8}, 1) + 9 * first) % 11 % 10;
    return (*d)[9] == first && (*d)[10] == second;
}

QChar NumericKey(QChar typed, const QString& text, QChar decimalSeparator)
{
    if (typed == QLatin1Char('\b') || typed == QLatin1Char('\r') || typed == QLatin1Char('\n')
        || (typed >= QLatin1Char('0') && typed <= QLatin1Char('9')))
        return typed;
    if (typed == QLatin1Char(',') || typed == QLatin1Char('.'))
        return text.contains(decimalSeparator) ? QChar() : decimalSeparator;
    return QChar();
}

Tcorvanta::Tcorvanta(TvlDBEdit* owner)
    : QObject(owner)
{
    setObjectName(QStringLiteral("CorvantaOptions"));
}

void Tcorvanta::Assign(const QObject* source)
{
    const auto* other = qobject_cast<const Tcorvanta*>(source);
    if (!other)
        throw std::invalid_argument(
            QStringLiteral("Cannot assign a %1 to a Tcorvanta")
                .arg(source ? QString::fromLatin1(source->metaObject()->className())
                            : QStringLiteral("nil"))
                .toStdString());
    Types = other->Types;
    Number = other->Number;
}

TvlDBEdit::TvlDBEdit(QWidget* parent)
    : data::DBEdit(parent)
    , options_(new Tcorvanta(this))
{
}

void TvlDBEdit::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    // Keys that type no character (arrows, Delete, Home...) are not filtered.
    if (!options_->Number || typed.size() != 1) {
        data::DBEdit::keyPressEvent(event);
        return;
    }
    const QString separator = QLocale().decimalPoint();
    const QChar key = NumericKey(typed[0], text(), separator.isEmpty() ? QLatin1Char(',') : separator[0]);
    if (key.isNull()) {
        // The event is accepted without being passed on, which keeps the character out of the edit
        // and stops the key reaching the parent.
        event->accept();
        return;
    }
    if (key == typed[0]) {
        data::DBEdit::keyPressEvent(event);
        return;
    }
    // A "," or "." that became the other separator is replayed as a copy carrying the separator as
    // its text. Its acceptance is copied back so that propagation matches the original event.
    QKeyEvent replaced(event->type(), event->key(), event->modifiers(), QString(key),
                       event->isAutoRepeat(), ushort(event->count()));
    data::DBEdit::keyPressEvent(&replaced);
    event->setAccepted(replaced.isAccepted());
}

bool TvlDBEdit::ValidateText()
{
    if (checkText())
        return true;
    selectAll();
    setFocus(Qt::OtherFocusReason);
    return false;
}

bool TvlDBEdit::checkText()
{
    // Normal content, or Validate off, always passes without a message.
    if (options_->Types == TTipo::Normal || !options_->Validate)
        return true;
    const bool cnpj = options_->Types == TTipo::Cnpj;
    if (cnpj ? CnpjValido(text()) : CpfValido(text()))
        return true;
    ShowMessage(cnpj ? tr("O CNPJ Informado é Inválido !") : tr("O CPF Informado é Inválido !"),
                QString(), QMessageBox::Warning);
    return false;
}

void TvlDBEdit::focusOutEvent(QFocusEvent* event)
{
    const auto reason = event->reason();
    bool valid = true;
    // Focus lost to another window or to a popup runs no check, so switching away does not raise
    // the warning.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        guarded([&] { valid = checkText(); });
    // The edit's own handling writes the text to the field, valid or not (and drops the
    // selection, so the text is selected again afterwards).
    data::DBEdit::focusOutEvent(event);
    // This runs after the base handling so that the base handling cannot undo the reselection and
    // refocus.
    if (!valid) {
        selectAll();
        setFocus(Qt::OtherFocusReason);
    }
}

} // namespace velta
