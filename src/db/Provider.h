#pragma once
#include "db/Connection.h"
#include "db/Param.h"

#include <QObject>
#include <QPointer>

namespace velta::db {

// The statement a list reads (the screens' `Main_QRY`): a connection, an SQL text and its
// ":NAME" parameters. It does not hold rows; a provider runs it for a client dataset.
class SqlQuery : public QObject {
    Q_OBJECT
public:
    explicit SqlQuery(Connection* connection = nullptr, QObject* parent = nullptr);

    Connection* connection() const { return connection_; }
    void setConnection(Connection* connection) { connection_ = connection; }
    const QString& SQL() const { return sql_; }
    // Sets the text and re-parses its parameters (values of names that remain are kept).
    void setSQL(const QString& sql);
    ParamSet& Params() { return params_; }
    const ParamSet& Params() const { return params_; }

private:
    QPointer<Connection> connection_;
    QString sql_;
    ParamSet params_;
};

// How UPDATE and DELETE locate the row they change.
enum class UpdateMode {
    WhereAll,     // every field flagged in where, with its value as first read
    WhereChanged, // the key fields and the changed fields
    WhereKeyOnly, // the fields flagged in key alone
};

// Links a client dataset to its query (the screens' `Main_DSP`): the dataset opens the
// query through it, and it says how the dataset's cached changes are written: to which table
// and in which update mode. It builds and runs no statement itself: ApplyUpdates
// (ApplyUpdates.cpp) builds the INSERT, UPDATE and DELETE statements with UpdateBuilder
// (UpdateBuilder.h) from these settings and runs them on the query's connection.
class Provider : public QObject {
    Q_OBJECT
public:
    explicit Provider(SqlQuery* query = nullptr, QObject* parent = nullptr);

    SqlQuery* DataSet() const { return query_; }
    void setDataSet(SqlQuery* query) { query_ = query; }
    // How UPDATE and DELETE locate their row. Inside this class the name UpdateMode means
    // this function, so the type is written qualified.
    velta::db::UpdateMode UpdateMode() const { return mode_; }
    void setUpdateMode(velta::db::UpdateMode mode) { mode_ = mode; }
    // The table changes are written to: the one set here, else the first table named after
    // FROM in the query's text (owner prefix kept, as in "VELTA.MODELO_DOCUMENTO").
    QString tableName() const;
    void setTableName(const QString& table) { table_ = table; }

    // The first table named after the outermost FROM of a SELECT (empty if none).
    static QString tableNameOf(const QString& sql);

private:
    QPointer<SqlQuery> query_;
    velta::db::UpdateMode mode_ = velta::db::UpdateMode::WhereAll;
    QString table_;
};

} // namespace velta::db
