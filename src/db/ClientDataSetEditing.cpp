// ClientDataSet: Edit, Insert, Append, Post, Cancel, Delete and the change log they fill
// (ChangeCount, CancelUpdates, RevertRecord, MergeChangeLog). Writing the log to the database
// is in ApplyUpdates.cpp; the rest of the class: see ClientDataSet_p.h.
#include "db/ClientDataSet.h"
#include "db/ClientDataSet_p.h"

#include <algorithm>

namespace velta::db {

namespace {
// Numbers the first change of each row, so that the log is applied oldest change first.
quint64 g_changeSeq = 0;
} // namespace

// ---------------------------------------------------------------------------------------
// Editing

void ClientDataSet::setState(DataSetState s)
{
    // The stateChanged signal fires only on a real change of state, so setting the same state
    // twice is silent.
    if (state_ == s)
        return;
    state_ = s;
    emit stateChanged(s);
}

void ClientDataSet::CheckBrowseMode()
{
    requireActive();
    // A pending edit or insert is posted here. If Post throws, the exception reaches the caller
    // and the data set stays in its editing state.
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        Post();
}

void ClientDataSet::Edit()
{
    requireActive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        return;
    Record* r = current();
    // With no current row, for example an empty view, Edit becomes an Insert.
    if (!r) {
        Insert();
        return;
    }
    if (BeforeEdit)
        BeforeEdit(this);
    // Edits go into this copy of the current row, not the row itself. Post copies the values back
    // and Cancel discards the copy.
    editBuffer_ = std::make_unique<Record>(*r);
    modified_ = false;
    setState(DataSetState::Edit);
    if (AfterEdit)
        AfterEdit(this);
}

void ClientDataSet::Insert()
{
    requireActive();
    CheckBrowseMode();
    if (BeforeInsert)
        BeforeInsert(this);
    if (BeforeScroll)
        BeforeScroll(this);
    // The new row exists only as the edit buffer until Post. It is not yet in records_ or view_,
    // and it starts with each field's typed null.
    auto rec = std::make_unique<Record>();
    rec->values.reserve(fields_.size());
    for (const auto& f : fields_)
        rec->values.push_back(nullOf(*f));
    rec->status = UpdateStatus::Inserted;
    editBuffer_ = std::move(rec);
    // insertAt_ is the view position the new row will go before. On an empty view cur_ is -1, so
    // the row goes at position 0.
    insertAt_ = cur_ < 0 ? 0 : cur_;
    modified_ = false;
    setState(DataSetState::Insert);
    notifyRecord(nullptr);
    // If OnNewRecord throws, the insert is undone, the state goes back to Browse and the exception
    // is rethrown. AfterInsert and AfterScroll do not fire.
    try {
        if (OnNewRecord)
            OnNewRecord(this);
    } catch (...) {
        editBuffer_.reset();
        setState(DataSetState::Browse);
        notifyRecord(nullptr);
        throw;
    }
    if (AfterInsert)
        AfterInsert(this);
    if (AfterScroll)
        AfterScroll(this);
}

void ClientDataSet::Append()
{
    requireActive();
    CheckBrowseMode();
    Insert();
    // This overrides the position that Insert chose, so Post puts the row at the end. For example,
    // with 5 visible rows insertAt_ becomes 5 and RecNo reports 6.
    insertAt_ = int(view_.size());
}

void ClientDataSet::Post()
{
    requireActive();
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        throw DbError(tr("O conjunto de dados %1 não está em modo de edição ou inclusão.")
                          .arg(objectName()));
    // updateData is emitted before BeforePost and the required-field check, so anything connected
    // to it runs before the values are checked.
    emit updateData();
    if (BeforePost)
        BeforePost(this);
    // The check runs before the buffer is moved out. A throw therefore leaves the buffer and the
    // state as they were, and the user can fill the field and post again.
    for (const auto& f : fields_) {
        if (!f->Required())
            continue;
        const QVariant& v = editBuffer_->values[size_t(f->Index())];
        if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()))
            throw DbError(tr("O campo '%1' deve ser preenchido.").arg(f->DisplayLabel()));
    }
    std::unique_ptr<Record> buf = std::move(editBuffer_);
    Record* target = nullptr;
    if (state_ == DataSetState::Insert) {
        buf->bookmark = nextBookmark_++;
        buf->changeSeq = ++g_changeSeq;
        // Into the records at the place the insert was made: before the row that was
        // current (natural order), or at the end for an append.
        auto pos = records_.end();
        // The row is placed in records_ before the record that is visible at insertAt_. For
        // example, insertAt_ 2 puts it just before view_[2]; otherwise it goes at the end.
        if (insertAt_ < int(view_.size())) {
            Record* before = view_[size_t(insertAt_)];
            pos = std::find_if(records_.begin(), records_.end(),
                               [before](const auto& r) { return r.get() == before; });
        }
        target = records_.insert(pos, std::move(buf))->get();
    } else {
        target = current();
        // Once one field differs, the rest are not compared. If no field changed, the buffer is
        // dropped and the row keeps its status.
        bool changed = false;
        for (size_t i = 0; i < fields_.size(); ++i)
            changed = changed || !sameValue(target->values[i], buf->values[i]);
        if (changed) {
            // Only the first change keeps the values as read and takes a sequence number. A row
            // that is already Modified keeps its first orig and sequence. An Inserted row stays
            // Inserted with no orig.
            if (target->status == UpdateStatus::Unmodified) {
                target->orig = target->values;
                target->status = UpdateStatus::Modified;
                target->changeSeq = ++g_changeSeq;
            }
            target->values = std::move(buf->values);
        }
    }
    placeInView(target);
    // The last slot is tested first because an appended row usually lands there. If the filter now
    // rejects the row, cur_ is clamped instead. For example, cur_ 2 in a view that shrank to 2
    // rows becomes 1.
    auto it = !view_.empty() && view_.back() == target ? view_.end() - 1
                                                       : std::find(view_.begin(), view_.end(), target);
    if (it != view_.end())
        cur_ = int(it - view_.begin());
    else
        cur_ = std::min(cur_, int(view_.size()) - 1);
    eof_ = view_.empty();
    modified_ = false;
    setState(DataSetState::Browse);
    notifyDataSet();
    notifyScroll();
    if (AfterPost)
        AfterPost(this);
}

void ClientDataSet::Cancel()
{
    requireActive();
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        return;
    if (BeforeCancel)
        BeforeCancel(this);
    // This is read before setState switches to Browse.
    const bool wasInsert = state_ == DataSetState::Insert;
    editBuffer_.reset();
    modified_ = false;
    setState(DataSetState::Browse);
    notifyRecord(nullptr);
    if (AfterCancel)
        AfterCancel(this);
    // Only a cancelled insert moves the display back to the row at cur_, so only it fires
    // AfterScroll. A cancelled edit stays on the same row.
    if (wasInsert && AfterScroll)
        AfterScroll(this);
}

void ClientDataSet::Delete()
{
    requireActive();
    // Deleting the unsaved inserted row only discards it.
    if (state_ == DataSetState::Insert) {
        Cancel();
        return;
    }
    // Unposted edits are discarded, and then the current row is deleted.
    if (state_ == DataSetState::Edit)
        Cancel();
    Record* r = current();
    if (!r)
        throw DbError(tr("Não há registro para excluir em %1.").arg(objectName()));
    if (BeforeDelete)
        BeforeDelete(this);
    view_.erase(view_.begin() + cur_);
    // A row inserted here never reached the database, so it is dropped entirely and leaves no log
    // entry. The pointer r is dangling after this.
    if (r->status == UpdateStatus::Inserted) {
        records_.erase(std::find_if(records_.begin(), records_.end(),
                                    [r](const auto& p) { return p.get() == r; }));
    } else {
        // A Modified row keeps its earlier orig and sequence, so it is applied in the order of its
        // first change. Its values go back to those as read. The row stays in records_, and
        // accepts() hides it.
        if (r->status == UpdateStatus::Unmodified)
            r->orig = r->values;
        if (r->changeSeq == 0 || r->status == UpdateStatus::Unmodified)
            r->changeSeq = ++g_changeSeq;
        r->status = UpdateStatus::Deleted;
        r->values = r->orig;
    }
    // For example, deleting the last of 3 rows moves cur_ from 2 to 1. Deleting the only row
    // leaves cur_ at -1 with bof_ and eof_ both true.
    if (cur_ >= int(view_.size()))
        cur_ = int(view_.size()) - 1;
    eof_ = view_.empty();
    bof_ = view_.empty() || cur_ == 0;
    notifyDataSet();
    notifyScroll();
    if (AfterDelete)
        AfterDelete(this);
    if (AfterScroll)
        AfterScroll(this);
}

// ---------------------------------------------------------------------------------------
// Change log

int ClientDataSet::ChangeCount() const
{
    int n = 0;
    // Each changed row counts once however often it was edited, and deleted rows that are no
    // longer visible are included.
    for (const auto& r : records_)
        if (r->status != UpdateStatus::Unmodified)
            ++n;
    return n;
}

UpdateStatus ClientDataSet::UpdateStatus() const
{
    if (state_ == DataSetState::Insert)
        return UpdateStatus::Inserted;
    // While a refused row is being reconciled, its status is reported instead of the current
    // row's.
    const Record* r = reconcile_ ? reconcile_->rec : current();
    return r ? r->status : UpdateStatus::Unmodified;
}

void ClientDataSet::CancelUpdates()
{
    requireActive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        Cancel();
    // The bookmark is taken after Cancel. If the current row is one inserted here, it is removed
    // below, and rebuildView falls back to the first visible row.
    const Bookmark keep = GetBookmark();
    records_.erase(std::remove_if(records_.begin(), records_.end(),
                                  [](const auto& r) { return r->status == UpdateStatus::Inserted; }),
                   records_.end());
    // Deleted rows become Unmodified again, so rebuildView shows them once more.
    for (auto& r : records_)
        revertValues(*r);
    rebuildView(keep);
    eof_ = view_.empty();
    notifyDataSet();
    notifyScroll();
}

void ClientDataSet::RevertRecord()
{
    requireActive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        Cancel();
    Record* r = current();
    if (!r)
        return;
    // An inserted row has nothing to revert to, so it is removed from both lists.
    if (r->status == UpdateStatus::Inserted) {
        view_.erase(view_.begin() + cur_);
        records_.erase(std::find_if(records_.begin(), records_.end(),
                                    [r](const auto& p) { return p.get() == r; }));
        if (cur_ >= int(view_.size()))
            cur_ = int(view_.size()) - 1;
        eof_ = view_.empty();
    } else {
        revertValues(*r);
        placeInView(r);
    }
    notifyDataSet();
    notifyScroll();
}

void ClientDataSet::MergeChangeLog()
{
    requireActive();
    // A pending edit is posted first so it is included in the merge.
    CheckBrowseMode();
    // Deleted rows are dropped for good, and the other rows take their current values as the new
    // baseline. After this, CancelUpdates and RevertRecord cannot restore earlier values.
    records_.erase(std::remove_if(records_.begin(), records_.end(),
                                  [](const auto& r) { return r->status == UpdateStatus::Deleted; }),
                   records_.end());
    for (auto& r : records_) {
        r->status = UpdateStatus::Unmodified;
        r->orig.clear();
        r->changeSeq = 0;
    }
    notifyDataSet();
}

void revertValues(ClientDataSet::Record& r)
{
    // An Inserted row keeps its values. Only its log fields are cleared, and the caller removes
    // it.
    if (r.status == UpdateStatus::Modified || r.status == UpdateStatus::Deleted)
        r.values = r.orig;
    r.orig.clear();
    r.status = UpdateStatus::Unmodified;
    r.changeSeq = 0;
}

} // namespace velta::db
