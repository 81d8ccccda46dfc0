/*
 * Holds the settings a client dataset's writes depend on, and works out the table to write to from
 * the query's SQL text when none is set. tableNameOf scans the text once, tracking parenthesis
 * depth and skipping quoted text and comments, and returns the name after the first FROM at depth
 * 0.
 */
#include "db/Provider.h"

#include "db/SqlText.h"

namespace velta::db {

SqlQuery::SqlQuery(Connection* connection, QObject* parent)
    : QObject(parent)
    , connection_(connection)
{
}

void SqlQuery::setSQL(const QString& sql)
{
    sql_ = sql;
    params_.parseFrom(sql);
}

Provider::Provider(SqlQuery* query, QObject* parent)
    : QObject(parent)
    , query_(query)
{
}

QString Provider::tableName() const
{
    // A table set explicitly wins. With none set and no query (query_ is a QPointer, so it also
    // reads as null once its query is destroyed), the result is empty.
    if (!table_.isEmpty() || !query_)
        return table_;
    return tableNameOf(query_->SQL());
}

QString Provider::tableNameOf(const QString& sql)
{
    // Walk the text at nesting depth 0, skipping quotes and comments, and take the name
    // that follows the first FROM.
    const int n = int(sql.size());
    int depth = 0;
    int i = 0;
    auto skipSpace = [&] {
        while (i < n) {
            if (sql[i].isSpace()) {
                ++i;
            } else if (sql.mid(i, 2) == QLatin1String("--")) {
                while (i < n && sql[i] != QLatin1Char('\n'))
                    ++i;
            } else if (sql.mid(i, 2) == QLatin1String("/*")) {
                const int end = sql.indexOf(QLatin1String("*/"), i + 2);
                i = end < 0 ? n : end + 2;
            } else {
                break;
            }
        }
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int end = sql.indexOf(c, i + 1);
            i = end < 0 ? n : end + 1;
        } else if (sql.mid(i, 2) == QLatin1String("--") || sql.mid(i, 2) == QLatin1String("/*")) {
            skipSpace();
        } else if (c == QLatin1Char('(')) {
            ++depth, ++i;
        } else if (c == QLatin1Char(')')) {
            --depth, ++i;
        } else if (isNameChar(c)) {
            int start = i;
            while (i < n && isNameChar(sql[i]))
                ++i;
            const bool wordStart = start == 0 || !isNameChar(sql[start - 1]);
            if (depth == 0 && wordStart
                && QStringView(sql).mid(start, i - start).compare(QLatin1String("FROM"),
                                                                   Qt::CaseInsensitive) == 0) {
                // For "SELECT A FROM VELTA.MODELO_DOCUMENTO M" this skips the blank after FROM and
                // reads name characters and dots up to the space, giving "VELTA.MODELO_DOCUMENTO".
                // A FROM inside "(SELECT X FROM T)" is passed over because depth is 1 there. When
                // FROM is followed by a character that is neither a name character nor a dot, the
                // result is empty.
                skipSpace();
                start = i;
                while (i < n && (isNameChar(sql[i]) || sql[i] == QLatin1Char('.')))
                    ++i;
                return sql.mid(start, i - start);
            }
        } else {
            ++i;
        }
    }
    return {};
}

} // namespace velta::db
