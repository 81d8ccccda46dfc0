/*
 * Turns field values into display text and typed text back into field values. valueText first
 * turns dates stored as text into real dates, then picks a format from the value's own type.
 * setFieldText instead goes by the field's declared type. For numbers it tries a whole number
 * before a decimal; for dates it splits a date-time at the first space. It throws db::DbError and
 * writes nothing when the text does not parse.
 */
#include "framework/data/FieldText.h"

#include "db/DbError.h"
#include "session/ShortDate.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <cmath>

namespace velta::data {

namespace {

bool isNumber(db::FieldType t)
{
    return t == db::FieldType::Integer || t == db::FieldType::LargeInt || t == db::FieldType::Float;
}

QString numberText(const db::Field& f, double d)
{
    QLocale locale;
    bool ok = false;
    const int decimals = f.DisplayFormat().toInt(&ok);
    if (ok && decimals >= 0)
        return locale.toString(d, 'f', decimals);
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
        return locale.toString(qlonglong(d));
    return locale.toString(d, 'g', 15);
}

// Midnight counts as no time of day, so a date-time at 00:00:00 shows its date alone.
QString timeSuffix(const QTime& t)
{
    return t == QTime(0, 0) ? QString() : QLatin1Char(' ') + t.toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

QString valueText(const db::Field& f, const QVariant& stored)
{
    if (stored.isNull())
        return {};
    if (f.IsBlob())
        return QStringLiteral("(Binary)");
    // A backend without date types (SQLite) hands dates over as ISO text.
    QVariant value = stored;
    if (stored.typeId() == QMetaType::QString) {
        if (f.DataType() == db::FieldType::Date && stored.toDate().isValid())
            value = stored.toDate();
        else if (f.DataType() == db::FieldType::DateTime && stored.toDateTime().isValid())
            value = stored.toDateTime();
    }
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // A number held by a field of another declared type skips locale formatting and falls
        // through to toString.
        if (isNumber(f.DataType()) || f.DataType() == db::FieldType::Unknown)
            return numberText(f, value.toDouble());
        break;
    case QMetaType::QDate:
        if (!f.DisplayFormat().isEmpty())
            return value.toDate().toString(f.DisplayFormat());
        return FormatShortDate(value.toDate());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!f.DisplayFormat().isEmpty())
            return dt.toString(f.DisplayFormat());
        return FormatShortDate(dt.date()) + timeSuffix(dt.time());
    }
    case QMetaType::QByteArray: return QString::fromUtf8(value.toByteArray());
    default: break;
    }
    return value.toString();
}

QString fieldText(const db::Field& f)
{
    return valueText(f, f.Value());
}

void setFieldText(db::Field& f, const QString& text)
{
    const QString t = text.trimmed();
    // Blank text, and any field that is neither a number nor a date, goes to setAsString with the
    // untrimmed text.
    if (t.isEmpty() || !(isNumber(f.DataType()) || f.DataType() == db::FieldType::Date
                         || f.DataType() == db::FieldType::DateTime)) {
        f.setAsString(text);
        return;
    }
    if (isNumber(f.DataType())) {
        const QLocale locale;
        bool ok = false;
        const qlonglong whole = locale.toLongLong(t, &ok);
        if (ok) {
            f.setValue(double(whole));
            return;
        }
        const double d = locale.toDouble(t, &ok);
        if (!ok)
            throw db::DbError(QObject::tr("'%1' não é um valor numérico válido para o campo %2.")
                                  .arg(t, f.FieldName()));
        f.setValue(d);
        return;
    }
    // Dates: the short date format, then a time of day after it for date-times.
    const qsizetype space = t.indexOf(QLatin1Char(' '));
    const QDate date = ParseShortDate(space < 0 ? t : t.left(space));
    QTime time(0, 0);
    // A time is read only for DateTime fields, as HH:mm:ss or else HH:mm. With no space the time
    // stays midnight.
    if (space >= 0 && f.DataType() == db::FieldType::DateTime) {
        const QString clock = t.mid(space + 1).trimmed();
        time = QTime::fromString(clock, QStringLiteral("HH:mm:ss"));
        if (!time.isValid())
            time = QTime::fromString(clock, QStringLiteral("HH:mm"));
    }
    // A space in a Date field is rejected, so a typed time is never silently dropped.
    if (!date.isValid() || !time.isValid()
        || (space >= 0 && f.DataType() == db::FieldType::Date))
        throw db::DbError(QObject::tr("'%1' não é uma data válida para o campo %2.")
                              .arg(t, f.FieldName()));
    if (f.DataType() == db::FieldType::Date)
        f.setValue(date);
    else
        f.setValue(QDateTime(date, time));
}

} // namespace velta::data
