/*
 * Turns field values into printed text: dates and times through Qt's locale patterns, numbers
 * through a small spreadsheet-like pattern reader, and anything else as its own text. formatValue
 * picks the branch by the value's type. numberPattern finds the first run of '#', '0', ',' and '.'
 * in the format and formats the number with the decimals it asks for. The text around that run is
 * put back unchanged.
 */
#include "report/Format.h"

#include <QDate>
#include <QDateTime>

namespace velta::report {

namespace {
bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool isIntegral(const QVariant& v)
{
    return v.typeId() == QMetaType::Int || v.typeId() == QMetaType::UInt
           || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::ULongLong;
}

QString numberPattern(double d, const QString& format, const QLocale& locale)
{
    // With no '#' or '0' in the format there is no pattern, and the locale's plain notation is
    // used.
    qsizetype first = 0;
    while (first < format.size() && format[first] != u'#' && format[first] != u'0')
        ++first;
    if (first == format.size())
        return locale.toString(d);
    qsizetype last = first;
    // The run ends at the first character that is not a digit mark, ',' or '.': "#,##0.00 kg"
    // keeps " kg" after the number.
    for (qsizetype i = first; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'#' || c == u'0')
            last = i;
        else if (c != u',' && c != u'.')
            break;
    }
    const QString pattern = format.mid(first, last - first + 1);
    const qsizetype dot = pattern.indexOf(u'.');
    int required = 0, optional = 0;
    if (dot >= 0)
        for (qsizetype i = dot + 1; i < pattern.size(); ++i) {
            if (pattern[i] == u'0')
                ++required;
            else if (pattern[i] == u'#')
                ++optional;
        }
    const bool grouped = pattern.left(dot < 0 ? pattern.size() : dot).contains(u',');
    QLocale loc = locale;
    // Group separators are switched on or off only when the pattern's wish differs from the
    // locale's current setting.
    if (grouped != !(locale.numberOptions() & QLocale::OmitGroupSeparator))
        loc.setNumberOptions(grouped ? QLocale::DefaultNumberOptions : QLocale::OmitGroupSeparator);
    // "R$ #,##0.00" with 1234.5 in pt_BR: 2 required decimals and grouping give "1.234,50", and
    // then "R$ 1.234,50".
    QString s = loc.toString(d, 'f', required + optional);
    // Zeros before the decimal point give the least number of integer digits ("000" -> 007).
    const int minDigits = int(pattern.left(dot < 0 ? pattern.size() : dot).count(u'0'));
    const QString zero = loc.zeroDigit();
    // Padding goes after a minus sign: -7 with "000" becomes -007.
    const qsizetype intStart = s.startsWith(loc.negativeSign()) ? loc.negativeSign().size() : 0;
    qsizetype intEnd = s.indexOf(loc.decimalPoint());
    if (intEnd < 0)
        intEnd = s.size();
    qsizetype digits = 0;
    for (qsizetype i = intStart; i < intEnd; ++i)
        digits += s[i].isDigit() ? 1 : 0;
    if (digits < minDigits)
        s.insert(intStart, zero.repeated(minDigits - digits));
    // Optional places drop trailing zeros, then a bare decimal point: "#.##" turns 2.50 into 2.5
    // and 2.00 into 2.
    for (int k = 0; k < optional && s.endsWith(u'0'); ++k)
        s.chop(1);
    if (s.endsWith(loc.decimalPoint()))
        s.chop(loc.decimalPoint().size());
    return format.left(first) + s + format.mid(last + 1);
}
} // namespace

QString formatValue(const QVariant& value, const QString& format, const QLocale& locale)
{
    if (value.isNull() || !value.isValid())
        return {};
    const int type = value.typeId();
    if (type == QMetaType::QByteArray)
        return {};
    if (type == QMetaType::QDate)
        return format.isEmpty() ? locale.toString(value.toDate(), QLocale::ShortFormat)
                                : locale.toString(value.toDate(), format);
    if (type == QMetaType::QDateTime)
        return format.isEmpty() ? locale.toString(value.toDateTime(), QLocale::ShortFormat)
                                : locale.toString(value.toDateTime(), format);
    if (type == QMetaType::QTime)
        return format.isEmpty() ? locale.toString(value.toTime(), QLocale::ShortFormat)
                                : locale.toString(value.toTime(), format);
    bool numeric = isNumber(value);
    double d = 0;
    if (numeric)
        d = value.toDouble();
    else if (!format.isEmpty()) {
        d = value.toString().toDouble(&numeric);  // numbers read from text data
    }
    if (!numeric)
        return value.toString();
    if (format.isEmpty())
        return isIntegral(value) ? locale.toString(value.toLongLong()) : locale.toString(d, 'g', 15);
    if (format == QLatin1String("currency"))
        return locale.toCurrencyString(d, QString(), 2);
    return numberPattern(d, format, locale);
}

} // namespace velta::report
