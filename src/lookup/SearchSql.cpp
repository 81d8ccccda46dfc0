/*
 * Writes the SQL text of a server search. OperatorList fixes the operators. Predicado and
 * SearchCondition turn the panel's choices into a WHERE line, with the column quoted by
 * QuoteIdentifier and the typed text by QuoteText. SearchStatement holds the whole statement as
 * lines around two marker comments, so that SetCondition and SetOrdering each replace only their
 * own part. An unknown operator throws invalid_argument, and a statement without its markers
 * throws logic_error.
 */
#include "lookup/SearchSql.h"

#include <stdexcept>

namespace velta {

namespace {

bool isLikeOperator(const QString& op)
{
    const QStringList& ops = OperatorList();
    // The first three operators are the LIKE forms; the rest are written into the SQL as they
    // stand.
    return op == ops[0] || op == ops[1] || op == ops[2];
}

} // namespace

const QStringList& OperatorList()
{
    static const QStringList ops{QStringLiteral("Iniciado"), QStringLiteral("Finalizado"),
                                 QStringLiteral("Contendo"), QStringLiteral("="),
                                 QStringLiteral("<"),        QStringLiteral("<="),
                                 QStringLiteral(">"),        QStringLiteral(">="),
                                 QStringLiteral("<>")};
    return ops;
}

QString QuoteIdentifier(const QString& name)
{
    QString inner = name;
    // For example, a"b becomes "a""b".
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString QuoteText(const QString& text, db::Backend backend)
{
    QString inner = text;
    inner.remove(QChar(0));
    inner.replace(QLatin1Char('\''), QLatin1String("''"));
    // On PostgreSQL a\b becomes E'a\\b'; on SQLite it stays 'a\b'.
    if (backend == db::Backend::PostgreSQL && inner.contains(QLatin1Char('\\'))) {
        inner.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        return QLatin1String("E'") + inner + QLatin1Char('\'');
    }
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

QString Predicado(const QString& op, const QString& text, db::Backend backend)
{
    // Trimming comes before the wildcards, so "  ab " with Contendo gives LIKE '%ab%'.
    const QString t = text.trimmed();
    const QStringList& ops = OperatorList();
    if (op == ops[2])
        return QLatin1String("LIKE ") + QuoteText(QLatin1Char('%') + t + QLatin1Char('%'), backend)
            + QLatin1Char(' ');
    if (op == ops[0])
        return QLatin1String("LIKE ") + QuoteText(t + QLatin1Char('%'), backend) + QLatin1Char(' ');
    if (op == ops[1])
        return QLatin1String("LIKE ") + QuoteText(QLatin1Char('%') + t, backend) + QLatin1Char(' ');
    // Only an operator in the list can reach the output; anything else throws before any SQL is
    // written.
    if (!ops.contains(op))
        throw std::invalid_argument("unknown search operator");
    return op + QLatin1Char(' ') + QuoteText(t, backend) + QLatin1Char(' ');
}

QString CasedText(const QString& text, TCaseOption caseOption)
{
    switch (caseOption) {
    case TCaseOption::Maiusculas:
        return text.toUpper();
    case TCaseOption::Minusculas:
        return text.toLower();
    case TCaseOption::Identico:
        break;
    }
    return text;
}

QString SearchCondition(const QString& column, const QString& op, const QString& text,
                        TCaseOption caseOption, db::Backend backend)
{
    QString expr = QuoteIdentifier(column);
    // Case functions and LIKE need text; a numeric column is compared by its text then.
    if (caseOption != TCaseOption::Identico || isLikeOperator(op))
        expr = QLatin1String("CAST(") + expr + QLatin1String(" AS TEXT)");
    if (caseOption == TCaseOption::Maiusculas)
        expr = QLatin1String("Upper(") + expr + QLatin1Char(')');
    else if (caseOption == TCaseOption::Minusculas)
        expr = QLatin1String("Lower(") + expr + QLatin1Char(')');
    return QLatin1String("WHERE ") + expr + QLatin1Char(' ')
        + Predicado(op, CasedText(text, caseOption), backend);
}

ParsedCaptions ParseCaptions(const QString& sql)
{
    ParsedCaptions out;
    out.plainSql = sql;
    int i = 0;
    while (true) {
        const int open = sql.indexOf(QLatin1Char('"'), i);
        if (open < 0)
            break;
        // Quotes pair in order of appearance; an unmatched last quote ends the scan.
        const int close = sql.indexOf(QLatin1Char('"'), open + 1);
        if (close < 0)
            break;
        const QString caption = sql.mid(open + 1, close - open - 1);
        // Each caption once; a caption that is part of a longer one is a caption of its own.
        if (!caption.isEmpty() && !out.captions.contains(caption)) {
            out.captions << caption;
            // Every occurrence of the quoted caption is removed at once, so SELECT a "Código" FROM
            // t gives the caption Código and the text SELECT a  FROM t.
            out.plainSql.remove(QLatin1Char('"') + caption + QLatin1Char('"'));
        }
        // Scanning continues in sql, not in plainSql, so the positions stay valid while plainSql
        // shrinks.
        i = close + 1;
    }
    return out;
}

const QString SearchStatement::WhereMarker = QStringLiteral("/* Clausula WHERE */");
const QString SearchStatement::OrderMarker = QStringLiteral("/* Clausula ORDER BY */");
const QString SearchStatement::SubqueryAlias = QStringLiteral("PESQUISA");

QString WrapSubquery(const QString& sql)
{
    return QLatin1String("SELECT * FROM (") + sql + QLatin1String(") ")
        + SearchStatement::SubqueryAlias;
}

void SearchStatement::Reset(const QString& callerSql, const QString& orderColumn)
{
    // Indices are 0 for the SELECT, 1 for the caller's statement, 2 for the alias, 3 for the WHERE
    // marker and 4 for the ORDER BY marker.
    lines_ = QStringList{QStringLiteral("SELECT * FROM ("), callerSql,
                         QLatin1String(") ") + SubqueryAlias, WhereMarker, OrderMarker};
    if (!orderColumn.trimmed().isEmpty())
        lines_ << OrderByLine(orderColumn.trimmed());
}

void SearchStatement::SetCondition(const QString& conditionLine)
{
    // The caller's statement is line 2, one item however many lines it spans; the markers
    // are looked for after it.
    const int where = lines_.indexOf(WhereMarker, 2);
    const int order = lines_.indexOf(OrderMarker, where + 1);
    if (where < 0 || order < 0)
        throw std::logic_error("search statement without its markers");
    // With a condition at index 4, where is 3 and order is 5: the marker and the condition go, the
    // marker is inserted again, and the new line follows it.
    lines_.remove(where, order - where);
    lines_.insert(where, WhereMarker);
    if (!conditionLine.isEmpty())
        lines_.insert(where + 1, conditionLine);
}

void SearchStatement::SetOrdering(const QString& orderingLine)
{
    // Searching from index 3 skips the caller's statement; resize drops the marker and everything
    // after it before the marker is put back.
    const int order = lines_.indexOf(OrderMarker, 3);
    if (order < 0)
        throw std::logic_error("search statement without its markers");
    lines_.resize(order);
    lines_ << OrderMarker;
    if (!orderingLine.isEmpty())
        lines_ << orderingLine;
}

QString SearchStatement::ConditionLine() const
{
    const int where = lines_.indexOf(WhereMarker, 2);
    // When the WHERE marker is followed directly by the ORDER BY marker, there is no condition.
    if (where < 0 || where + 1 >= lines_.size() || lines_[where + 1] == OrderMarker)
        return {};
    return lines_[where + 1];
}

QString SearchStatement::OrderingLine() const
{
    const int order = lines_.indexOf(OrderMarker, 3);
    return order >= 0 && order + 1 < lines_.size() ? lines_[order + 1] : QString();
}

QString OrderByLine(const QString& column)
{
    return QLatin1String("ORDER BY ") + QuoteIdentifier(column);
}

QString OrderByLine(const QList<std::pair<QString, Qt::SortOrder>>& columns)
{
    QStringList items;
    for (const auto& [name, order] : columns)
        items << QuoteIdentifier(name)
                + (order == Qt::DescendingOrder ? QLatin1String(" DESC") : QLatin1String(" ASC"));
    return items.isEmpty() ? QString() : QLatin1String("ORDER BY ") + items.join(QLatin1String(", "));
}

} // namespace velta
