// ClientDataSet: opening, fetching, closing and refreshing; fields and value access;
// notifications and grid access; SimpleDataSet. The rest of the class is in
// ClientDataSetNavigation.cpp, ClientDataSetEditing.cpp and ApplyUpdates.cpp (see
// ClientDataSet_p.h).
#include "db/ClientDataSet.h"
#include "db/ClientDataSet_p.h"

#include "db/DataSource.h"
#include "db/FilterExpression.h"
#include "db/Query.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace velta::db {

// ---------------------------------------------------------------------------------------
// Internal structures

struct ClientDataSet::Cursor {
    // The statement the rows are read from. discardCursor closes it and destroys the whole Cursor,
    // so `cursor_ == nullptr` is what allFetched reports.
    std::unique_ptr<Query> query;
    // The column count taken at Open; readRecord reads exactly this many values, one per entry of
    // fields_, in column order.
    int columns = 0;
    // Rows taken from the driver early because another statement was about to run on the
    // connection; fetching serves them first.
    std::vector<std::unique_ptr<Record>> drained;
    // The next drained row fetchRows will hand out. Drained rows are served before the driver is
    // asked again.
    size_t drainedPos = 0;
    // Once set, fetchRows never calls next() on the query again. Only the drained rows and the
    // stored error remain.
    bool exhausted = false;
    // An error met while draining, kept so that fetchRows throws it only after the drained rows
    // run out.
    std::optional<DbError> error;
    // Guarded pointer, so the listener is not removed from a connection that no longer exists.
    QPointer<Connection> connection;
    // The statement-listener id, or 0 when none is registered. It is registered only on PostgreSQL
    // while rows remain.
    int listener = 0;
};

namespace {

// Maps the driver's column metatype to a FieldType. 8- to 32-bit integers become Integer, 64-bit
// and long become LargeInt, and anything unlisted becomes Unknown, which readRecord leaves
// uncoerced.
FieldType fieldTypeOf(const QSqlField& f)
{
    switch (f.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::Char:
    case QMetaType::UChar: return FieldType::Integer;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong: return FieldType::LargeInt;
    case QMetaType::Double:
    case QMetaType::Float: return FieldType::Float;
    case QMetaType::Bool: return FieldType::Boolean;
    case QMetaType::QDate: return FieldType::Date;
    case QMetaType::QTime: return FieldType::Time;
    case QMetaType::QDateTime: return FieldType::DateTime;
    case QMetaType::QByteArray: return FieldType::Blob;
    case QMetaType::QString:
    case QMetaType::QChar: return FieldType::String;
    default: return FieldType::Unknown;
    }
}

} // namespace

// Two nulls are equal and a null never equals a non-null. Otherwise compareValues must report 0,
// and strings must also match exactly as text. Refresh uses this to find the old key again.
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return compareValues(a, b, Qt::CaseSensitive) == 0
        && (a.typeId() != QMetaType::QString || a.toString() == b.toString());
}

// ---------------------------------------------------------------------------------------
// Construction

ClientDataSet::ClientDataSet(QObject* parent)
    : QObject(parent)
{
}

ClientDataSet::~ClientDataSet()
{
    // No events from a half-destroyed dataset.
    BeforeClose = AfterClose = nullptr;
    // Removes the statement listener before the connection can call back into a dataset that is
    // going away.
    discardCursor();
}

void ClientDataSet::setProvider(Provider* provider)
{
    provider_ = provider;
}

// With a provider that has a query, its parameters are returned; without one, the dataset's own
// set is.
ParamSet& ClientDataSet::Params()
{
    if (provider_ && provider_->DataSet())
        return provider_->DataSet()->Params();
    return ownParams_;
}

void ClientDataSet::setMasterSource(DataSource* source)
{
    // Reassigning the same source keeps the existing connections instead of doubling them.
    if (masterSource_ == source)
        return;
    for (const auto& c : masterLinks_)
        disconnect(c);
    masterLinks_.clear();
    masterSource_ = source;
    if (!source)
        return;
    // Every connection is kept in masterLinks_ so that a later setMasterSource or the source's
    // destruction can cut them all.
    masterLinks_ << connect(source, &QObject::destroyed, this, [this] {
        for (const auto& c : masterLinks_)
            disconnect(c);
        masterLinks_.clear();
        masterSource_ = nullptr;
    });
    // The master's own scroll and reopen drive the detail, whether or not the master's
    // controls are disabled.
    if (ClientDataSet* master = source->DataSet()) {
        // Only the dataset the source holds at this moment is followed; one assigned to the source
        // later is not.
        masterLinks_ << connect(master, &ClientDataSet::scrolled, this, [this] { onMasterChanged(); });
        masterLinks_ << connect(master, &ClientDataSet::dataSetChanged, this, [this] { onMasterChanged(); });
    }
}

void ClientDataSet::onMasterChanged()
{
    // Nothing happens when the detail is closed, because Refresh requires an active dataset.
    if (!refreshOnMasterScroll_ || !Active())
        return;
    // A detail with unsaved changes keeps them: it is not re-read under the user's hands.
    if (state_ != DataSetState::Browse || ChangeCount() > 0)
        return;
    // Refresh is Close plus Open, and Open rebinds unvalued parameters from the master's current
    // row.
    try {
        Refresh();
    } catch (const std::exception&) {
        // The detail shows what it had; the next explicit open or refresh reports the error.
    }
}

// ---------------------------------------------------------------------------------------
// Open, close, refresh

void ClientDataSet::requireActive() const
{
    if (state_ == DataSetState::Inactive)
        throw DbError(tr("O conjunto de dados %1 está fechado.").arg(objectName()));
}

// The listener is removed before the query closes, then the Cursor is destroyed. After this,
// fetchRows returns at once.
void ClientDataSet::discardCursor()
{
    if (cursor_) {
        if (cursor_->listener && cursor_->connection)
            cursor_->connection->removeStatementListener(cursor_->listener);
        if (cursor_->query)
            cursor_->query->Close();
        cursor_.reset();
    }
}

// Pulls every remaining row into `drained` so the connection is free for another statement.
// Bookmarks are still handed out in row order, as in a normal fetch.
void ClientDataSet::drainCursor()
{
    Cursor& c = *cursor_;
    if (c.exhausted)
        return;
    c.exhausted = true;
    QSqlQuery& q = c.query->raw();
    while (q.next())
        c.drained.push_back(readRecord());
    const QSqlError err = q.lastError();
    // The database's own message is preferred; the driver's generic text is used only when it is
    // empty.
    if (err.isValid() && err.type() != QSqlError::NoError)
        c.error.emplace(err.databaseText().isEmpty() ? err.text() : err.databaseText(),
                        err.nativeErrorCode());
    // Releases the result set on the connection; the rows already read are kept in `drained`.
    q.finish();
    if (c.listener && c.connection)
        c.connection->removeStatementListener(c.listener);
    c.listener = 0;
}

namespace {
// The master field that feeds an unvalued parameter: MasterFields "PARAM=FIELD;..." or
// the field of the same name.
QString masterFieldFor(const QString& masterFields, const QString& param)
{
    // For MasterFields "CLI=ID_CLIENTE; X" and param "cli", "X" is skipped (no '='), "CLI" matches
    // without case and "ID_CLIENTE" is returned. When nothing matches, the parameter's own name
    // is.
    const QStringList items = masterFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& item : items) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (item.left(eq).trimmed().compare(param, Qt::CaseInsensitive) == 0)
            return item.mid(eq + 1).trimmed();
    }
    return param;
}
} // namespace

void ClientDataSet::Open()
{
    // Opening an open dataset does nothing; call Refresh to re-run it.
    if (state_ != DataSetState::Inactive)
        return;
    if (!provider_ || !provider_->DataSet())
        throw DbError(tr("O conjunto de dados %1 não tem provedor.").arg(objectName()));
    SqlQuery* sq = provider_->DataSet();
    if (!sq->connection())
        throw DbError(tr("O conjunto de dados %1 não tem conexão.").arg(objectName()));
    // BeforeOpen may throw, which stops the open before any query is built.
    if (BeforeOpen)
        BeforeOpen(this);

    // A fresh Query is built on each open from the provider query's SQL and connection.
    auto q = std::make_unique<Query>(*sq->connection(), sq->SQL());
    ClientDataSet* master = masterSource_ ? masterSource_->DataSet() : nullptr;
    for (const Param& p : sq->Params()) {
        // A parameter given a value, or any parameter when there is no master, is bound as it
        // stands.
        if (p.Bound() || !master) {
            q->bind(p.Name(), p.boundValue());
            continue;
        }
        // An unvalued parameter gets a typed copy. Its value comes from the master only while the
        // master is open; otherwise it is bound with no value set.
        Param linked(p.Name());
        linked.setDataType(p.DataType());
        if (master->Active()) {
            // FieldByName throws when the master has no such field, which fails this open.
            Field& f = master->FieldByName(masterFieldFor(masterFields_, p.Name()));
            linked.setValue(f.Value());
        }
        q->bind(p.Name(), linked.boundValue());
    }
    // A failure here leaves the fields, rows and state untouched.
    q->Open();

    // Fields: the query's columns, keeping the attributes of fields declared or known
    // from an earlier open.
    const QSqlRecord rec = q->record();
    std::vector<std::unique_ptr<Field>> next;
    next.reserve(size_t(rec.count()));
    for (int i = 0; i < rec.count(); ++i) {
        const QSqlField col = rec.field(i);
        std::unique_ptr<Field> f;
        // Fields found by name are moved out of fields_, so any non-null entry left afterwards is
        // a declared field the query lacks.
        for (auto& old : fields_) {
            if (old && old->FieldName().compare(col.name(), Qt::CaseInsensitive) == 0) {
                f = std::move(old);
                break;
            }
        }
        FieldType type = fieldTypeOf(col);
        // A declared date keeps its type where the backend reports the column as text only
        // (SQLite keeps dates as ISO text); its values are read into dates.
        if (f && type == FieldType::String
            && (f->type_ == FieldType::Date || f->type_ == FieldType::DateTime))
            type = f->type_;
        if (!f)
            f = std::make_unique<Field>(this, col.name(), type, i);
        // The index is reset to the column position, so Field::Index lines up with Record::values.
        f->type_ = type;
        f->index_ = i;
        // A string field's size comes from the column only when no size was declared.
        if (f->size_ == 0 && col.length() > 0 && type == FieldType::String)
            f->size_ = col.length();
        next.push_back(std::move(f));
    }
    // A declared field the query does not return fails the open, and the dataset stays Inactive.
    for (auto& old : fields_) {
        if (old)
            throw DbError(tr("Campo %1 não encontrado.").arg(old->FieldName()));
    }
    fields_ = std::move(next);

    // The old rows and change log are dropped here; pending changes do not survive an open.
    cursor_ = std::make_unique<Cursor>();
    cursor_->connection = sq->connection();
    cursor_->query = std::move(q);
    cursor_->columns = rec.count();
    records_.clear();
    view_.clear();
    deleted_.clear();
    editBuffer_.reset();
    modified_ = false;
    try {
        // PacketRecords -1 (or any negative) fetches everything; 0 is raised to 1. So
        // PacketRecords 0 fetches one row.
        fetchRows(packetRecords_ < 0 ? -1 : std::max(1, packetRecords_));
    } catch (...) {
        discardCursor();
        records_.clear();
        throw;
    }
    // The state is Browse before rebuildView runs.
    state_ = DataSetState::Browse;
    rebuildView(0);
    // The first visible row is current, or -1 when no row is visible.
    cur_ = view_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = view_.empty();
    emit stateChanged(state_);
    notifyDataSet();
    if (AfterOpen)
        AfterOpen(this);
    if (!view_.empty() && AfterScroll)
        AfterScroll(this);
}

// Reads the query's current row. A null value, or one whose metatype differs from the field's, is
// coerced; this is how a SQLite text column declared Date is read into a date.
std::unique_ptr<ClientDataSet::Record> ClientDataSet::readRecord()
{
    QSqlQuery& q = cursor_->query->raw();
    auto rec = std::make_unique<Record>();
    const int n = cursor_->columns;
    rec->values.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        QVariant v = q.value(i);
        const Field& f = *fields_[size_t(i)];
        if (f.type_ != FieldType::Unknown && (v.isNull() || v.metaType() != metaTypeOf(f.type_)))
            v = f.coerce(v);
        rec->values.push_back(std::move(v));
    }
    // nextBookmark_ is never reset, so bookmarks stay unique across reopens.
    rec->bookmark = nextBookmark_++;
    return rec;
}

// limit < 0 reads to the end. Each appended record counts toward the limit, whether it came from
// `drained` or from the driver.
void ClientDataSet::fetchRows(int limit)
{
    if (!cursor_)
        return;
    Cursor& c = *cursor_;
    QSqlQuery& q = c.query->raw();
    int n = 0;
    while (limit < 0 || n < limit) {
        if (c.drainedPos < c.drained.size()) {
            records_.push_back(std::move(c.drained[c.drainedPos++]));
            ++n;
            continue;
        }
        // When the result is exhausted, next() is not called on a query that drainCursor already
        // finished.
        if (c.exhausted || !q.next()) {
            // The error is moved out first because discardCursor destroys the Cursor that `c`
            // refers to.
            std::optional<DbError> error = std::move(c.error);
            if (!c.exhausted) {
                const QSqlError err = q.lastError();
                if (err.isValid() && err.type() != QSqlError::NoError)
                    error.emplace(err.databaseText().isEmpty() ? err.text() : err.databaseText(),
                                  err.nativeErrorCode());
            }
            discardCursor();
            if (error)
                throw *error;
            return;
        }
        records_.push_back(readRecord());
        ++n;
    }
    // Rows remain: on PostgreSQL the open result must be taken whole before the connection
    // runs anything else.
    if (!c.listener && !c.exhausted && c.connection
        && c.connection->backend() == Backend::PostgreSQL) {
        c.listener = c.connection->addStatementListener([this] {
            if (cursor_)
                drainCursor();
        });
    }
}

// Returns the number of rows fetched, including any the filter then hides; 0 means all rows were
// already fetched.
int ClientDataSet::GetNextPacket()
{
    requireActive();
    if (!cursor_)
        return 0;
    const size_t before = records_.size();
    fetchRows(packetRecords_ < 0 ? -1 : std::max(1, packetRecords_));
    const size_t after = records_.size();
    if (after == before)
        return 0;
    // Without an index, the new rows go to the end of the view in fetch order. With 10 visible
    // rows and 5 new accepted ones, this emits rowsFetched(10, 14).
    if (index_.empty()) {
        const int first = int(view_.size());
        for (size_t i = before; i < after; ++i)
            if (accepts(*records_[i]))
                view_.push_back(records_[i].get());
        if (int(view_.size()) > first)
            emit rowsFetched(first, int(view_.size()) - 1);
    } else {
        // With an index, the new rows may land anywhere, so the view is rebuilt keeping the
        // current row and a full change is announced.
        rebuildView(GetBookmark());
        notifyDataSet();
    }
    return int(after - before);
}

// A pending edit buffer and every cached change are dropped unposted. fields_ is kept, so field
// attributes survive the next Open.
void ClientDataSet::Close()
{
    if (state_ == DataSetState::Inactive)
        return;
    if (BeforeClose)
        BeforeClose(this);
    discardCursor();
    editBuffer_.reset();
    records_.clear();
    view_.clear();
    deleted_.clear();
    cur_ = -1;
    bof_ = eof_ = true;
    modified_ = false;
    state_ = DataSetState::Inactive;
    emit stateChanged(state_);
    notifyDataSet();
    if (AfterClose)
        AfterClose(this);
}

void ClientDataSet::Refresh()
{
    requireActive();
    // A pending edit is posted first, so it then counts in ChangeCount and stops the refresh.
    CheckBrowseMode();
    if (ChangeCount() > 0)
        throw DbError(tr("Há alterações pendentes em %1; grave-as ou cancele-as antes de "
                         "atualizar.")
                          .arg(objectName()));
    // Remember where we were: by key values when there are key fields, else by position.
    std::vector<std::pair<int, QVariant>> key;
    // Key values of the current row are taken only for fields flagged as key. Without such fields
    // the position is kept by RecNo alone.
    if (Record* r = current())
        for (const auto& f : fields_)
            if (f->inKey())
                key.emplace_back(f->Index(), r->values[size_t(f->Index())]);
    const int oldRecNo = RecNo();

    // The handlers are moved out so that the Close and Open below fire none of them. They are
    // restored on both paths.
    DataSetEvent afterOpen = std::move(AfterOpen), afterScroll = std::move(AfterScroll);
    DataSetEvent beforeOpen = std::move(BeforeOpen), beforeClose = std::move(BeforeClose),
                 afterClose = std::move(AfterClose);
    auto restore = [&] {
        AfterOpen = std::move(afterOpen);
        AfterScroll = std::move(afterScroll);
        BeforeOpen = std::move(beforeOpen);
        BeforeClose = std::move(beforeClose);
        AfterClose = std::move(afterClose);
    };
    // ControlsDisabled reports true during the reopen.
    ++disableCount_;
    try {
        Close();
        Open();
    } catch (...) {
        --disableCount_;
        restore();
        notifyDataSet();
        throw;
    }
    --disableCount_;
    restore();

    int target = -1;
    if (!key.empty()) {
        // Finds the first visible row whose key fields all match by sameValue. Only rows fetched
        // so far are searched.
        for (size_t i = 0; i < view_.size() && target < 0; ++i) {
            bool all = true;
            for (const auto& [idx, v] : key)
                all = all && sameValue(view_[i]->values[size_t(idx)], v);
            if (all)
                target = int(i);
        }
    }
    // Position fallback. With old RecNo 7 and packets of 3, packets are fetched until 9 rows are
    // visible and row index 6 is chosen. With fewer rows in total, the last row is chosen.
    if (target < 0 && oldRecNo > 0) {
        while (cursor_ && int(view_.size()) < oldRecNo)
            fetchRows(packetRecords_ < 0 ? -1 : std::max(1, packetRecords_)), rebuildView(0);
        target = std::min(oldRecNo, int(view_.size())) - 1;
    }
    // With no key match and no old position, the first row becomes current.
    cur_ = view_.empty() ? -1 : std::max(0, target);
    bof_ = cur_ <= 0;
    eof_ = view_.empty();
    emit stateChanged(state_);
    notifyDataSet();
    notifyScroll();
    if (AfterRefresh)
        AfterRefresh(this);
    if (!view_.empty() && AfterScroll)
        AfterScroll(this);
}

std::optional<std::vector<QVariant>> ClientDataSet::readRowByKey(const Record& rec, bool useNewKey)
{
    const QString table = provider_ ? provider_->tableName() : QString();
    if (table.isEmpty() || !provider_->DataSet() || !provider_->DataSet()->connection())
        return std::nullopt;
    // The row is located by its values as first read (orig) unless useNewKey is set or the row has
    // no orig.
    const std::vector<QVariant>& keySource = useNewKey || rec.orig.empty() ? rec.values : rec.orig;
    QStringList cols, where;
    std::vector<int> colFields;
    Bindings binds;
    // With key fields, only those locate the row. Otherwise the where-flagged non-blob fields do.
    bool haveKey = std::any_of(fields_.begin(), fields_.end(), [](const auto& f) { return f->inKey(); });
    for (const auto& f : fields_) {
        if (!f->inUpdate() && !f->inKey())
            continue;
        cols << f->FieldName();
        colFields.push_back(f->Index());
        const bool inLocate = haveKey ? f->inKey() : (f->inWhere() && !f->IsBlob());
        if (!inLocate)
            continue;
        const QVariant& v = keySource[size_t(f->Index())];
        // A null locating value becomes IS NULL, since `= NULL` matches no row.
        if (v.isNull()) {
            where << f->FieldName() + QStringLiteral(" IS NULL");
        } else {
            // Parameters are named K0, K1, … in the order their conditions appear.
            const QString marker = QStringLiteral("K%1").arg(binds.size());
            where << f->FieldName() + QStringLiteral(" = :") + marker;
            binds.append({marker, v});
        }
    }
    if (cols.isEmpty() || where.isEmpty())
        return std::nullopt;
    Query q(*provider_->DataSet()->connection(),
            QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                .arg(cols.join(QStringLiteral(", ")), table, where.join(QStringLiteral(" AND "))));
    for (const auto& [name, v] : binds)
        q.bind(name, v);
    q.Open();
    // An empty vector tells the caller the row is gone, as distinct from nullopt, which means it
    // cannot be located.
    if (!q.next())
        return std::vector<QVariant>(); // no such row: an empty vector
    std::vector<QVariant> row(fields_.size());
    // Fields that were not selected stay invalid, so callers can tell them apart and leave them
    // unchanged.
    for (size_t i = 0; i < fields_.size(); ++i)
        row[i] = QVariant(); // absent for fields the table does not hold
    for (size_t c = 0; c < colFields.size(); ++c)
        row[size_t(colFields[c])] = fields_[size_t(colFields[c])]->coerce(q.value(int(c)));
    return row;
}

// Does nothing when there is no current row, the row cannot be located, or it no longer exists.
void ClientDataSet::RefreshRecord()
{
    requireActive();
    CheckBrowseMode();
    Record* r = current();
    if (!r)
        return;
    auto row = readRowByKey(*r, false);
    if (!row || row->empty())
        return;
    for (size_t i = 0; i < row->size(); ++i)
        if ((*row)[i].isValid())
            r->values[i] = (*row)[i];
    // For a modified row, orig is updated too, so the pending change is applied against the values
    // just read.
    if (r->status == UpdateStatus::Modified) {
        for (size_t i = 0; i < row->size(); ++i)
            if ((*row)[i].isValid())
                r->orig[i] = (*row)[i];
    }
    notifyRecord(nullptr);
}

// ---------------------------------------------------------------------------------------
// Fields

Field* ClientDataSet::FindField(const QString& name) const
{
    // The first field whose name matches without regard to case wins.
    for (const auto& f : fields_)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

Field& ClientDataSet::FieldByName(const QString& name) const
{
    if (Field* f = FindField(name))
        return *f;
    throw DbError(tr("Campo %1 não encontrado.").arg(name));
}

QStringList ClientDataSet::FieldNames() const
{
    QStringList names;
    for (const auto& f : fields_)
        names << f->FieldName();
    return names;
}

Field& ClientDataSet::AddField(const QString& name, FieldType type)
{
    // An existing field is returned as it is, even when the requested type differs.
    if (Field* f = FindField(name))
        return *f;
    if (Active())
        throw DbError(tr("Não é possível declarar o campo %1 com o conjunto de dados aberto.").arg(name));
    // The index is the declaration position; Open reassigns it to the column position.
    fields_.push_back(std::make_unique<Field>(this, name, type, int(fields_.size())));
    return *fields_.back();
}

const ClientDataSet::Record* ClientDataSet::evalRecord() const
{
    return evalRecord_;
}

ClientDataSet::Record* ClientDataSet::current() const
{
    if (cur_ < 0 || cur_ >= int(view_.size()))
        return nullptr;
    return view_[size_t(cur_)];
}

QVariant ClientDataSet::fieldValue(int field) const
{
    requireActive();
    const size_t i = size_t(field);
    // Reads in priority order: the record under filter evaluation, the refused row during
    // reconcile, the edit buffer, then the current row. With none of these, the field type's null
    // is returned.
    if (evalRecord_)
        return evalRecord_->values[i];
    if (reconcile_)
        return reconcile_->rec->values[i];
    if (editBuffer_)
        return editBuffer_->values[i];
    if (Record* r = current())
        return r->values[i];
    return nullOf(*fields_[i]);
}

void ClientDataSet::setFieldValue(int field, const QVariant& value)
{
    requireActive();
    Field& f = *fields_[size_t(field)];
    if (!editBuffer_)
        throw DbError(tr("O conjunto de dados %1 não está em modo de edição ou inclusão.")
                          .arg(objectName()));
    if (f.ReadOnly())
        throw DbError(tr("O campo %1 não pode ser alterado.").arg(f.DisplayLabel()));
    // The value is coerced to the field's type before it is stored. The field is then reported as
    // changed.
    editBuffer_->values[size_t(field)] = f.coerce(value);
    modified_ = true;
    notifyRecord(&f);
}

QVariant ClientDataSet::oldFieldValue(int field) const
{
    requireActive();
    const Record* r = reconcile_ ? reconcile_->rec : current();
    if (!r)
        return {};
    // An inserted row has no old values.
    if (r->status == UpdateStatus::Inserted)
        return {};
    // An empty orig means the row was not modified, so its values are also its old values.
    if (r->orig.empty())
        return r->values[size_t(field)];
    return r->orig[size_t(field)];
}

QVariant ClientDataSet::newFieldValue(int field) const
{
    // During reconcile, this returns the values the handler may correct through setNewFieldValue.
    if (reconcile_)
        return reconcile_->newValues[size_t(field)];
    const Record* r = editBuffer_ ? editBuffer_.get() : current();
    if (!r)
        return {};
    return r->values[size_t(field)];
}

void ClientDataSet::setNewFieldValue(int field, const QVariant& value)
{
    if (!reconcile_)
        throw DbError(tr("O novo valor só pode ser corrigido durante o tratamento de um erro "
                         "de atualização."));
    reconcile_->newValues[size_t(field)] = fields_[size_t(field)]->coerce(value);
}

QVariant ClientDataSet::curFieldValue(int field) const
{
    if (!reconcile_)
        return {};
    // These are the values the database held for the refused row.
    return reconcile_->curValues[size_t(field)];
}

// ---------------------------------------------------------------------------------------
// Notifications and grid access

void ClientDataSet::notifyDataSet()
{
    emit dataSetChanged();
}

void ClientDataSet::notifyRecord(Field* field)
{
    emit recordChanged(field);
}

void ClientDataSet::notifyScroll()
{
    // recordChanged(nullptr) tells listeners that every field of the current row may differ.
    emit scrolled();
    emit recordChanged(nullptr);
}

void ClientDataSet::DisableControls()
{
    ++disableCount_;
}

void ClientDataSet::EnableControls()
{
    // Extra calls at zero are ignored, so the count never goes negative.
    if (disableCount_ == 0)
        return;
    // Only the outermost EnableControls announces the whole dataset, its position and its current
    // row.
    if (--disableCount_ == 0) {
        emit dataSetChanged();
        emit scrolled();
        emit recordChanged(nullptr);
    }
}

QVariant ClientDataSet::valueAt(int row, int field) const
{
    if (row < 0 || row >= int(view_.size()) || field < 0 || field >= int(fields_.size()))
        return {};
    // In Edit, the current row shows the unposted buffer. An inserted buffer is not in view_, so
    // it is not returned here.
    if (row == cur_ && state_ == DataSetState::Edit && editBuffer_)
        return editBuffer_->values[size_t(field)];
    return view_[size_t(row)]->values[size_t(field)];
}

UpdateStatus ClientDataSet::updateStatusAt(int row) const
{
    if (row < 0 || row >= int(view_.size()))
        return UpdateStatus::Unmodified;
    return view_[size_t(row)]->status;
}

// The query and provider are children of this dataset, and the provider is installed so Open reads
// this dataset's own command.
SimpleDataSet::SimpleDataSet(Connection* connection, QObject* parent)
    : ClientDataSet(parent)
    , query_(new SqlQuery(connection, this))
    , ownProvider_(new Provider(query_, this))
{
    setProvider(ownProvider_);
}

} // namespace velta::db
