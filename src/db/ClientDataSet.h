#pragma once
#include "db/DbError.h"
#include "db/Field.h"
#include "db/Param.h"
#include "db/Provider.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velta::db {

class DataSource;
class ClientDataSet;
class FilterExpression;

enum class DataSetState { Inactive, Browse, Edit, Insert };

// What a cached change of a row is.
enum class UpdateStatus { Unmodified, Modified, Inserted, Deleted };
// The statement a refused change would have been.
enum class UpdateKind { Modify, Insert, Delete };
// What the update-error handler decides for a refused row (the numbering is the reconcile
// protocol's own: the update-error dialog stores these codes).
enum class ReconcileAction {
    Skip = 0,    // keep the change in the log and go on with the next row
    Abort = 1,   // stop applying; every change not applied stays in the log
    Merge = 2,   // write the user's changed fields over the row as the database now holds it
    Correct = 3, // apply again with the new values the handler set (Field::setNewValue)
    Cancel = 4,  // drop the change: the row goes back to its values as first read
    Refresh = 5, // drop the change and take the row as the database now holds it
};

// Search options for Locate and for filters.
enum class LocateOption { CaseInsensitive = 0x1, PartialKey = 0x2 };
Q_DECLARE_FLAGS(LocateOptions, LocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(LocateOptions)

// Identifies a record for GotoBookmark while it exists (0 = none).
using Bookmark = quint64;

// The error that refused one row while changes were applied: the database's message (or
// "changed by another user" when no row matched), and the statement as context.
class UpdateError : public DbError {
public:
    UpdateError(const QString& text, QString context = {}, QString nativeCode = {})
        : DbError(text, std::move(nativeCode)), context_(std::move(context))
    {
    }
    // A second line of detail (the statement that failed); empty when there is none.
    const QString& context() const noexcept { return context_; }

private:
    QString context_;
};

using DataSetEvent = std::function<void(ClientDataSet* DataSet)>;
using ReconcileErrorEvent = std::function<void(ClientDataSet* DataSet, const UpdateError& E,
                                               UpdateKind UpdateKind, ReconcileAction& Action)>;

// A dataset that holds its rows in memory and caches the user's changes in a change log
// until ApplyUpdates writes them through its provider (the screens' `Main_CDS`).
//
// Rows come from the provider's query when the dataset opens: all of them (PacketRecords
// -1, the default) or a packet at a time, the next packet being fetched when the cursor
// moves past the last fetched row, when Last is called or when GetNextPacket is asked.
//
// Navigation, filter and index work on the visible rows: those the filter accepts, in the
// index's order. RecNo is 1-based among them.
//
// Events run in the order a form designer expects (Before* handlers may throw to stop the
// operation): Insert: BeforeInsert, OnNewRecord, AfterInsert, AfterScroll; Post:
// BeforePost (then required-field check), AfterPost; Delete: BeforeDelete, AfterDelete,
// AfterScroll; Cancel: BeforeCancel, AfterCancel, AfterScroll (when an insert was dropped).
//
// Bound controls hear of changes through DataSource objects; the dataset's own Qt signals
// are what a DataSource relays.
//
// Where it is implemented: ClientDataSet.cpp (open, fetch, refresh, fields, values),
// ClientDataSetNavigation.cpp (filter, index, moving, Locate, Lookup),
// ClientDataSetEditing.cpp (editing and the change log) and ApplyUpdates.cpp (ApplyUpdates
// and the reconcile protocol, over the statements UpdateBuilder.h builds).
class ClientDataSet : public QObject {
    Q_OBJECT
public:
    explicit ClientDataSet(QObject* parent = nullptr);
    ~ClientDataSet() override;

    // --- source of rows ---------------------------------------------------------------
    Provider* provider() const { return provider_; }
    void setProvider(Provider* provider);
    // Rows per fetch; -1 fetches every row at open.
    int PacketRecords() const { return packetRecords_; }
    void setPacketRecords(int rows) { packetRecords_ = rows; }
    // The provider's query parameters (an empty set when there is no provider).
    ParamSet& Params();
    // The provider's query parameter of that name (case-insensitive); DbError when none.
    Param& ParamByName(const QString& name) { return Params().ParamByName(name); }

    // Master/detail through parameters: when the master's dataset opens or scrolls, this
    // dataset re-opens with the master's current values (if it is open, or
    // refreshOnMasterScroll is off and it is refreshed by hand). Each parameter that has
    // received no value takes the master's field named in MasterFields at the same position
    // ("PARAM=FIELD" items separated by ';'), or else the master's field of the same name.
    DataSource* MasterSource() const { return masterSource_; }
    void setMasterSource(DataSource* source);
    const QString& MasterFields() const { return masterFields_; }
    void setMasterFields(const QString& fields) { masterFields_ = fields; }
    bool refreshOnMasterScroll() const { return refreshOnMasterScroll_; }
    void setRefreshOnMasterScroll(bool on) { refreshOnMasterScroll_ = on; }

    // --- open and close ---------------------------------------------------------------
    void Open();
    void Close();
    bool Active() const { return state_ != DataSetState::Inactive; }
    void setActive(bool active) { active ? Open() : Close(); }
    // Re-runs the query keeping the position on the same key when it is still there.
    // Fails (DbError) while changes are pending, as the cached changes would be lost.
    void Refresh();
    // Reads the current row again from the database (by its key fields).
    void RefreshRecord();
    DataSetState State() const { return state_; }

    // --- fields -----------------------------------------------------------------------
    int FieldCount() const { return int(fields_.size()); }
    Field& FieldAt(int index) const { return *fields_[size_t(index)]; }
    // DbError "Campo NAME não encontrado." when absent. Names compare without case.
    Field& FieldByName(const QString& name) const;
    Field* FindField(const QString& name) const;
    QStringList FieldNames() const;
    // Declares a field before the dataset opens, so attributes can be set on it first; at
    // open it takes the column's type. A declared field the query lacks fails the open.
    Field& AddField(const QString& name, FieldType type = FieldType::Unknown);

    // --- navigation -------------------------------------------------------------------
    void First();
    void Last();
    void Next();
    void Prior();
    // Moves by `rows` (negative = back); returns how many rows it moved.
    int MoveBy(int rows);
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    bool IsEmpty() const { return RecordCount() == 0; }
    // Rows visible (fetched and accepted by the filter).
    int RecordCount() const;
    // 1-based position of the current row among the visible ones (0 when empty).
    int RecNo() const;
    void setRecNo(int recNo);
    Bookmark GetBookmark() const;
    bool BookmarkValid(Bookmark bookmark) const;
    void GotoBookmark(Bookmark bookmark);
    // Fetches the next packet of rows; returns how many arrived.
    int GetNextPacket();
    // Whether every row of the query has been fetched.
    bool allFetched() const { return !cursor_; }

    // Finds the first visible row whose fields (names separated by ';') hold the values
    // (one value, or a QVariantList for several fields) and makes it current. Numbers
    // compare by value whatever their type. Returns false (and stays) when none matches.
    bool Locate(const QString& keyFields, const QVariant& keyValues, LocateOptions options = {});
    // The value of a field in the first matching row, without moving (invalid if none).
    QVariant Lookup(const QString& keyFields, const QVariant& keyValues,
                    const QString& resultField);

    // --- editing ----------------------------------------------------------------------
    void Edit();
    // Inserts a new row before the current one (Append: after the last).
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    // Posts when editing or inserting (what a data-aware screen does before leaving a row).
    void CheckBrowseMode();
    bool Modified() const { return modified_; }

    // --- change log -------------------------------------------------------------------
    // Rows with a pending change (an edit that was never applied counts once per row).
    int ChangeCount() const;
    // The current row's pending change (the refused row's, in OnReconcileError). Inside this
    // class the name UpdateStatus means this function, so the type is written qualified.
    velta::db::UpdateStatus UpdateStatus() const;
    // Writes the change log through the provider, oldest change first. A row the database
    // refuses (an error, or no row matched: changed or deleted by another user) goes to
    // OnReconcileError, which may skip it (the default when there is no handler), abort,
    // merge, correct, cancel or refresh it; merge and correct apply the row again at once.
    // maxErrors -1 = no limit, 0 = stop at the first refused row, n = stop when more than n
    // rows stay refused. When the connection is not already in a transaction the dataset
    // runs the whole apply in one: it commits what was applied (also after an abort, which
    // only stops the applying), and rolls everything back when the limit is exceeded, so
    // every change then stays in the log. Inside a caller's transaction what was applied is
    // taken out of the log at once; the caller commits or rolls back. Returns how many rows
    // stayed refused. The statements are built by UpdateBuilder from the fields' update
    // flags and the provider's UpdateMode and table (ApplyUpdates.cpp).
    int ApplyUpdates(int maxErrors);
    // Drops every pending change: rows go back to what was read, inserted rows vanish,
    // deleted rows reappear.
    void CancelUpdates();
    // Drops the pending change of the current row.
    void RevertRecord();
    // Accepts every pending change as applied without writing anything.
    void MergeChangeLog();

    // --- filter and index ---------------------------------------------------------------
    // A simple expression over field names: comparisons (=, <>, <, <=, >, >=, LIKE with %
    // and _, IS [NOT] NULL) against quoted texts or numbers, joined by AND, OR, NOT and
    // parentheses; e.g. "NOME LIKE 'AB%' AND ID >= 10". Names may be written "in quotes".
    const QString& Filter() const { return filter_; }
    void setFilter(const QString& expression);
    bool Filtered() const { return filtered_; }
    void setFiltered(bool on);
    LocateOptions FilterOptions() const { return filterOptions_; }
    void setFilterOptions(LocateOptions options);
    // A predicate over the dataset positioned on the candidate row; applied, with the
    // expression, while Filtered is on.
    std::function<bool(ClientDataSet* DataSet)> OnFilterRecord;
    // Fields separated by ';', each optionally followed by ASC or DESC ("NOME;ID DESC").
    const QString& IndexFieldNames() const { return indexFieldNames_; }
    void setIndexFieldNames(const QString& names);

    // --- controls -----------------------------------------------------------------------
    // While disabled (nestable), data sources hear nothing; enabling again tells them the
    // whole dataset changed.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }

    // Random access for grids: value of a field in the visible row `row` (0-based) without
    // moving the cursor.
    QVariant valueAt(int row, int field) const;
    velta::db::UpdateStatus updateStatusAt(int row) const;

    // --- events -------------------------------------------------------------------------
    DataSetEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    DataSetEvent BeforeInsert, OnNewRecord, AfterInsert;
    DataSetEvent BeforeEdit, AfterEdit;
    DataSetEvent BeforePost, AfterPost;
    DataSetEvent BeforeCancel, AfterCancel;
    DataSetEvent BeforeDelete, AfterDelete;
    DataSetEvent BeforeScroll, AfterScroll;
    DataSetEvent AfterRefresh;
    ReconcileErrorEvent OnReconcileError;

signals:
    // Open, close, refresh, filter, index, rows added or removed: everything may differ.
    void dataSetChanged();
    // Rows fetched in a later packet, appended at the end of the visible rows (0-based).
    void rowsFetched(int first, int last);
    // The current row changed position.
    void scrolled();
    // A value of the current row changed (field == nullptr: the whole row).
    void recordChanged(velta::db::Field* field);
    void stateChanged(velta::db::DataSetState state);
    // Before posting: controls write their pending edits into the fields.
    void updateData();

public:
    // --- internals shared with Field ----------------------------------------------------
    struct Record;
    QVariant fieldValue(int field) const;
    void setFieldValue(int field, const QVariant& value);
    QVariant oldFieldValue(int field) const;
    QVariant newFieldValue(int field) const;
    void setNewFieldValue(int field, const QVariant& value);
    QVariant curFieldValue(int field) const;
    // Evaluation of a filter on a candidate record reads it through the fields.
    const Record* evalRecord() const;

private:
    struct Reconcile;
    struct Cursor;
    class Applier; // one ApplyUpdates call (ApplyUpdates.cpp)

    void requireActive() const;
    void requireBrowse(const char* what);
    Record* current() const;
    void fetchRows(int limit);
    std::unique_ptr<Record> readRecord();
    void drainCursor();
    void rebuildView(Bookmark keep);
    bool accepts(const Record& rec) const;
    void placeInView(Record* rec);
    void setState(DataSetState s);
    void scrollTo(int viewIndex, bool fireEvents);
    void onMasterChanged();
    void notifyDataSet();
    void notifyRecord(Field* field);
    void notifyScroll();
    // The row as the database now holds it, read by its key fields (the values as first
    // read, or the current ones with useNewKey); an empty row when it is not there, nothing
    // when the dataset cannot tell (no table, connection or locating field).
    std::optional<std::vector<QVariant>> readRowByKey(const Record& rec, bool useNewKey);
    void discardCursor();

    QPointer<Provider> provider_;
    ParamSet ownParams_;
    int packetRecords_ = -1;
    DataSource* masterSource_ = nullptr; // cleared when it is destroyed
    QList<QMetaObject::Connection> masterLinks_;
    QString masterFields_;
    bool refreshOnMasterScroll_ = true;

    DataSetState state_ = DataSetState::Inactive;
    std::vector<std::unique_ptr<Field>> fields_;
    std::vector<std::unique_ptr<Record>> records_; // every fetched or inserted row
    std::vector<Record*> view_;                    // visible rows in index order
    std::vector<Record*> deleted_;                 // deleted rows still in the log
    std::unique_ptr<Cursor> cursor_;               // pending rows of the query
    Bookmark nextBookmark_ = 1;
    int cur_ = -1; // index in view_
    bool eof_ = true;
    bool bof_ = true;
    bool modified_ = false;
    std::unique_ptr<Record> editBuffer_; // the row being edited or inserted
    int insertAt_ = -1;

    QString filter_;
    bool filtered_ = false;
    LocateOptions filterOptions_;
    std::unique_ptr<FilterExpression> filterExpr_;
    QString indexFieldNames_;
    std::vector<std::pair<int, bool>> index_; // field, descending

    int disableCount_ = 0;
    const Record* evalRecord_ = nullptr;
    Reconcile* reconcile_ = nullptr;
};

// A client dataset with its own SQL command on a connection (a query and a provider of
// its own), for datasets built in code such as the printing screen's query datasets.
class SimpleDataSet : public ClientDataSet {
    Q_OBJECT
public:
    explicit SimpleDataSet(Connection* connection = nullptr, QObject* parent = nullptr);

    Connection* connection() const { return query_->connection(); }
    void setConnection(Connection* connection) { query_->setConnection(connection); }
    const QString& CommandText() const { return query_->SQL(); }
    // Sets the statement; its parameters are parsed from it, one per ":NAME".
    void setCommandText(const QString& sql) { query_->setSQL(sql); }
    SqlQuery& query() { return *query_; }
    Provider& dataSetProvider() { return *ownProvider_; }

private:
    SqlQuery* query_;
    Provider* ownProvider_;
};

} // namespace velta::db
