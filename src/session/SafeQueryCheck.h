#pragma once
// Trying out a template's SQL without letting it change anything.
//
// The template editors run an administrator's query only to learn whether it opens and which
// columns it gives. checkQuery runs it so that it can never change data:
//
// - only a single query is run: its text must start with SELECT, WITH or VALUES and hold no
//   second statement (a final ";" is allowed); on SQLite the prepared statement must also be
//   one that the engine calls read-only;
// - inside a transaction of its own that is always rolled back, and read-only where the
//   backend can enforce it (PostgreSQL: SET TRANSACTION READ ONLY, so sequences and functions
//   that write fail too; SQLite: PRAGMA query_only for the check's duration, so registered
//   functions that write fail as well);
// - within a time bound (PostgreSQL: SET LOCAL statement_timeout; SQLite: a progress handler
//   that interrupts the statement), so a runaway join cannot freeze the screen;
// - fetching at most one row (PostgreSQL: the query is read through "SELECT * ... LIMIT 1").
//
// Use:
//     db::ParamSet params;              // one per ":NAME" marker, with type and value
//     params.parseFrom(sql);
//     params.ParamByName("DATA").setValue(QDate::currentDate());
//     try {
//         const QueryCheckResult r = checkQuery(conn, sql, params);
//         r.columns;                     // the column names as the database reports them
//     } catch (const QueryCheckError& e) {
//         e.text();                      // the database's own error text, or why it was refused
//     }
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Param.h"

#include <QStringList>
#include <QVariantList>

namespace velta {

// What a query that opened gave.
struct QueryCheckResult {
    QStringList columns;   // in order, as the database names them
    QVariantList firstRow; // the first row's values; empty when the query returned no row
    bool hasRow = false;
};

// Why a query did not pass. text() is the database's own error text for a statement the
// database refused, and a text of the module's for the other reasons.
class QueryCheckError : public db::DbError {
public:
    enum Reason {
        NotAQuery,    // not a single query (or one that would write)
        MissingValue, // a marker has no value
        TimedOut,     // stopped at the time bound
        Database,     // refused or failed on the database
    };
    QueryCheckError(Reason reason, const QString& text, QString nativeCode = {})
        : db::DbError(text, std::move(nativeCode)), reason_(reason)
    {
    }
    Reason reason() const noexcept { return reason_; }

private:
    Reason reason_;
};

// The connection parameter that sets the time bound of a check, in milliseconds.
inline constexpr const char* kQueryCheckTimeoutParam = "SQL CHECK TIMEOUT";
// The time bound when the connection's parameters set none (milliseconds).
inline constexpr int kDefaultQueryCheckTimeoutMs = 15000;

// The time bound of a check on `conn`: its "SQL CHECK TIMEOUT" parameter when that is a
// positive whole number, else the default.
int queryCheckTimeout(const db::Connection& conn);

// Runs `sql` as described above, each ":NAME" marker bound to the value of the parameter of
// that name in `params` (names compared without regard to case; types applied as
// db::Param::boundValue does). A marker whose parameter is missing or has received no value
// fails the check. `timeoutMs` <= 0 takes queryCheckTimeout(conn). Throws QueryCheckError;
// the connection is left as it was (no transaction open, nothing changed). Must not be called
// while the connection is inside a transaction of the caller's.
QueryCheckResult checkQuery(db::Connection& conn, const QString& sql, const db::ParamSet& params,
                            int timeoutMs = 0);

// Whether a parameter row's NOME names a statement's marker: the whole name, ignoring case and
// surrounding blanks, as the printing screen matches them (DATA never finds DATA_INICIAL).
bool parameterNameMatches(const QString& rowName, const QString& markerName);

// The text of a single query with a final ";" (and what follows it) removed, or an empty text
// when `sql` is not one query; *reason then says why. Comments and quoted texts are skipped.
QString singleQueryText(const QString& sql, QString* reason = nullptr);

} // namespace velta
