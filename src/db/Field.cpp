/*
 * Gives typed access to one column of a ClientDataSet: every read and write goes through the
 * dataset by the field's column index. coerce() turns incoming values into the column's type,
 * accepting day/month/year and ISO texts and locale numbers, and throws DbError on input it cannot
 * convert. The As* accessors and DisplayText format the current value for code and for screens.
 */
#include "db/Field.h"

#include "db/ClientDataSet.h"

#include <QLocale>
#include <cmath>

namespace velta::db {

Field::Field(ClientDataSet* dataSet, QString name, FieldType type, int index)
    : dataSet_(dataSet)
    , name_(std::move(name))
    , type_(type)
    , index_(index)
{
}

bool Field::isNumeric() const
{
    return type_ == FieldType::Integer || type_ == FieldType::LargeInt || type_ == FieldType::Float;
}

// Unknown maps to QString as well, so it always yields a usable type.
QMetaType metaTypeOf(FieldType type)
{
    switch (type) {
    case FieldType::String: return QMetaType::fromType<QString>();
    case FieldType::Integer: return QMetaType::fromType<int>();
    case FieldType::LargeInt: return QMetaType::fromType<qlonglong>();
    case FieldType::Float: return QMetaType::fromType<double>();
    case FieldType::Boolean: return QMetaType::fromType<bool>();
    case FieldType::Date: return QMetaType::fromType<QDate>();
    case FieldType::Time: return QMetaType::fromType<QTime>();
    case FieldType::DateTime: return QMetaType::fromType<QDateTime>();
    case FieldType::Blob: return QMetaType::fromType<QByteArray>();
    case FieldType::Unknown: break;
    }
    return QMetaType::fromType<QString>();
}

QVariant Field::coerce(const QVariant& value) const
{
    // An Unknown field keeps any valid value as it is; an invalid one becomes a null string.
    if (type_ == FieldType::Unknown)
        return value.isValid() ? value : QVariant(QMetaType::fromType<QString>());
    const QMetaType target = metaTypeOf(type_);
    // Null or invalid input becomes a null of the column's type, and a value already of that type
    // passes unchanged.
    if (!value.isValid() || value.isNull())
        return QVariant(target);
    if (value.metaType() == target)
        return value;
    switch (type_) {
    // "  42 " gives int 42, 3.0 gives 3, and an empty text gives a typed null. 3.5 and "abc"
    // throw, and 5000000000 comes back as a qlonglong because it does not fit an int.
    case FieldType::Integer: {
        bool ok = false;
        const qlonglong v = value.typeId() == QMetaType::QString
            ? value.toString().trimmed().toLongLong(&ok)
            : value.toLongLong(&ok);
        // A double with a fractional part is rejected outright instead of being turned into an
        // integer.
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
            const double d = value.toDouble();
            if (d != std::floor(d))
                throw DbError(QObject::tr("'%1' não é um valor inteiro válido para o campo %2.")
                                  .arg(value.toString(), name_));
        }
        if (!ok) {
            if (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty())
                return QVariant(target);
            throw DbError(QObject::tr("'%1' não é um valor inteiro válido para o campo %2.")
                              .arg(value.toString(), name_));
        }
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
            return QVariant(int(v));
        return QVariant(v);
    }
    // The C-locale parse comes first, so "1.5" always works; the system locale is the fallback, so
    // "1,5" works where the locale uses a decimal comma.
    case FieldType::Float: {
        if (value.typeId() == QMetaType::QString) {
            QString text = value.toString().trimmed();
            if (text.isEmpty())
                return QVariant(target);
            bool ok = false;
            double d = text.toDouble(&ok);
            if (!ok)
                d = QLocale().toDouble(text, &ok);
            if (!ok)
                throw DbError(QObject::tr("'%1' não é um valor numérico válido para o campo %2.")
                                  .arg(text, name_));
            return QVariant(d);
        }
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok)
            throw DbError(QObject::tr("'%1' não é um valor numérico válido para o campo %2.")
                              .arg(value.toString(), name_));
        return QVariant(d);
    }
    case FieldType::String: return QVariant(value.toString());
    case FieldType::Date:
        if (value.typeId() == QMetaType::QString) {
            const QString text = value.toString().trimmed();
            if (text.isEmpty())
                return QVariant(target);
            // Day/month/year is tried before ISO; any other text throws.
            QDate d = QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
            if (!d.isValid())
                d = QDate::fromString(text, Qt::ISODate);
            if (!d.isValid())
                throw DbError(QObject::tr("'%1' não é uma data válida para o campo %2.")
                                  .arg(text, name_));
            return QVariant(d);
        }
        // Non-text input such as a QDateTime falls through to the generic conversion below.
        break;
    case FieldType::DateTime:
        if (value.typeId() == QMetaType::QString) {
            const QString text = value.toString().trimmed();
            if (text.isEmpty())
                return QVariant(target);
            // Four formats are tried in order: full day/month/year with time, day/month/year alone
            // at midnight, ISO date-time, and ISO date alone at midnight.
            QDateTime d = QDateTime::fromString(text, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
            if (!d.isValid())
                d = QDateTime(QDate::fromString(text, QStringLiteral("dd/MM/yyyy")), QTime(0, 0));
            if (!d.isValid())
                d = QDateTime::fromString(text, Qt::ISODate);
            if (!d.isValid()) // a date alone, as SQLite keeps dates
                d = QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0));
            if (!d.isValid())
                throw DbError(QObject::tr("'%1' não é uma data válida para o campo %2.")
                                  .arg(text, name_));
            return QVariant(d);
        }
        break;
    case FieldType::Boolean:
        // "1", "TRUE", "S" and "T" in any letter case are true; every other text, "0" and "N"
        // included, is false.
        if (value.typeId() == QMetaType::QString) {
            const QString t = value.toString().trimmed().toUpper();
            return QVariant(t == QLatin1String("1") || t == QLatin1String("TRUE")
                            || t == QLatin1String("S") || t == QLatin1String("T"));
        }
        return QVariant(value.toBool());
    default: break;
    }
    QVariant c = value;
    // When the generic conversion fails the value is returned unchanged rather than rejected.
    if (c.convert(target))
        return c;
    return value;
}

QVariant Field::Value() const
{
    return dataSet_->fieldValue(index_);
}

void Field::setValue(const QVariant& value)
{
    dataSet_->setFieldValue(index_, value);
}

bool Field::IsNull() const
{
    return Value().isNull();
}

// A whole double below 1e15 prints without decimals, so 12.0 gives "12"; others get up to 15
// significant digits, so 12.5 gives "12.5". Dates print as dd/MM/yyyy, and a date-time at midnight
// prints as a date alone.
QString Field::AsString() const
{
    const QVariant v = Value();
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double) {
        // Whole numbers (identifiers) without a decimal part.
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(qlonglong(d));
        return QString::number(d, 'g', 15);
    }
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    if (v.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = v.toDateTime();
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd/MM/yyyy"))
                                         : dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

void Field::setAsString(const QString& text)
{
    setValue(text);
}

// Null reads as 0.0; a value that does not convert to a number throws.
double Field::AsFloat() const
{
    const QVariant v = Value();
    if (v.isNull())
        return 0.0;
    bool ok = false;
    double d = v.toDouble(&ok);
    if (!ok)
        throw DbError(QObject::tr("'%1' não é um valor numérico válido.").arg(v.toString()));
    return d;
}

// Rounds to the nearest integer with halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int Field::AsInteger() const
{
    const QVariant v = Value();
    if (v.isNull())
        return 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        throw DbError(QObject::tr("'%1' não é um valor inteiro válido.").arg(v.toString()));
    return int(std::llround(d));
}

bool Field::AsBoolean() const
{
    const QVariant v = Value();
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed().toUpper();
        return t == QLatin1String("1") || t == QLatin1String("TRUE") || t == QLatin1String("S")
            || t == QLatin1String("T");
    }
    return v.toBool();
}

// A plain date becomes that day at midnight; other values go through toDateTime().
QDateTime Field::AsDateTime() const
{
    const QVariant v = Value();
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    return v.toDateTime();
}

// Text is returned as its UTF-8 bytes.
QByteArray Field::AsBytes() const
{
    const QVariant v = Value();
    if (v.typeId() == QMetaType::QString)
        return v.toString().toUtf8();
    return v.toByteArray();
}

QString Field::DisplayText() const
{
    const QVariant v = Value();
    if (v.isNull())
        return {};
    // For a numeric field a display format that is a whole number is the decimal count: "2" shows
    // 3.14159 as "3.14" in the system locale. For dates the format is a Qt date pattern, and any
    // other format is ignored.
    if (!displayFormat_.isEmpty()) {
        if (isNumeric()) {
            bool ok = false;
            const int decimals = displayFormat_.toInt(&ok);
            if (ok)
                return QLocale().toString(v.toDouble(), 'f', decimals);
        }
        if (v.typeId() == QMetaType::QDate)
            return v.toDate().toString(displayFormat_);
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().toString(displayFormat_);
    }
    // Binary content is never shown, only the placeholder.
    if (type_ == FieldType::Blob)
        return QStringLiteral("(Binary)");
    return AsString();
}

QVariant Field::OldValue() const
{
    return dataSet_->oldFieldValue(index_);
}

QVariant Field::NewValue() const
{
    return dataSet_->newFieldValue(index_);
}

void Field::setNewValue(const QVariant& value)
{
    dataSet_->setNewFieldValue(index_, value);
}

QVariant Field::CurValue() const
{
    return dataSet_->curFieldValue(index_);
}

QString fieldTypeName(FieldType type)
{
    switch (type) {
    case FieldType::String: return QStringLiteral("String");
    case FieldType::Integer: return QStringLiteral("Integer");
    case FieldType::LargeInt: return QStringLiteral("LargeInt");
    case FieldType::Float: return QStringLiteral("Float");
    case FieldType::Boolean: return QStringLiteral("Boolean");
    case FieldType::Date: return QStringLiteral("Date");
    case FieldType::Time: return QStringLiteral("Time");
    case FieldType::DateTime: return QStringLiteral("DateTime");
    case FieldType::Blob: return QStringLiteral("Blob");
    case FieldType::Unknown: break;
    }
    return QStringLiteral("Unknown");
}

} // namespace velta::db
