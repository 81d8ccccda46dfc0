// ClientDataSet::ApplyUpdates: writing the change log to the database and reconciling the
// rows it refuses. The statements come from UpdateBuilder (UpdateBuilder.h) and run through
// a StatementCache (StatementCache.h); the rest of ClientDataSet is in ClientDataSet*.cpp.
//
// One row goes through four steps: build its statement, run it (under a savepoint when
// savepoints are on), ask OnReconcileError what to do when the database refuses it, and carry
// out that action (which may apply the row again).
#include "db/ClientDataSet.h"
#include "db/ClientDataSet_p.h"
#include "db/StatementCache.h"
#include "db/UpdateBuilder.h"

#include <algorithm>

namespace velta::db {

// One call of ApplyUpdates. A pass runs the change log, oldest change first, inside the
// dataset's own transaction (or the caller's). On PostgreSQL a refused statement spoils the
// transaction: rows then run under a savepoint each. Inside a caller's transaction they do
// from the start; in the dataset's own, the first pass runs without them and starts over with
// them only when a row is refused, so the common case costs no extra round trips.
class ClientDataSet::Applier {
public:
    Applier(ClientDataSet& ds, Connection& conn, QString table, UpdateMode mode, int maxErrors)
        : ds_(ds)
        , conn_(conn)
        , table_(std::move(table))
        , mode_(mode)
        , maxErrors_(maxErrors)
        , ownTx_(!conn.InTransaction())
        , postgres_(conn.backend() == Backend::PostgreSQL)
        , savepoints_(postgres_ && !ownTx_)
    {
    }

    // Returns how many rows stayed refused.
    int run(const std::vector<Record*>& log);

private:
    // How a pass ended.
    enum class End {
        Done,     // every row was tried
        Aborted,  // the handler said abort: what was applied stays applied
        Exceeded, // more rows refused than maxErrors allows: the own transaction rolls back
        Restart,  // a row was refused on PostgreSQL without savepoints: run again with them
    };

    End runPass(const std::vector<Record*>& log);
    int endPass(End end);
    End applyRow(Record* rec);
    UpdateStatement build(const Record& rec, UpdateKind kind);
    std::optional<UpdateError> execute(const UpdateStatement& statement, UpdateKind kind);
    ReconcileAction ask(Record* rec, UpdateKind kind, const UpdateError& error, Reconcile& rc);
    bool carryOut(ReconcileAction action, Record* rec, UpdateKind kind, const Reconcile& rc);
    void cancel(Record* rec);
    void refresh(Record* rec, UpdateKind kind, const Reconcile& rc);
    bool merge(Record* rec, UpdateKind kind, const Reconcile& rc);
    void fillCurrentValues(Reconcile& rc);
    bool holdsKeyElsewhere(const Record& rec) const;
    void updateLog(const std::vector<Record*>& applied, const std::vector<Record*>& resolved);
    void rollbackQuietly();

    ClientDataSet& ds_;
    Connection& conn_;
    const QString table_;
    const UpdateMode mode_;
    const int maxErrors_;
    const bool ownTx_;
    const bool postgres_;
    bool savepoints_;

    // The current pass.
    std::optional<UpdateBuilder> builder_;
    std::optional<StatementCache> statements_;
    std::vector<Record*> applied_;
    std::vector<Record*> resolved_; // cancelled or refreshed by the handler (already final)
    int errors_ = 0;
    bool aborted_ = false;
};

namespace {

UpdateKind kindOf(const ClientDataSet::Record& rec)
{
    if (rec.status == UpdateStatus::Inserted)
        return UpdateKind::Insert;
    if (rec.status == UpdateStatus::Deleted)
        return UpdateKind::Delete;
    return UpdateKind::Modify;
}

// A row the apply found gone (or never to be written): dropped when the apply ends.
void markGone(ClientDataSet::Record& rec)
{
    rec.status = UpdateStatus::Deleted;
    rec.orig.clear();
}

} // namespace

int ClientDataSet::ApplyUpdates(int maxErrors)
{
    requireActive();
    CheckBrowseMode();
    std::vector<Record*> log;
    for (const auto& r : records_)
        if (r->status != UpdateStatus::Unmodified)
            log.push_back(r.get());
    if (log.empty())
        return 0;
    if (!provider_ || !provider_->DataSet() || !provider_->DataSet()->connection())
        throw DbError(tr("O conjunto de dados %1 não tem provedor.").arg(objectName()));
    QString table = provider_->tableName();
    if (table.isEmpty())
        throw DbError(tr("Não foi possível determinar a tabela a atualizar em %1.").arg(objectName()));
    std::stable_sort(log.begin(), log.end(),
                     [](const Record* a, const Record* b) { return a->changeSeq < b->changeSeq; });
    Applier applier(*this, *provider_->DataSet()->connection(), std::move(table),
                    provider_->UpdateMode(), maxErrors);
    return applier.run(log);
}

int ClientDataSet::Applier::run(const std::vector<Record*>& log)
{
    for (;;) { // at most twice: the second pass runs with savepoints
        const End end = runPass(log);
        if (end != End::Restart)
            return endPass(end);
        conn_.Rollback();
        savepoints_ = true;
    }
}

ClientDataSet::Applier::End ClientDataSet::Applier::runPass(const std::vector<Record*>& log)
{
    builder_.emplace(table_, mode_, ds_.fields_);
    statements_.emplace(conn_);
    applied_.clear();
    resolved_.clear();
    errors_ = 0;
    aborted_ = false;
    if (ownTx_)
        conn_.StartTransaction();
    try {
        for (Record* rec : log) {
            const End end = applyRow(rec);
            if (end != End::Done)
                return end;
            if (maxErrors_ >= 0 && errors_ > maxErrors_)
                return End::Exceeded;
        }
        return End::Done;
    } catch (...) {
        if (ownTx_ && conn_.InTransaction())
            rollbackQuietly();
        updateLog({}, resolved_);
        throw;
    }
}

// Commits the dataset's own transaction and takes what was applied out of the log; over the
// error limit it rolls back instead and every change stays. Inside a caller's transaction
// what was applied leaves the log in either case: the caller commits or rolls back.
int ClientDataSet::Applier::endPass(End end)
{
    if (end == End::Exceeded && ownTx_) {
        conn_.Rollback();
        updateLog({}, resolved_);
        return errors_;
    }
    if (ownTx_) {
        try {
            conn_.Commit();
        } catch (...) {
            rollbackQuietly();
            updateLog({}, resolved_);
            throw;
        }
    }
    updateLog(applied_, resolved_);
    return errors_;
}

void ClientDataSet::Applier::rollbackQuietly()
{
    try {
        conn_.Rollback();
    } catch (...) {
    }
}

// Writes one row. A refused row goes to the handler, whose answer may apply it again (merge,
// correct: at most eight times, then the row is skipped).
ClientDataSet::Applier::End ClientDataSet::Applier::applyRow(Record* rec)
{
    for (int attempt = 0;; ++attempt) {
        const UpdateKind kind = kindOf(*rec);
        const UpdateStatement statement = build(*rec, kind);
        if (statement.isEmpty()) {
            applied_.push_back(rec); // no field in update changed: nothing to write
            return End::Done;
        }
        const std::optional<UpdateError> refused = execute(statement, kind);
        if (!refused) {
            applied_.push_back(rec);
            return End::Done;
        }
        if (postgres_ && !savepoints_)
            return End::Restart;

        Reconcile rc;
        ReconcileAction action = ask(rec, kind, *refused, rc);
        if (attempt >= 8 && (action == ReconcileAction::Merge || action == ReconcileAction::Correct))
            action = ReconcileAction::Skip; // the same row refused again and again
        if (!carryOut(action, rec, kind, rc))
            return aborted_ ? End::Aborted : End::Done;
    }
}

UpdateStatement ClientDataSet::Applier::build(const Record& rec, UpdateKind kind)
{
    switch (kind) {
    case UpdateKind::Insert: return builder_->insertStatement(rec.values);
    case UpdateKind::Modify: return builder_->updateStatement(rec.values, rec.asRead());
    case UpdateKind::Delete: break;
    }
    return builder_->deleteStatement(rec.values, rec.asRead());
}

// Runs a row's statement, under a savepoint when savepoints are on. Returns why the row was
// refused: the database's error, or "changed or deleted by another user" when an UPDATE or
// DELETE matched no row; nothing when the row was written.
std::optional<UpdateError> ClientDataSet::Applier::execute(const UpdateStatement& statement,
                                                           UpdateKind kind)
{
    const QString named = builder_->namedText(statement);
    if (savepoints_)
        statements_->exec(QStringLiteral("SAVEPOINT velta_apply"));
    std::optional<UpdateError> refused;
    try {
        const int n = statements_->run(named, statement.text, statement.values);
        if (n == 0 && kind != UpdateKind::Insert)
            refused.emplace(tr("O registro foi alterado ou excluído por outro usuário."), named);
    } catch (const DbError& e) {
        refused.emplace(e.text(), named, e.nativeCode());
    }
    if (savepoints_)
        statements_->exec(refused ? QStringLiteral("ROLLBACK TO SAVEPOINT velta_apply")
                                  : QStringLiteral("RELEASE SAVEPOINT velta_apply"));
    return refused;
}

// Asks OnReconcileError what to do with a refused row (Skip when there is no handler). While
// it runs, the dataset's fields read that row, with the user's change as NewValue and the
// database's differing value as CurValue.
ReconcileAction ClientDataSet::Applier::ask(Record* rec, UpdateKind kind, const UpdateError& error,
                                            Reconcile& rc)
{
    const std::vector<QVariant>& asRead = rec->asRead();
    rc.rec = rec;
    rc.kind = kind;
    rc.newValues.assign(ds_.fields_.size(), QVariant());
    for (size_t i = 0; i < ds_.fields_.size(); ++i) {
        if (kind == UpdateKind::Insert)
            rc.newValues[i] = rec->values[i].isNull() ? QVariant() : rec->values[i];
        else if (kind == UpdateKind::Modify && !sameValue(rec->values[i], asRead[i]))
            rc.newValues[i] = rec->values[i];
    }
    struct Scope {
        ClientDataSet& ds;
        ~Scope() { ds.reconcile_ = nullptr; }
    } scope{ds_};
    ds_.reconcile_ = &rc;
    ReconcileAction action = ReconcileAction::Skip;
    fillCurrentValues(rc);
    if (ds_.OnReconcileError)
        ds_.OnReconcileError(&ds_, error, kind, action);
    return action;
}

// The database's row for the one being reconciled (read by its key: the new key for an
// insertion), and each of its values that differs from the value as first read.
void ClientDataSet::Applier::fillCurrentValues(Reconcile& rc)
{
    Record* rec = rc.rec;
    const size_t n = ds_.fields_.size();
    rc.curValues.assign(n, QVariant());
    try {
        rc.dbRow = ds_.readRowByKey(*rec, rc.kind == UpdateKind::Insert);
    } catch (const std::exception&) {
        rc.dbRow.reset();
    }
    if (!rc.dbRow || rc.dbRow->empty())
        return;
    const std::vector<QVariant>& base = rc.kind == UpdateKind::Insert ? rec->values : rec->asRead();
    for (size_t i = 0; i < n; ++i) {
        const QVariant& db = (*rc.dbRow)[i];
        if (db.isValid() && !sameValue(db, base[i]))
            rc.curValues[i] = db;
    }
}

// Carries out the handler's answer; true when the row is to be applied again.
bool ClientDataSet::Applier::carryOut(ReconcileAction action, Record* rec, UpdateKind kind,
                                      const Reconcile& rc)
{
    switch (action) {
    case ReconcileAction::Skip: ++errors_; return false;
    case ReconcileAction::Abort:
        ++errors_;
        aborted_ = true;
        return false;
    case ReconcileAction::Cancel:
        ++errors_;
        cancel(rec);
        return false;
    case ReconcileAction::Refresh:
        ++errors_;
        refresh(rec, kind, rc);
        return false;
    case ReconcileAction::Correct:
        for (size_t i = 0; i < ds_.fields_.size(); ++i)
            if (rc.newValues[i].isValid())
                rec->values[i] = rc.newValues[i];
        return true;
    case ReconcileAction::Merge: return merge(rec, kind, rc);
    }
    return false;
}

// Drops the change: the row goes back to its values as first read; an inserted row goes.
void ClientDataSet::Applier::cancel(Record* rec)
{
    resolved_.push_back(rec);
    if (rec->status == UpdateStatus::Inserted) {
        markGone(*rec);
        return;
    }
    revertValues(*rec);
}

// Drops the change and takes the row as the database holds it; a row no longer there, or an
// inserted row whose key another row of the dataset already holds, goes.
void ClientDataSet::Applier::refresh(Record* rec, UpdateKind kind, const Reconcile& rc)
{
    resolved_.push_back(rec);
    if (kind == UpdateKind::Insert && holdsKeyElsewhere(*rec)) {
        markGone(*rec); // the row is already here
        return;
    }
    if (!rc.dbRow || rc.dbRow->empty()) {
        markGone(*rec); // gone from the database
        return;
    }
    for (size_t i = 0; i < ds_.fields_.size(); ++i)
        if ((*rc.dbRow)[i].isValid())
            rec->values[i] = (*rc.dbRow)[i];
        else if (!rec->orig.empty())
            rec->values[i] = rec->orig[i];
    rec->orig.clear();
    rec->status = UpdateStatus::Unmodified;
    rec->changeSeq = 0;
}

// Writes the user's changed fields over the row as the database now holds it, which becomes
// the row as read; true when the row is to be applied again. With no row in the database a
// deletion is done already, and any other change stays refused.
bool ClientDataSet::Applier::merge(Record* rec, UpdateKind kind, const Reconcile& rc)
{
    if (!rc.dbRow || rc.dbRow->empty()) {
        if (kind == UpdateKind::Delete)
            applied_.push_back(rec); // already gone: nothing to delete
        else
            ++errors_; // nothing to merge with: the change stays
        return false;
    }
    std::vector<QVariant> base = rec->asRead();
    for (size_t i = 0; i < ds_.fields_.size(); ++i) {
        const QVariant& db = (*rc.dbRow)[i];
        if (!db.isValid())
            continue;
        const bool userChanged = kind == UpdateKind::Insert ? !rec->values[i].isNull()
                                                            : !sameValue(rec->values[i], base[i]);
        if (!userChanged)
            rec->values[i] = db;
        base[i] = db;
    }
    rec->orig = base;
    if (kind == UpdateKind::Insert)
        rec->status = UpdateStatus::Modified;
    if (kind == UpdateKind::Delete)
        rec->values = rec->orig;
    return true;
}

// Whether another row of the dataset (not deleted) holds this row's key values.
bool ClientDataSet::Applier::holdsKeyElsewhere(const Record& rec) const
{
    std::vector<int> key;
    for (const auto& f : ds_.fields_)
        if (f->inKey())
            key.push_back(f->Index());
    if (key.empty())
        return false;
    return std::any_of(ds_.records_.begin(), ds_.records_.end(), [&](const auto& other) {
        if (other.get() == &rec || other->status == UpdateStatus::Deleted)
            return false;
        return std::all_of(key.begin(), key.end(), [&](int i) {
            return sameValue(other->values[size_t(i)], rec.values[size_t(i)]);
        });
    });
}

// Takes the applied rows out of the change log (a deleted one leaves the dataset), drops the
// rows the handler resolved as gone, and tells the controls.
void ClientDataSet::Applier::updateLog(const std::vector<Record*>& applied,
                                       const std::vector<Record*>& resolved)
{
    std::vector<Record*> gone;
    for (Record* r : applied) {
        if (r->status == UpdateStatus::Deleted) {
            gone.push_back(r);
            continue;
        }
        r->status = UpdateStatus::Unmodified;
        r->orig.clear();
        r->changeSeq = 0;
    }
    for (Record* r : resolved)
        if (r->status == UpdateStatus::Deleted)
            gone.push_back(r);
    if (applied.empty() && resolved.empty())
        return;
    const Bookmark keep = ds_.GetBookmark();
    auto& records = ds_.records_;
    if (!gone.empty()) {
        records.erase(std::remove_if(records.begin(), records.end(),
                                     [&](const auto& r) {
                                         return std::find(gone.begin(), gone.end(), r.get())
                                             != gone.end();
                                     }),
                      records.end());
    }
    ds_.rebuildView(keep);
    ds_.eof_ = ds_.view_.empty();
    ds_.notifyDataSet();
    ds_.notifyScroll();
}

} // namespace velta::db
