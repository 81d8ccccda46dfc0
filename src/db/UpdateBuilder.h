#pragma once
// The statements that write a client dataset's cached changes: INSERT, UPDATE and DELETE on
// one table, built from the fields' update flags (Field::ProviderFlags) and the provider's
// update mode. Text and values only: no connection, no dataset. ClientDataSet::ApplyUpdates
// (ApplyUpdates.cpp) builds one per changed row and runs it through a StatementCache.
#include "db/Field.h"
#include "db/Provider.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

namespace velta::db {

// One statement for one row: the text with positional markers ("?") as it is prepared, the
// name of each marker in order (the field's name; "OLD_" + the field's name for a value as
// first read in the WHERE clause) and the values bound to the markers.
struct UpdateStatement {
    QString text;
    QStringList names;
    QVariantList values;

    // An UPDATE of a row none of whose fields in update changed: nothing to run.
    bool isEmpty() const { return text.isEmpty(); }
};

// Builds the statements of one apply. Table and column names are written unquoted, exactly
// as they stand. The flags are read from the fields as each statement is built; the INSERT
// text, the same for every row, is built once, when the builder is made.
class UpdateBuilder {
public:
    // `fields` are the dataset's fields in order (a field's Index is its position).
    UpdateBuilder(QString table, UpdateMode mode, const std::vector<std::unique_ptr<Field>>& fields);

    // INSERT INTO T (every field in update) VALUES (?, ...) with the row's values. DbError
    // when no field is in update.
    UpdateStatement insertStatement(const std::vector<QVariant>& values) const;
    // UPDATE T SET (each field in update whose value differs from the value as read) WHERE
    // (the fields that locate the row, see locate). An empty statement when no such field
    // changed. DbError when no field locates the row.
    UpdateStatement updateStatement(const std::vector<QVariant>& values,
                                    const std::vector<QVariant>& asRead) const;
    // DELETE FROM T WHERE (the fields that locate the row). DbError when none does.
    UpdateStatement deleteStatement(const std::vector<QVariant>& values,
                                    const std::vector<QVariant>& asRead) const;

    // The statement as the trace shows it and as a refused row's error reports it: each "?"
    // replaced by ":NAME". Worked out once per statement text (rows of one shape share it).
    QString namedText(const UpdateStatement& statement);

private:
    // Appends the WHERE items that locate a row by its values as read, per update mode:
    // where-key-only the fields in key; where-all the fields in where; where-changed the
    // fields in key, and the fields in where whose value changed (every field in where when
    // no field is in key). Large objects never; a null value as "IS NULL".
    QStringList locate(UpdateStatement& statement, const std::vector<QVariant>& values,
                       const std::vector<QVariant>& asRead) const;

    QString table_;
    UpdateMode mode_;
    const std::vector<std::unique_ptr<Field>>& fields_;
    std::vector<int> insertFields_;
    QStringList insertNames_;
    QString insertText_;
    QHash<QString, QString> namedTexts_;
};

} // namespace velta::db
