#pragma once
#include "db/Connection.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace velta::db {

// A short-lived statement on a connection: create it for one call, bind by name, run it,
// let it go. Binding names are matched without regard to case; a name bound twice keeps
// the last value; every marker of that name takes it.
class Query {
public:
    explicit Query(Connection& conn, QString sql = {});

    void setSQL(const QString& sql) { sql_ = sql; }
    const QString& SQL() const { return sql_; }
    Query& bind(const QString& name, const QVariant& value);
    void clearBindings() { bindings_.clear(); }

    // Runs a statement that yields rows; the cursor stands before the first row.
    void Open();
    bool next() { return q_.next(); }
    bool isActive() const { return q_.isActive(); }
    // Column by name (case-insensitive) or position of the current row.
    QVariant value(const QString& column) const;
    QVariant value(int index) const { return q_.value(index); }
    QSqlRecord record() const { return q_.record(); }
    // Compiles the statement on the server without running it (DbError when it does not
    // compile: unknown table, function or column, syntax).
    void Prepare();
    // Runs a statement that yields no rows; returns the rows affected (-1 if unknown).
    int Execute();
    void Close() { q_.finish(); }

    QSqlQuery& raw() { return q_; }

private:
    void run(bool forwardOnly);

    Connection& conn_;
    QString sql_;
    Bindings bindings_;
    QSqlQuery q_;
};

} // namespace velta::db
