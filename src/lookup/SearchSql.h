#pragma once
// SQL text that the search dialogs and the lookup button write.
//
// Everything a user types, and every value substituted into a lookup's statement, reaches the
// SQL as a literal of its own type: text in single quotes with quotes doubled, numbers as
// numbers. Column names taken from a statement are written as quoted identifiers. The text
// written runs unchanged on SQLite and PostgreSQL.
#include "db/Connection.h"

#include <QString>
#include <QStringList>

namespace velta {

// The operators of the search dialogs, in the order of their list (1-based positions).
const QStringList& OperatorList();

// How a search compares: "&Maiúsculas", "Mi&núsculas", "&Idêntico".
enum class TCaseOption { Maiusculas, Minusculas, Identico };

// A double-quoted identifier, inner double quotes doubled.
QString QuoteIdentifier(const QString& name);

// A text literal: single quotes, inner quotes doubled. NUL characters, which no driver can
// carry inside a statement, are dropped. On PostgreSQL a text holding a backslash is written
// as an escape-string literal with the backslashes doubled, so that it means the same
// whatever the server's standard_conforming_strings says.
QString QuoteText(const QString& text, db::Backend backend = db::Backend::SQLite);

// The comparison that follows the column in a search condition, for the search text
// trimmed of blanks: "LIKE '%t%' " (Contendo), "LIKE 't%' " (Iniciado), "LIKE '%t' "
// (Finalizado), "op 't' " otherwise. The text is always a quoted literal.
QString Predicado(const QString& op, const QString& text,
                  db::Backend backend = db::Backend::SQLite);

// The condition line of a server search: "WHERE " + column expression + " " + predicate.
// "&Maiúsculas" compares Upper(column) with the text upper-cased, "Mi&núsculas" Lower(column)
// with the text lower-cased, "&Idêntico" the bare column with the text as typed. Case
// functions and LIKE see the column as text, so that they also work on numeric columns.
QString SearchCondition(const QString& column, const QString& op, const QString& text,
                        TCaseOption caseOption, db::Backend backend = db::Backend::SQLite);

// The text to compare for a case option (upper-cased, lower-cased or as typed).
QString CasedText(const QString& text, TCaseOption caseOption);

// The captions of a statement: every run of text between a pair of double quotation marks,
// each kept once, in order; and the statement with every caption and its quotation marks
// removed, so that its columns keep their own names.
struct ParsedCaptions {
    QStringList captions;
    QString plainSql;
};
ParsedCaptions ParseCaptions(const QString& sql);

// The statement a search dialog runs in server searching, as lines:
//   SELECT * FROM (  |  caller's statement  |  ) PESQUISA  |  /* Clausula WHERE */
//   [condition]  |  /* Clausula ORDER BY */  |  [ordering]
// A new condition replaces whatever lies between the two markers; a new ordering whatever
// follows the second. (The subquery carries an alias because PostgreSQL wants one.)
class SearchStatement {
public:
    static const QString WhereMarker;
    static const QString OrderMarker;
    static const QString SubqueryAlias;

    // Rebuilds the statement from scratch: no condition, and an "ORDER BY" line for
    // `orderColumn` when it is not empty.
    void Reset(const QString& callerSql, const QString& orderColumn = {});
    void SetCondition(const QString& conditionLine);
    void SetOrdering(const QString& orderingLine);

    const QStringList& Lines() const { return lines_; }
    QString Text() const { return lines_.join(QLatin1Char('\n')); }
    // The line after the first marker that is not the second marker, or empty.
    QString ConditionLine() const;
    QString OrderingLine() const;

private:
    QStringList lines_;
};

// "ORDER BY " + the quoted column name.
QString OrderByLine(const QString& column);
// "ORDER BY " + the quoted column names, each followed by " ASC" or " DESC", joined by ", ".
// Empty when there are no columns.
QString OrderByLine(const QList<std::pair<QString, Qt::SortOrder>>& columns);

// A statement wrapped as a subquery: "SELECT * FROM (" + sql + ") PESQUISA".
QString WrapSubquery(const QString& sql);

} // namespace velta
