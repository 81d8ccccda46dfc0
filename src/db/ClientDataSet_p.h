#pragma once
// Internals of ClientDataSet shared by the files that implement it; not part of the layer's
// interface (nothing outside src/db/ includes this header).
//
//   ClientDataSet.cpp            open, fetch, close, refresh; fields and value access; notifications
//   ClientDataSetNavigation.cpp  the visible rows (filter, index), moving, bookmarks, Locate, Lookup
//   ClientDataSetEditing.cpp     Edit, Insert, Post, Cancel, Delete and the change log
//   ApplyUpdates.cpp             writing the change log and reconciling refused rows
#include "db/ClientDataSet.h"

#include <optional>
#include <vector>

namespace velta::db {

// One row held in memory.
struct ClientDataSet::Record {
    std::vector<QVariant> values; // as the user sees them
    std::vector<QVariant> orig;   // as first read (empty for a row inserted here)
    velta::db::UpdateStatus status = UpdateStatus::Unmodified;
    Bookmark bookmark = 0;
    quint64 changeSeq = 0; // order of the first change, for applying oldest first

    // The values as first read, or the current ones when the row was never changed here.
    const std::vector<QVariant>& asRead() const { return orig.empty() ? values : orig; }
};

// The refused row OnReconcileError is deciding about: what the fields read during the
// handler (OldValue from the row, NewValue and CurValue from here) and what setNewValue
// corrects.
struct ClientDataSet::Reconcile {
    Record* rec = nullptr;
    UpdateKind kind = UpdateKind::Modify;
    std::vector<QVariant> newValues; // invalid = absent
    std::vector<QVariant> curValues; // invalid = absent
    std::optional<std::vector<QVariant>> dbRow;
};

// Whether a row's value changed: nulls equal only nulls, numbers compare by value whatever
// their type, texts exactly.
bool sameValue(const QVariant& a, const QVariant& b);

// The typed null of a field.
inline QVariant nullOf(const Field& f)
{
    return f.coerce(QVariant());
}

// Takes a record back to its values as read (the caller removes inserted records).
void revertValues(ClientDataSet::Record& r);

} // namespace velta::db
