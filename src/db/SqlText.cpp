/*
 * Finds ":NAME" markers in SQL text with one left-to-right scan and rewrites them as "?" markers
 * for positional binding. parseNamedParameters copies the text between markers and records each
 * name in order, so names[k] belongs to the k-th "?".
 */
#include "db/SqlText.h"

namespace velta::db {

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$')
        || c == QLatin1Char('#');
}

QList<NamedParameter> findNamedParameters(const QString& sql)
{
    QList<NamedParameter> out;
    const int n = int(sql.size());
    int i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Quoted literal or identifier; a doubled quote stays inside.
            int j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    // In 'It''s' the doubled quote is stepped over and the literal stays whole. An
                    // unclosed quote runs to the end, where qMin keeps i at n.
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            i = qMin(j + 1, n);
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            const int j = int(sql.indexOf(QLatin1Char('\n'), i));
            // i stops on the newline itself, and the next pass steps over it.
            i = j < 0 ? n : j;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const int j = int(sql.indexOf(QLatin1String("*/"), i + 2));
            i = j < 0 ? n : j + 2;
        } else if (c == QLatin1Char(':') && i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
            // Both colons are consumed, so "x::int" yields no marker.
            i += 2;
        } else if (c == QLatin1Char(':') && i + 1 < n && isNameChar(sql[i + 1])
                   && (i == 0 || !isNameChar(sql[i - 1]))) {
            int j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            // For "ID = :id" the marker is at position 5, with length 3 and name "id".
            out.append({i, j - i, sql.mid(i + 1, j - i - 1)});
            i = j;
        } else {
            ++i;
        }
    }
    return out;
}

ParsedSql parseNamedParameters(const QString& sql)
{
    ParsedSql out;
    out.text.reserve(sql.size());
    int from = 0;
    for (const NamedParameter& p : findNamedParameters(sql)) {
        out.text += QStringView(sql).mid(from, p.position - from);
        out.text += QLatin1Char('?');
        out.names << p.name.toUpper();
        from = p.position + p.length;
    }
    out.text += QStringView(sql).mid(from);
    return out;
}

} // namespace velta::db
