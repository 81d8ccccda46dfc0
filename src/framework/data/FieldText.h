#pragma once
// How the data-aware controls and grids write a field's value as text, and read text typed
// by the user back: numbers in the process's locale (QLocale's default), dates in the
// module's short date format.
#include "db/Field.h"

#include <QString>
#include <QVariant>

namespace velta::data {

// The text shown for `value`, a value of field `f` (a grid cell of any row). A number with
// a decimal count as its display format shows that many decimals and the locale's group
// separators; other numbers show without group separators, whole numbers without decimals.
// A date or date-time with a display format follows it; otherwise dates show in the short
// date format (a time of day other than midnight after it).
QString valueText(const db::Field& f, const QVariant& value);
// The text shown for the field's value in the current row.
QString fieldText(const db::Field& f);
// Writes text typed by the user into the field, read as fieldText writes it (for numbers,
// group separators are accepted; empty text clears a number or date). Throws db::DbError
// when the text is not a valid value of the field.
void setFieldText(db::Field& f, const QString& text);

} // namespace velta::data
