/*
 * Builds INSERT, UPDATE and DELETE statements for one table from the fields' update, where and key
 * flags, as positional text with a name and a value for each marker. UPDATE and DELETE share
 * locate for their WHERE clause. fields_ is a reference, so the dataset's field vector must
 * outlive the builder.
 */
#include "db/UpdateBuilder.h"

#include "db/ClientDataSet.h"
#include "db/ClientDataSet_p.h"
#include "db/DbError.h"

#include <algorithm>

namespace velta::db {

UpdateBuilder::UpdateBuilder(QString table, UpdateMode mode,
                             const std::vector<std::unique_ptr<Field>>& fields)
    : table_(std::move(table))
    , mode_(mode)
    , fields_(fields)
{
    QStringList marks;
    // For fields ID and NOME in update this gives "INSERT INTO T (ID, NOME) VALUES (?, ?)".
    // insertFields_ keeps their indexes so that insertStatement takes the row's values in the same
    // order.
    for (const auto& f : fields_) {
        if (!f->inUpdate())
            continue;
        insertFields_.push_back(f->Index());
        insertNames_ << f->FieldName();
        marks << QStringLiteral("?");
    }
    insertText_ = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(table_, insertNames_.join(QStringLiteral(", ")),
                           marks.join(QStringLiteral(", ")));
}

UpdateStatement UpdateBuilder::insertStatement(const std::vector<QVariant>& values) const
{
    if (insertFields_.empty())
        throw DbError(ClientDataSet::tr("Nenhum campo a gravar em %1.").arg(table_));
    UpdateStatement s;
    s.text = insertText_;
    s.names = insertNames_;
    s.values.reserve(qsizetype(insertFields_.size()));
    for (int i : insertFields_)
        s.values << values[size_t(i)];
    return s;
}

UpdateStatement UpdateBuilder::updateStatement(const std::vector<QVariant>& values,
                                               const std::vector<QVariant>& asRead) const
{
    UpdateStatement s;
    QStringList set;
    for (const auto& f : fields_) {
        const size_t i = size_t(f->Index());
        // Only changed fields go into SET. Their values are appended before locate appends the
        // WHERE values, matching the order of the markers in the text.
        if (!f->inUpdate() || sameValue(values[i], asRead[i]))
            continue;
        set << f->FieldName() + QStringLiteral(" = ?");
        s.names << f->FieldName();
        s.values << values[i];
    }
    // Returning here skips locate, so an unchanged row raises no error even when no field would
    // locate it.
    if (set.isEmpty())
        return {};
    const QStringList where = locate(s, values, asRead);
    s.text = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                 .arg(table_, set.join(QStringLiteral(", ")), where.join(QStringLiteral(" AND ")));
    return s;
}

UpdateStatement UpdateBuilder::deleteStatement(const std::vector<QVariant>& values,
                                               const std::vector<QVariant>& asRead) const
{
    UpdateStatement s;
    const QStringList where = locate(s, values, asRead);
    s.text = QStringLiteral("DELETE FROM %1 WHERE %2").arg(table_, where.join(QStringLiteral(" AND ")));
    return s;
}

QStringList UpdateBuilder::locate(UpdateStatement& s, const std::vector<QVariant>& values,
                                  const std::vector<QVariant>& asRead) const
{
    const bool anyKey =
        std::any_of(fields_.begin(), fields_.end(), [](const auto& f) { return f->inKey(); });
    QStringList where;
    for (const auto& f : fields_) {
        const size_t i = size_t(f->Index());
        bool use = false;
        switch (mode_) {
        case UpdateMode::WhereKeyOnly: use = f->inKey(); break;
        case UpdateMode::WhereAll: use = f->inWhere(); break;
        case UpdateMode::WhereChanged:
            use = f->inKey() || (!anyKey && f->inWhere())
                || (f->inWhere() && !sameValue(values[i], asRead[i]));
            break;
        }
        if (!use || f->IsBlob())
            continue;
        // A null as read cannot match with "=", so it becomes "IS NULL" with no marker. A key ID
        // read as 7 gives "ID = ?", named OLD_ID, with the value 7.
        if (asRead[i].isNull()) {
            where << f->FieldName() + QStringLiteral(" IS NULL");
            continue;
        }
        where << f->FieldName() + QStringLiteral(" = ?");
        s.names << QStringLiteral("OLD_") + f->FieldName();
        s.values << asRead[i];
    }
    if (where.isEmpty())
        throw DbError(ClientDataSet::tr("Nenhum campo localiza o registro ao atualizar %1.").arg(table_));
    return where;
}

QString UpdateBuilder::namedText(const UpdateStatement& s)
{
    // operator[] inserts an empty entry for a new text, and the isEmpty check treats that as not
    // yet worked out. A given text always comes with the same names, because each name follows
    // from the field written before its marker.
    QString& named = namedTexts_[s.text];
    if (!named.isEmpty())
        return named;
    named = s.text;
    qsizetype from = 0;
    for (const QString& n : s.names) {
        from = named.indexOf(QLatin1Char('?'), from);
        named.replace(from, 1, QLatin1Char(':') + n);
        // from moves past the inserted ":NAME" before the next search. "UPDATE T SET NOME = ?
        // WHERE ID = ?" with the names NOME and OLD_ID becomes "UPDATE T SET NOME = :NOME WHERE ID
        // = :OLD_ID".
        from += n.size() + 1;
    }
    return named;
}

} // namespace velta::db
