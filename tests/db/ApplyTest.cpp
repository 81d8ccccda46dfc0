/*
 * Tests ClientDataSet::ApplyUpdates on each backend from backends(), with a fresh DataSetDb table
 * and query, provider and client-dataset chain per case. Each case posts pending edits, applies
 * them, and checks three things: the traced statements, the rows read back through the second
 * connection, and what stays pending. The second connection plays another user, changing or
 * deleting rows between edit and apply so that the apply hits conflicts, which reach
 * OnReconcileError. ApplyUpdates returns the number of refused changes, and the tests check it
 * against each reconcile action and error limit.
 */
#include "DataSetFixture.h"

#include "db/DbError.h"

#include <gtest/gtest.h>

using namespace velta::db;
using velta::test::DataSetDb;

namespace {

// Every field name, value and SQL text in these tests goes through this UTF-8 conversion.
QString S(const char* s)
{
    return QString::fromUtf8(s);
}

// Finds the row by ID, then edits and posts one field, which leaves one pending change. A failed
// Locate records an assertion failure and returns from this helper only, so the calling test keeps
// running without that change.
void setValue(ClientDataSet& ds, double id, const char* field, const QVariant& v)
{
    ASSERT_TRUE(ds.Locate(S("ID"), id));
    ds.Edit();
    ds.FieldByName(S(field)).setValue(v);
    ds.Post();
}

// Reads from the dataset's own rows, not from the database, so it shows pending and reconciled
// values.
QVariant valueIn(ClientDataSet& ds, double id, const char* field)
{
    return ds.Lookup(S("ID"), id, S(field));
}

} // namespace

// The expected texts differ by mode. Key-only locates rows by OLD_ID alone; where-all adds
// OLD_NOME and OLD_QTD; where-changed adds only the old value of the changed NOME and deletes by
// key. OBS and DOC never appear in a WHERE clause.
TEST(ApplyUpdates, WritesFlaggedFieldsAndLocatesRowsPerMode)
{
    struct Case {
        UpdateMode mode;
        const char* update;
        const char* remove;
    };
    const Case cases[] = {
        {UpdateMode::WhereKeyOnly, "UPDATE %1 SET NOME = :NOME WHERE ID = :OLD_ID",
         "DELETE FROM %1 WHERE ID = :OLD_ID"},
        {UpdateMode::WhereAll,
         "UPDATE %1 SET NOME = :NOME WHERE ID = :OLD_ID AND NOME = :OLD_NOME AND QTD = :OLD_QTD",
         "DELETE FROM %1 WHERE ID = :OLD_ID AND NOME = :OLD_NOME AND QTD = :OLD_QTD"},
        {UpdateMode::WhereChanged, "UPDATE %1 SET NOME = :NOME WHERE ID = :OLD_ID AND NOME = :OLD_NOME",
         "DELETE FROM %1 WHERE ID = :OLD_ID"},
    };
    // Every mode runs on every backend, and each gets its own table so that earlier cases leave no
    // trace.
    for (const QString& backend : velta::test::backends()) {
        for (const Case& k : cases) {
            SCOPED_TRACE((backend + S(" ") + S(k.update)).toStdString());
            DataSetDb db(backend);
            auto c = db.chain(k.mode);
            c.cds->Open();
            // OBS is kept out of every statement, as SetFieldUpdateFlags with no flags does.
            c.cds->FieldByName(S("OBS")).setProviderFlags({});
            // Row 2 is edited twice, so both edits make one modification. The OBS value must not
            // reach the database, because OBS has no provider flags.
            setValue(*c.cds, 2, "NOME", S("BEATRIZ"));
            c.cds->Edit();
            c.cds->FieldByName(S("OBS")).setValue(S("never written"));
            c.cds->Post();
            // The insert lists ID, NOME, QTD and DOC but not OBS, so row 9's OBS stays null in the
            // database.
            c.cds->Append();
            c.cds->FieldByName(S("ID")).setValue(9);
            c.cds->FieldByName(S("NOME")).setValue(S("NOVA"));
            c.cds->FieldByName(S("OBS")).setValue(S("never written"));
            c.cds->Post();
            ASSERT_TRUE(c.cds->Locate(S("ID"), 3));
            c.cds->Delete();
            // Three changes: one modification of row 2 (two posts), the insert of 9 and the delete
            // of 3.
            EXPECT_EQ(c.cds->ChangeCount(), 3);
            // Clearing the trace here means that only the statements run by the apply are
            // compared.
            db.clearTrace();

            EXPECT_EQ(c.cds->ApplyUpdates(-1), 0);
            const QString t = db.table().toUpper();
            // The statements are grouped by kind. The table name is upper-cased because
            // statements() upper-cases every line.
            EXPECT_EQ(db.statements(S("UPDATE ")) + db.statements(S("INSERT ")) + db.statements(S("DELETE ")),
                      (QStringList{S(k.update).arg(t),
                                   S("INSERT INTO %1 (ID, NOME, QTD, DOC) VALUES (:ID, :NOME, :QTD, :DOC)").arg(t),
                                   S(k.remove).arg(t)}));
            // Oldest change first, in one transaction.
            const QStringList all = db.statements();
            // Five at least: BEGIN, the three changes and COMMIT.
            ASSERT_GE(all.size(), 5);
            EXPECT_EQ(all.first(), S("BEGIN TRANSACTION"));
            EXPECT_TRUE(all[1].startsWith(S("UPDATE")));
            EXPECT_TRUE(all[2].startsWith(S("INSERT")));
            EXPECT_TRUE(all[3].startsWith(S("DELETE")));
            EXPECT_EQ(all.last(), S("COMMIT"));

            EXPECT_EQ(c.cds->ChangeCount(), 0);
            EXPECT_EQ(db.valueOf(2, S("NOME")).toString(), S("BEATRIZ"));
            // Row 2 keeps its seeded OBS, o2, because the OBS edit was never written.
            EXPECT_EQ(db.valueOf(2, S("OBS")).toString(), S("o2"));
            EXPECT_TRUE(db.valueOf(9, S("OBS")).isNull());
            EXPECT_EQ(db.valueOf(9, S("NOME")).toString(), S("NOVA"));
            EXPECT_FALSE(db.valueOf(3, S("ID")).isValid());
            // Nothing pending: applying again runs nothing.
            db.clearTrace();
            EXPECT_EQ(c.cds->ApplyUpdates(-1), 0);
            EXPECT_TRUE(db.statements().isEmpty());
        }
    }
}

TEST(ApplyUpdates, TableNameSetOnTheProviderWins)
{
    DataSetDb db(QStringLiteral("sqlite"));
    auto c = db.chain();
    // The query reads through a derived table aliased V. With the provider's table name set, the
    // update reaches the real table, as the value read back shows.
    c.query->setSQL(S("SELECT * FROM (SELECT ID, NOME FROM %1) V").arg(db.table()));
    c.provider->setTableName(db.table());
    c.cds->Open();
    setValue(*c.cds, 1, "NOME", S("ANNA"));
    EXPECT_EQ(c.cds->ApplyUpdates(0), 0);
    EXPECT_EQ(db.valueOf(1, S("NOME")).toString(), S("ANNA"));
    // Without a key flag, a where-key-only update cannot locate its row.
    c.cds->FieldByName(S("ID")).setProviderFlags(ProviderFlag::InUpdate | ProviderFlag::InWhere);
    setValue(*c.cds, 1, "NOME", S("ANA"));
    EXPECT_THROW(c.cds->ApplyUpdates(-1), DbError);
    EXPECT_EQ(c.cds->ChangeCount(), 1);
}

// Another user changes BIA's name while this one changes her quantity (and DAVI's):
// a where-all update of BIA matches no row.
TEST(ApplyUpdates, ConflictReachesTheHandlerWithCurrentValuesAndEachActionActs)
{
    // errors is ApplyUpdates' result; ds* are the values in the dataset and db* those in the
    // database, for row 2. changes is ChangeCount afterwards.
    struct Case {
        ReconcileAction action;
        int errors;
        // Dataset and database afterwards, for BIA (id 2) and DAVI (id 4).
        const char* dsName;
        int dsQtd;
        const char* dbName;
        int dbQtd;
        int davi;  // DAVI's quantity in the database
        int changes;
    };
    // Skip writes DAVI and leaves BIA pending. Abort rolls back, so DAVI stays 40 and both changes
    // stay pending. Merge writes 99 over the other user's OUTRO and counts no error. Cancel drops
    // this user's 99. Refresh takes the database row, OUTRO with 20.
    const Case cases[] = {
        {ReconcileAction::Skip, 1, "BIA", 99, "OUTRO", 20, 44, 1},
        {ReconcileAction::Abort, 1, "BIA", 99, "OUTRO", 20, 40, 2},
        {ReconcileAction::Merge, 0, "OUTRO", 99, "OUTRO", 99, 44, 0},
        {ReconcileAction::Cancel, 1, "BIA", 20, "OUTRO", 20, 44, 0},
        {ReconcileAction::Refresh, 1, "OUTRO", 20, "OUTRO", 20, 44, 0},
    };
    for (const QString& backend : velta::test::backends()) {
        for (const Case& k : cases) {
            SCOPED_TRACE((backend + S(" action ") + QString::number(int(k.action))).toStdString());
            DataSetDb db(backend);
            // A where-all update of BIA carries OLD_NOME = 'BIA', which stops matching once the
            // other connection renames the row.
            auto c = db.chain(UpdateMode::WhereAll);
            c.cds->Open();
            setValue(*c.cds, 2, "QTD", 99);
            setValue(*c.cds, 4, "QTD", 44);
            db.other().Execute(S("UPDATE %1 SET NOME = 'OUTRO' WHERE ID = 2").arg(db.table()));

            int calls = 0;
            // The handler sees each field's three values. OldValue is the value as read. NewValue
            // is set only for fields this user changed. CurValue is set only where the database
            // now differs from OldValue.
            c.cds->OnReconcileError = [&](ClientDataSet* ds, const UpdateError& e, UpdateKind kind,
                                          ReconcileAction& action) {
                ++calls;
                EXPECT_EQ(kind, UpdateKind::Modify);
                EXPECT_FALSE(e.text().isEmpty());
                EXPECT_TRUE(e.context().toUpper().startsWith(S("UPDATE ")));
                EXPECT_EQ(ds->UpdateStatus(), UpdateStatus::Modified);
                const Field& nome = ds->FieldByName(S("NOME"));
                const Field& qtd = ds->FieldByName(S("QTD"));
                EXPECT_EQ(ds->FieldByName(S("ID")).AsInteger(), 2);
                EXPECT_EQ(nome.OldValue().toString(), S("BIA"));
                EXPECT_FALSE(nome.NewValue().isValid()); // not changed by this user
                EXPECT_EQ(nome.CurValue().toString(), S("OUTRO"));
                EXPECT_EQ(qtd.OldValue().toInt(), 20);
                EXPECT_EQ(qtd.NewValue().toInt(), 99);
                EXPECT_FALSE(qtd.CurValue().isValid()); // the database still holds 20
                action = k.action;
            };
            // Only BIA conflicts, so the handler runs once. The row count stays 5 whatever the
            // action.
            EXPECT_EQ(c.cds->ApplyUpdates(-1), k.errors);
            EXPECT_EQ(calls, 1);
            EXPECT_EQ(valueIn(*c.cds, 2, "NOME").toString(), S(k.dsName));
            EXPECT_EQ(valueIn(*c.cds, 2, "QTD").toInt(), k.dsQtd);
            EXPECT_EQ(db.valueOf(2, S("NOME")).toString(), S(k.dbName));
            EXPECT_EQ(db.valueOf(2, S("QTD")).toInt(), k.dbQtd);
            EXPECT_EQ(db.valueOf(4, S("QTD")).toInt(), k.davi);
            EXPECT_EQ(c.cds->ChangeCount(), k.changes);
            EXPECT_EQ(c.cds->RecordCount(), 5);
        }
    }
}

TEST(ApplyUpdates, CorrectAppliesTheHandlersValuesAgain)
{
    for (const QString& backend : velta::test::backends()) {
        SCOPED_TRACE(backend.toStdString());
        DataSetDb db(backend);
        auto c = db.chain();
        c.cds->Open();
        // ID 2 already exists as BIA, so the insert is refused.
        c.cds->Append(); // a key that already exists
        c.cds->FieldByName(S("ID")).setValue(2);
        c.cds->FieldByName(S("NOME")).setValue(S("DUPLA"));
        c.cds->Post();
        std::vector<UpdateKind> kinds;
        c.cds->OnReconcileError = [&](ClientDataSet* ds, const UpdateError&, UpdateKind kind,
                                      ReconcileAction& action) {
            kinds.push_back(kind);
            EXPECT_FALSE(ds->FieldByName(S("ID")).OldValue().isValid()); // an insertion
            EXPECT_EQ(ds->FieldByName(S("NOME")).NewValue().toString(), S("DUPLA"));
            // The row the database holds under that key is reported as conflicting.
            EXPECT_EQ(ds->FieldByName(S("NOME")).CurValue().toString(), S("BIA"));
            // Correct reruns the insert with ID 12, so the apply counts no error and row 2 keeps
            // BIA.
            ds->FieldByName(S("ID")).setNewValue(12);
            action = ReconcileAction::Correct;
        };
        EXPECT_EQ(c.cds->ApplyUpdates(-1), 0);
        EXPECT_EQ(kinds, std::vector<UpdateKind>{UpdateKind::Insert});
        EXPECT_EQ(db.valueOf(12, S("NOME")).toString(), S("DUPLA"));
        EXPECT_EQ(db.valueOf(2, S("NOME")).toString(), S("BIA"));
        EXPECT_EQ(valueIn(*c.cds, 12, "NOME").toString(), S("DUPLA"));
        EXPECT_EQ(c.cds->ChangeCount(), 0);

        // A correction that is refused again comes back to the handler with its values.
        setValue(*c.cds, 3, "QTD", 5);
        db.other().Execute(S("DELETE FROM %1 WHERE ID = 3").arg(db.table()));
        int calls = 0;
        c.cds->OnReconcileError = [&](ClientDataSet* ds, const UpdateError&, UpdateKind,
                                      ReconcileAction& action) {
            ++calls;
            EXPECT_FALSE(ds->FieldByName(S("NOME")).CurValue().isValid()); // row is gone
            // The first call corrects QTD to 7. The rerun still matches nothing, so the handler
            // runs again and sees 7. Refresh then drops the row locally, since the database no
            // longer has it.
            if (calls == 1) {
                ds->FieldByName(S("QTD")).setNewValue(7);
                action = ReconcileAction::Correct;
            } else {
                EXPECT_EQ(ds->FieldByName(S("QTD")).NewValue().toInt(), 7);
                action = ReconcileAction::Refresh; // gone from the database: gone here
            }
        };
        // One error is counted even though Refresh leaves nothing pending.
        EXPECT_EQ(c.cds->ApplyUpdates(-1), 1);
        EXPECT_EQ(calls, 2);
        EXPECT_FALSE(c.cds->Locate(S("ID"), 3));
        EXPECT_EQ(c.cds->ChangeCount(), 0);
    }
}

// The appended ID 2 duplicates a row already present. Either action must drop the appended row
// rather than keep it beside the existing one, so five rows remain.
TEST(ApplyUpdates, RefusedInsertionCancelledOrRefreshedLeavesNoDuplicate)
{
    for (const ReconcileAction action : {ReconcileAction::Cancel, ReconcileAction::Refresh}) {
        DataSetDb db(QStringLiteral("sqlite"));
        auto c = db.chain();
        c.cds->Open();
        c.cds->Append();
        c.cds->FieldByName(S("ID")).setValue(2);
        c.cds->Post();
        c.cds->OnReconcileError = [&](ClientDataSet*, const UpdateError&, UpdateKind, ReconcileAction& a) {
            a = action;
        };
        EXPECT_EQ(c.cds->ApplyUpdates(-1), 1);
        EXPECT_EQ(c.cds->RecordCount(), 5);
        EXPECT_EQ(c.cds->ChangeCount(), 0);
    }
}

// The ID 1 change succeeds and the ID 5 change matches no row. With a limit of 0, that one error
// rolls everything back: the database keeps ANA and both changes stay pending. With 1 or -1, ID 1
// commits and only ID 5 stays pending.
TEST(ApplyUpdates, ErrorLimitRollsBackAndKeepsEveryChange)
{
    struct Case {
        int maxErrors;
        bool firstApplied;
        int changesLeft;
    };
    const Case cases[] = {{0, false, 2}, {1, true, 1}, {-1, true, 1}};
    for (const QString& backend : velta::test::backends()) {
        for (const Case& k : cases) {
            SCOPED_TRACE((backend + S(" max ") + QString::number(k.maxErrors)).toStdString());
            DataSetDb db(backend);
            auto c = db.chain();
            c.cds->Open();
            setValue(*c.cds, 1, "NOME", S("PRIMEIRA"));
            setValue(*c.cds, 5, "NOME", S("SEGUNDA"));
            db.other().Execute(S("DELETE FROM %1 WHERE ID = 5").arg(db.table()));
            int calls = 0;
            c.cds->OnReconcileError = [&](ClientDataSet*, const UpdateError&, UpdateKind,
                                          ReconcileAction& a) {
                ++calls;
                a = ReconcileAction::Skip;
            };
            EXPECT_EQ(c.cds->ApplyUpdates(k.maxErrors), 1);
            EXPECT_EQ(calls, 1);
            EXPECT_EQ(db.valueOf(1, S("NOME")).toString(), S(k.firstApplied ? "PRIMEIRA" : "ANA"));
            EXPECT_EQ(c.cds->ChangeCount(), k.changesLeft);
            // The dataset keeps both edited values whatever the limit, and no transaction is left
            // open.
            EXPECT_EQ(valueIn(*c.cds, 1, "NOME").toString(), S("PRIMEIRA"));
            EXPECT_EQ(valueIn(*c.cds, 5, "NOME").toString(), S("SEGUNDA"));
            EXPECT_FALSE(db.main().InTransaction());
        }
    }
}

TEST(ApplyUpdates, RefusedStatementAfterGoodOnesOnlyAsksOnce)
{
    // On PostgreSQL the first refusal spoils the transaction; the apply starts over under
    // savepoints without asking twice and without losing the rows before it.
    for (const QString& backend : velta::test::backends()) {
        SCOPED_TRACE(backend.toStdString());
        DataSetDb db(backend);
        auto c = db.chain();
        c.cds->Open();
        // ID 8 inserts, ID 1 is refused as a duplicate and DAVI's edit succeeds.
        c.cds->Append();
        c.cds->FieldByName(S("ID")).setValue(8);
        c.cds->Post();
        c.cds->Append();
        c.cds->FieldByName(S("ID")).setValue(1); // duplicate key
        c.cds->Post();
        setValue(*c.cds, 4, "NOME", S("DAVID"));
        int calls = 0;
        // The handler leaves action as given. The refused insert stays pending (one change left),
        // while the other two changes are written and the table holds six rows.
        c.cds->OnReconcileError = [&](ClientDataSet*, const UpdateError& e, UpdateKind kind,
                                      ReconcileAction&) {
            ++calls;
            EXPECT_EQ(kind, UpdateKind::Insert);
            EXPECT_FALSE(e.text().isEmpty());
        };
        EXPECT_EQ(c.cds->ApplyUpdates(-1), 1);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(db.count(), 6);
        EXPECT_EQ(db.valueOf(4, S("NOME")).toString(), S("DAVID"));
        EXPECT_EQ(c.cds->ChangeCount(), 1);

        // Inside a transaction of the caller, the same holds, and the caller commits.
        db.main().StartTransaction();
        setValue(*c.cds, 3, "NOME", S("CAIO2"));
        calls = 0;
        EXPECT_EQ(c.cds->ApplyUpdates(-1), 1);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(db.main().InTransaction());
        db.main().Commit();
        EXPECT_EQ(db.valueOf(3, S("NOME")).toString(), S("CAIO2"));
    }
}

// The other user deletes row 2 first, so the delete matches nothing and is counted as one error.
// No handler is set.
TEST(ApplyUpdates, DeleteInsideCallersTransactionCanBeUndone)
{
    // What a list does to delete a row: transaction, delete, apply, commit; on failure
    // rollback and drop the pending changes, so the row comes back.
    for (const QString& backend : velta::test::backends()) {
        SCOPED_TRACE(backend.toStdString());
        DataSetDb db(backend);
        auto c = db.chain();
        c.cds->Open();
        ASSERT_TRUE(c.cds->Locate(S("ID"), 2));
        db.main().StartTransaction();
        c.cds->Delete();
        db.other().Execute(S("DELETE FROM %1 WHERE ID = 2").arg(db.table()));
        EXPECT_EQ(c.cds->ApplyUpdates(-1), 1); // refused: no row matched, skipped
        // Rolling back and then cancelling the pending changes brings the row back into the
        // dataset.
        db.main().Rollback();
        c.cds->CancelUpdates();
        EXPECT_TRUE(c.cds->Locate(S("ID"), 2));
        EXPECT_EQ(c.cds->RecordCount(), 5);
    }
}
