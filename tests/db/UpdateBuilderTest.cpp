// The statements of an apply, built without a database: what ApplyTest cannot easily reach
// through one (nulls and large objects in the WHERE clause, where-changed without key
// fields, an edit that changed nothing, the errors, the values bound to each marker).
#include "db/DbError.h"
#include "db/UpdateBuilder.h"

#include <gtest/gtest.h>

using namespace velta::db;

namespace {

QString S(const char* s)
{
    return QString::fromUtf8(s);
}

// ID (key), NOME, QTD and DOC (a large object), flagged as a screen flags them: every field
// in update and in where, ID in key too.
struct Fields {
    std::vector<std::unique_ptr<Field>> list;

    explicit Fields(bool withKey = true)
    {
        const std::pair<const char*, FieldType> columns[] = {{"ID", FieldType::Float},
                                                             {"NOME", FieldType::String},
                                                             {"QTD", FieldType::Integer},
                                                             {"DOC", FieldType::Blob}};
        for (const auto& [name, type] : columns)
            list.push_back(std::make_unique<Field>(nullptr, S(name), type, int(list.size())));
        if (withKey)
            list[0]->setProviderFlags(ProviderFlag::InUpdate | ProviderFlag::InWhere
                                      | ProviderFlag::InKey);
    }
};

std::vector<QVariant> row(double id, const QVariant& nome, const QVariant& qtd)
{
    return {id, nome, qtd, QByteArray("pdf")};
}

} // namespace

TEST(UpdateBuilder, LocatesTheRowPerModeWithNullsAsIsNullAndNoLargeObjects)
{
    // BIA's quantity changes from null to 7.
    const auto asRead = row(2, S("BIA"), QVariant(QMetaType::fromType<int>()));
    const auto values = row(2, S("BIA"), 7);
    struct Case {
        UpdateMode mode;
        bool withKey;
        const char* where;
        QStringList names;
        QVariantList bound;
    };
    const Case cases[] = {
        {UpdateMode::WhereKeyOnly, true, "ID = ?", {S("OLD_ID")}, {2.0}},
        {UpdateMode::WhereAll, true, "ID = ? AND NOME = ? AND QTD IS NULL",
         {S("OLD_ID"), S("OLD_NOME")}, {2.0, S("BIA")}},
        {UpdateMode::WhereChanged, true, "ID = ? AND QTD IS NULL", {S("OLD_ID")}, {2.0}},
        // Without a key field every field in where locates the row.
        {UpdateMode::WhereChanged, false, "ID = ? AND NOME = ? AND QTD IS NULL",
         {S("OLD_ID"), S("OLD_NOME")}, {2.0, S("BIA")}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.where);
        Fields fields(k.withKey);
        UpdateBuilder b(S("VELTA.T"), k.mode, fields.list);

        const UpdateStatement update = b.updateStatement(values, asRead);
        EXPECT_EQ(update.text, S("UPDATE VELTA.T SET QTD = ? WHERE %1").arg(S(k.where)));
        EXPECT_EQ(update.names, QStringList{S("QTD")} + k.names);
        EXPECT_EQ(update.values, QVariantList{7} + k.bound);

        // A deletion carries the values as read: nothing changed.
        const UpdateStatement remove = b.deleteStatement(asRead, asRead);
        const QString deleteWhere = k.mode == UpdateMode::WhereChanged && k.withKey
            ? S("ID = ?")
            : S(k.where);
        EXPECT_EQ(remove.text, S("DELETE FROM VELTA.T WHERE %1").arg(deleteWhere));
        EXPECT_EQ(remove.values.size(), remove.text.count(QLatin1Char('?')));
    }
}

TEST(UpdateBuilder, InsertWritesEveryFieldInUpdateWithTheRowsValues)
{
    Fields fields;
    fields.list[2]->setProviderFlags({}); // QTD is kept out, as SetFieldUpdateFlags does
    UpdateBuilder b(S("T"), UpdateMode::WhereKeyOnly, fields.list);
    const UpdateStatement s = b.insertStatement(row(9, S("NOVA"), 5));
    EXPECT_EQ(s.text, S("INSERT INTO T (ID, NOME, DOC) VALUES (?, ?, ?)"));
    EXPECT_EQ(s.names, (QStringList{S("ID"), S("NOME"), S("DOC")}));
    EXPECT_EQ(s.values, (QVariantList{9.0, S("NOVA"), QByteArray("pdf")}));
    EXPECT_EQ(b.namedText(s), S("INSERT INTO T (ID, NOME, DOC) VALUES (:ID, :NOME, :DOC)"));
}

TEST(UpdateBuilder, NamedTextNamesEachMarkerInOrder)
{
    Fields fields;
    UpdateBuilder b(S("T"), UpdateMode::WhereAll, fields.list);
    const UpdateStatement first = b.updateStatement(row(1, S("ANNA"), 10), row(1, S("ANA"), 10));
    EXPECT_EQ(b.namedText(first),
              S("UPDATE T SET NOME = :NOME WHERE ID = :OLD_ID AND NOME = :OLD_NOME AND QTD = :OLD_QTD"));
    // Another row of the same shape shares the text.
    const UpdateStatement second = b.updateStatement(row(2, S("BEA"), 20), row(2, S("BIA"), 20));
    EXPECT_EQ(second.text, first.text);
    EXPECT_EQ(b.namedText(second), b.namedText(first));
    EXPECT_EQ(second.values, (QVariantList{S("BEA"), 2.0, S("BIA"), 20}));
}

TEST(UpdateBuilder, EditThatChangedNoFieldInUpdateBuildsNothing)
{
    Fields fields(false);
    fields.list[1]->setProviderFlags(ProviderFlag::InWhere); // NOME: compared, never written
    UpdateBuilder b(S("T"), UpdateMode::WhereKeyOnly, fields.list);
    // No key field, so nothing could locate the row; but there is nothing to write either.
    EXPECT_TRUE(b.updateStatement(row(1, S("OUTRO"), 10), row(1, S("ANA"), 10)).isEmpty());
    EXPECT_TRUE(b.updateStatement(row(1, S("ANA"), 10), row(1, S("ANA"), 10)).isEmpty());
}

TEST(UpdateBuilder, NoFieldToWriteOrToLocateTheRowFails)
{
    Fields fields(false);
    UpdateBuilder keyOnly(S("T"), UpdateMode::WhereKeyOnly, fields.list);
    EXPECT_THROW(keyOnly.updateStatement(row(1, S("B"), 1), row(1, S("A"), 1)), DbError);
    EXPECT_THROW(keyOnly.deleteStatement(row(1, S("A"), 1), row(1, S("A"), 1)), DbError);

    // Only the large object in where: it never locates a row.
    for (auto& f : fields.list)
        f->setProviderFlags(f->IsBlob() ? ProviderFlags(ProviderFlag::InWhere) : ProviderFlags());
    UpdateBuilder blobOnly(S("T"), UpdateMode::WhereAll, fields.list);
    EXPECT_THROW(blobOnly.deleteStatement(row(1, S("A"), 1), row(1, S("A"), 1)), DbError);
    try {
        blobOnly.insertStatement(row(1, S("A"), 1));
        ADD_FAILURE() << "an insertion with no field in update was built";
    } catch (const DbError& e) {
        EXPECT_EQ(e.text(), S("Nenhum campo a gravar em T."));
    }
}
