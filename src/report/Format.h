#pragma once
// Display formats of data fields and totals (docs/layout-format.md, "Display formats").
#include <QLocale>
#include <QString>
#include <QVariant>

namespace velta::report {

// Formats `value` for printing:
//   ""                 numbers in the locale's notation, dates in its short format, texts as is
//   "currency"         the locale's currency with two decimals
//   "#,##0.00" etc.    numbers: ',' asks for group separators, digits after '.' give the
//                      decimals ('0' always shown, '#' only when not zero); text before and
//                      after the pattern is kept ("R$ #,##0.00", "0.0 %")
//   "dd/MM/yyyy" etc.  dates and times: Qt date/time patterns
// Null values print as an empty text; binary values print nothing.
QString formatValue(const QVariant& value, const QString& format, const QLocale& locale);

} // namespace velta::report
