#pragma once
// The module's short date format: every date the module shows or reads from text uses it.
// Start-up sets it to "dd/mm/yyyy" (day, month, four-digit year); the slash stands for the
// date separator of the user's regional settings, which stays as the user has it.
#include <QDate>
#include <QLocale>
#include <QString>

namespace velta {

// The date separator of the user's regional settings: the first character of the locale's
// short date format that is not part of a field.
inline QChar RegionalDateSeparator(const QLocale& locale = QLocale::system())
{
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    for (const QChar c : format)
        if (!c.isLetter() && c != QLatin1Char('\'') && !c.isSpace())
            return c;
    return QLatin1Char('/');
}

namespace detail {
inline QString& shortDateFormat()
{
    static QString format = QStringLiteral("dd/MM/yyyy");
    return format;
}
} // namespace detail

// Sets the format from a pattern of d, m and y letters ("dd/mm/yyyy", "m" is the month) and
// "/" for the regional date separator. Returns the resulting Qt date format.
inline QString SetShortDateFormat(const QString& pattern,
                                  const QLocale& regional = QLocale::system())
{
    QString format;
    const QChar separator = RegionalDateSeparator(regional);
    for (const QChar c : pattern) {
        if (c == QLatin1Char('/'))
            format += separator;
        else if (c == QLatin1Char('m') || c == QLatin1Char('M'))
            format += QLatin1Char('M');
        else
            format += c;
    }
    detail::shortDateFormat() = format;
    return format;
}

// The format in force, in Qt's notation ("dd/MM/yyyy").
inline QString ShortDateFormat()
{
    return detail::shortDateFormat();
}

inline QString FormatShortDate(const QDate& date)
{
    return date.isValid() ? date.toString(ShortDateFormat()) : QString();
}

// An invalid date when the text does not follow the format.
inline QDate ParseShortDate(const QString& text)
{
    return QDate::fromString(text.trimmed(), ShortDateFormat());
}

} // namespace velta
