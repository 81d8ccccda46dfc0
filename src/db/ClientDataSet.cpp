#include "db/ClientDataSet.h"

#include "db/DataSource.h"
#include "db/FilterExpression.h"
#include "db/Query.h"

#include <QHash>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace velta::db {

// ---------------------------------------------------------------------------------------
// Internal structures

struct ClientDataSet::Record {
    std::vector<QVariant> values; // as the user sees them
    std::vector<QVariant> orig;   // as first read (empty for a row inserted here)
    UpdateStatus status = UpdateStatus::Unmodified;
    Bookmark bookmark = 0;
    quint64 changeSeq = 0; // order of the first change, for applying oldest first
};

struct ClientDataSet::Cursor {
    std::unique_ptr<Query> query;
    int columns = 0;
    // Rows taken from the driver early because another statement was about to run on the
    // connection; fetching serves them first.
    std::vector<std::unique_ptr<Record>> drained;
    size_t drainedPos = 0;
    bool exhausted = false;
    std::optional<DbError> error;
    QPointer<Connection> connection;
    int listener = 0;
};

struct ClientDataSet::Reconcile {
    Record* rec = nullptr;
    UpdateKind kind = UpdateKind::Modify;
    std::vector<QVariant> newValues; // invalid = absent
    std::vector<QVariant> curValues; // invalid = absent
    std::optional<std::vector<QVariant>> dbRow;
};

namespace {

quint64 g_changeSeq = 0;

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

bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return compareValues(a, b, Qt::CaseSensitive) == 0
        && (a.typeId() != QMetaType::QString || a.toString() == b.toString());
}

QVariant nullOf(const Field& f)
{
    return f.coerce(QVariant());
}

struct Stop {};

} // namespace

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
    discardCursor();
}

void ClientDataSet::setProvider(Provider* provider)
{
    provider_ = provider;
}

ParamSet& ClientDataSet::Params()
{
    if (provider_ && provider_->DataSet())
        return provider_->DataSet()->Params();
    return ownParams_;
}

void ClientDataSet::setMasterSource(DataSource* source)
{
    if (masterSource_ == source)
        return;
    for (const auto& c : masterLinks_)
        disconnect(c);
    masterLinks_.clear();
    masterSource_ = source;
    if (!source)
        return;
    masterLinks_ << connect(source, &QObject::destroyed, this, [this] {
        for (const auto& c : masterLinks_)
            disconnect(c);
        masterLinks_.clear();
        masterSource_ = nullptr;
    });
    // The master's own scroll and reopen drive the detail, whether or not the master's
    // controls are disabled.
    if (ClientDataSet* master = source->DataSet()) {
        masterLinks_ << connect(master, &ClientDataSet::scrolled, this, [this] { onMasterChanged(); });
        masterLinks_ << connect(master, &ClientDataSet::dataSetChanged, this, [this] { onMasterChanged(); });
    }
}

void ClientDataSet::onMasterChanged()
{
    if (!refreshOnMasterScroll_ || !Active())
        return;
    // A detail with unsaved changes keeps them: it is not re-read under the user's hands.
    if (state_ != DataSetState::Browse || ChangeCount() > 0)
        return;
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
    if (err.isValid() && err.type() != QSqlError::NoError)
        c.error.emplace(err.databaseText().isEmpty() ? err.text() : err.databaseText(),
                        err.nativeErrorCode());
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
    if (state_ != DataSetState::Inactive)
        return;
    if (!provider_ || !provider_->DataSet())
        throw DbError(tr("O conjunto de dados %1 não tem provedor.").arg(objectName()));
    SqlQuery* sq = provider_->DataSet();
    if (!sq->connection())
        throw DbError(tr("O conjunto de dados %1 não tem conexão.").arg(objectName()));
    if (BeforeOpen)
        BeforeOpen(this);

    auto q = std::make_unique<Query>(*sq->connection(), sq->SQL());
    ClientDataSet* master = masterSource_ ? masterSource_->DataSet() : nullptr;
    for (const Param& p : sq->Params()) {
        if (p.Bound() || !master) {
            q->bind(p.Name(), p.boundValue());
            continue;
        }
        Param linked(p.Name());
        linked.setDataType(p.DataType());
        if (master->Active()) {
            Field& f = master->FieldByName(masterFieldFor(masterFields_, p.Name()));
            linked.setValue(f.Value());
        }
        q->bind(p.Name(), linked.boundValue());
    }
    q->Open();

    // Fields: the query's columns, keeping the attributes of fields declared or known
    // from an earlier open.
    const QSqlRecord rec = q->record();
    std::vector<std::unique_ptr<Field>> next;
    next.reserve(size_t(rec.count()));
    for (int i = 0; i < rec.count(); ++i) {
        const QSqlField col = rec.field(i);
        std::unique_ptr<Field> f;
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
        f->type_ = type;
        f->index_ = i;
        if (f->size_ == 0 && col.length() > 0 && type == FieldType::String)
            f->size_ = col.length();
        next.push_back(std::move(f));
    }
    for (auto& old : fields_) {
        if (old)
            throw DbError(tr("Campo %1 não encontrado.").arg(old->FieldName()));
    }
    fields_ = std::move(next);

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
        fetchRows(packetRecords_ < 0 ? -1 : std::max(1, packetRecords_));
    } catch (...) {
        discardCursor();
        records_.clear();
        throw;
    }
    state_ = DataSetState::Browse;
    rebuildView(0);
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
    rec->bookmark = nextBookmark_++;
    return rec;
}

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
        if (c.exhausted || !q.next()) {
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
    if (index_.empty()) {
        const int first = int(view_.size());
        for (size_t i = before; i < after; ++i)
            if (accepts(*records_[i]))
                view_.push_back(records_[i].get());
        if (int(view_.size()) > first)
            emit rowsFetched(first, int(view_.size()) - 1);
    } else {
        rebuildView(GetBookmark());
        notifyDataSet();
    }
    return int(after - before);
}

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
    CheckBrowseMode();
    if (ChangeCount() > 0)
        throw DbError(tr("Há alterações pendentes em %1; grave-as ou cancele-as antes de "
                         "atualizar.")
                          .arg(objectName()));
    // Remember where we were: by key values when there are key fields, else by position.
    std::vector<std::pair<int, QVariant>> key;
    if (Record* r = current())
        for (const auto& f : fields_)
            if (f->InKey())
                key.emplace_back(f->Index(), r->values[size_t(f->Index())]);
    const int oldRecNo = RecNo();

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
        for (size_t i = 0; i < view_.size() && target < 0; ++i) {
            bool all = true;
            for (const auto& [idx, v] : key)
                all = all && sameValue(view_[i]->values[size_t(idx)], v);
            if (all)
                target = int(i);
        }
    }
    if (target < 0 && oldRecNo > 0) {
        while (cursor_ && int(view_.size()) < oldRecNo)
            fetchRows(packetRecords_ < 0 ? -1 : std::max(1, packetRecords_)), rebuildView(0);
        target = std::min(oldRecNo, int(view_.size())) - 1;
    }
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
    const QString table = provider_ ? provider_->TableName() : QString();
    if (table.isEmpty() || !provider_->DataSet() || !provider_->DataSet()->connection())
        return std::nullopt;
    const std::vector<QVariant>& keySource = useNewKey || rec.orig.empty() ? rec.values : rec.orig;
    QStringList cols, where;
    std::vector<int> colFields;
    Bindings binds;
    bool haveKey = std::any_of(fields_.begin(), fields_.end(), [](const auto& f) { return f->InKey(); });
    for (const auto& f : fields_) {
        if (!f->InUpdate() && !f->InKey())
            continue;
        cols << f->FieldName();
        colFields.push_back(f->Index());
        const bool inLocate = haveKey ? f->InKey() : (f->InWhere() && !f->IsBlob());
        if (!inLocate)
            continue;
        const QVariant& v = keySource[size_t(f->Index())];
        if (v.isNull()) {
            where << f->FieldName() + QStringLiteral(" IS NULL");
        } else {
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
    if (!q.next())
        return std::vector<QVariant>(); // no such row: an empty vector
    std::vector<QVariant> row(fields_.size());
    for (size_t i = 0; i < fields_.size(); ++i)
        row[i] = QVariant(); // absent for fields the table does not hold
    for (size_t c = 0; c < colFields.size(); ++c)
        row[size_t(colFields[c])] = fields_[size_t(colFields[c])]->coerce(q.value(int(c)));
    return row;
}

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
    if (Field* f = FindField(name))
        return *f;
    if (Active())
        throw DbError(tr("Não é possível declarar o campo %1 com o conjunto de dados aberto.").arg(name));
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
    if (r->status == UpdateStatus::Inserted)
        return {};
    if (r->orig.empty())
        return r->values[size_t(field)];
    return r->orig[size_t(field)];
}

QVariant ClientDataSet::newFieldValue(int field) const
{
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
    return reconcile_->curValues[size_t(field)];
}

// ---------------------------------------------------------------------------------------
// View: filter and index

bool ClientDataSet::accepts(const Record& rec) const
{
    if (rec.status == UpdateStatus::Deleted)
        return false;
    if (!filtered_)
        return true;
    if (filterExpr_
        && !filterExpr_->matches(rec.values, filterOptions_.testFlag(LocateOption::CaseInsensitive)))
        return false;
    if (OnFilterRecord) {
        auto* self = const_cast<ClientDataSet*>(this);
        const Record* saved = self->evalRecord_;
        self->evalRecord_ = &rec;
        bool ok = false;
        try {
            ok = OnFilterRecord(self);
        } catch (...) {
            self->evalRecord_ = saved;
            throw;
        }
        self->evalRecord_ = saved;
        return ok;
    }
    return true;
}

void ClientDataSet::rebuildView(Bookmark keep)
{
    view_.clear();
    view_.reserve(records_.size());
    for (const auto& r : records_)
        if (accepts(*r))
            view_.push_back(r.get());
    if (!index_.empty()) {
        std::stable_sort(view_.begin(), view_.end(), [this](const Record* a, const Record* b) {
            for (const auto& [field, desc] : index_) {
                const int c = compareValues(a->values[size_t(field)], b->values[size_t(field)],
                                            Qt::CaseInsensitive);
                if (c != 0)
                    return desc ? c > 0 : c < 0;
            }
            return false;
        });
    }
    if (keep) {
        cur_ = -1;
        for (size_t i = 0; i < view_.size(); ++i)
            if (view_[i]->bookmark == keep) {
                cur_ = int(i);
                break;
            }
    }
    if (cur_ >= int(view_.size()))
        cur_ = int(view_.size()) - 1;
    if (cur_ < 0 && !view_.empty())
        cur_ = 0;
}

void ClientDataSet::placeInView(Record* rec)
{
    // Put one changed or new row where the filter and the index want it.
    auto it = std::find(view_.begin(), view_.end(), rec);
    if (it != view_.end())
        view_.erase(it);
    if (!accepts(*rec))
        return;
    if (index_.empty()) {
        if (!records_.empty() && records_.back().get() == rec) { // appended
            view_.push_back(rec);
            return;
        }
        // Natural order: the position among the records.
        size_t pos = 0;
        for (const auto& r : records_) {
            if (r.get() == rec)
                break;
            if (accepts(*r))
                ++pos;
        }
        view_.insert(view_.begin() + qsizetype(std::min(pos, view_.size())), rec);
        return;
    }
    auto less = [this](const Record* a, const Record* b) {
        for (const auto& [field, desc] : index_) {
            const int c = compareValues(a->values[size_t(field)], b->values[size_t(field)],
                                        Qt::CaseInsensitive);
            if (c != 0)
                return desc ? c > 0 : c < 0;
        }
        return false;
    };
    view_.insert(std::upper_bound(view_.begin(), view_.end(), rec, less), rec);
}

void ClientDataSet::setFilter(const QString& expression)
{
    std::unique_ptr<FilterExpression> parsed;
    if (!fields_.empty() || Active()) {
        parsed = FilterExpression::parse(
            expression,
            [this](const QString& n) {
                Field* f = FindField(n);
                return f ? f->Index() : -1;
            },
            [this](int i) { return fields_[size_t(i)]->DataType(); });
    }
    filter_ = expression;
    filterExpr_ = std::move(parsed);
    if (Active() && filtered_) {
        CheckBrowseMode();
        rebuildView(GetBookmark());
        notifyDataSet();
        notifyScroll();
    }
}

void ClientDataSet::setFiltered(bool on)
{
    if (on && !filterExpr_ && !filter_.trimmed().isEmpty())
        setFilter(filter_); // fields exist now
    if (filtered_ == on)
        return;
    filtered_ = on;
    if (Active()) {
        CheckBrowseMode();
        rebuildView(GetBookmark());
        eof_ = view_.empty();
        bof_ = true;
        notifyDataSet();
        notifyScroll();
    }
}

void ClientDataSet::setFilterOptions(LocateOptions options)
{
    filterOptions_ = options;
    if (Active() && filtered_) {
        rebuildView(GetBookmark());
        notifyDataSet();
    }
}

void ClientDataSet::setIndexFieldNames(const QString& names)
{
    std::vector<std::pair<int, bool>> idx;
    for (const QString& raw : names.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        QStringList parts = raw.simplified().split(QLatin1Char(' '));
        bool desc = false;
        if (parts.size() == 2) {
            if (parts[1].compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0)
                desc = true;
            else if (parts[1].compare(QLatin1String("ASC"), Qt::CaseInsensitive) != 0)
                throw DbError(tr("Ordem inválida no índice: %1").arg(raw));
        } else if (parts.size() != 1) {
            throw DbError(tr("Ordem inválida no índice: %1").arg(raw));
        }
        if (fields_.empty() && !Active()) {
            idx.emplace_back(-1, desc); // resolved at open
            continue;
        }
        idx.emplace_back(FieldByName(parts[0]).Index(), desc);
    }
    indexFieldNames_ = names;
    if (std::any_of(idx.begin(), idx.end(), [](const auto& p) { return p.first < 0; })) {
        index_.clear();
        return;
    }
    index_ = std::move(idx);
    if (Active()) {
        CheckBrowseMode();
        rebuildView(GetBookmark());
        notifyDataSet();
        notifyScroll();
    }
}

// ---------------------------------------------------------------------------------------
// Navigation

int ClientDataSet::RecordCount() const
{
    return state_ == DataSetState::Inactive ? 0 : int(view_.size());
}

int ClientDataSet::RecNo() const
{
    if (state_ == DataSetState::Inactive || view_.empty())
        return 0;
    if (state_ == DataSetState::Insert)
        return insertAt_ + 1;
    return cur_ + 1;
}

void ClientDataSet::scrollTo(int viewIndex, bool fireEvents)
{
    if (fireEvents && BeforeScroll)
        BeforeScroll(this);
    cur_ = viewIndex;
    notifyScroll();
    if (fireEvents && AfterScroll)
        AfterScroll(this);
}

void ClientDataSet::First()
{
    requireActive();
    CheckBrowseMode();
    bof_ = true;
    eof_ = view_.empty();
    if (!view_.empty())
        scrollTo(0, true);
}

void ClientDataSet::Last()
{
    requireActive();
    CheckBrowseMode();
    while (cursor_)
        GetNextPacket();
    eof_ = true;
    bof_ = view_.empty();
    if (!view_.empty())
        scrollTo(int(view_.size()) - 1, true);
}

void ClientDataSet::Next()
{
    requireActive();
    CheckBrowseMode();
    if (cur_ + 1 >= int(view_.size()) && cursor_)
        GetNextPacket();
    if (cur_ + 1 >= int(view_.size())) {
        eof_ = true;
        return;
    }
    bof_ = false;
    eof_ = false;
    scrollTo(cur_ + 1, true);
}

void ClientDataSet::Prior()
{
    requireActive();
    CheckBrowseMode();
    if (cur_ <= 0) {
        bof_ = true;
        return;
    }
    bof_ = false;
    eof_ = false;
    scrollTo(cur_ - 1, true);
}

int ClientDataSet::MoveBy(int rows)
{
    requireActive();
    CheckBrowseMode();
    int target = cur_ + rows;
    while (target >= int(view_.size()) && cursor_)
        GetNextPacket();
    target = std::clamp(target, 0, std::max(0, int(view_.size()) - 1));
    const int moved = target - cur_;
    bof_ = rows < 0 && moved != rows;
    eof_ = rows > 0 && moved != rows;
    if (moved != 0)
        scrollTo(target, true);
    return moved;
}

void ClientDataSet::setRecNo(int recNo)
{
    requireActive();
    CheckBrowseMode();
    while (recNo > int(view_.size()) && cursor_)
        GetNextPacket();
    if (recNo < 1 || recNo > int(view_.size()))
        return;
    bof_ = recNo == 1;
    eof_ = false;
    if (recNo - 1 != cur_)
        scrollTo(recNo - 1, true);
}

Bookmark ClientDataSet::GetBookmark() const
{
    const Record* r = current();
    return r ? r->bookmark : 0;
}

bool ClientDataSet::BookmarkValid(Bookmark bookmark) const
{
    return bookmark
        && std::any_of(view_.begin(), view_.end(),
                       [bookmark](const Record* r) { return r->bookmark == bookmark; });
}

void ClientDataSet::GotoBookmark(Bookmark bookmark)
{
    requireActive();
    CheckBrowseMode();
    for (size_t i = 0; i < view_.size(); ++i) {
        if (view_[i]->bookmark == bookmark) {
            bof_ = eof_ = false;
            scrollTo(int(i), true);
            return;
        }
    }
    throw DbError(tr("Registro não encontrado."));
}

namespace {
bool locateMatch(const QVariant& have, const QVariant& want, LocateOptions options)
{
    if (want.isNull() || have.isNull())
        return want.isNull() && have.isNull();
    const Qt::CaseSensitivity cs =
        options.testFlag(LocateOption::CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (options.testFlag(LocateOption::PartialKey) && want.typeId() == QMetaType::QString
        && have.typeId() == QMetaType::QString)
        return have.toString().startsWith(want.toString(), cs);
    return compareValues(have, want, cs) == 0;
}

// The key of a Locate or Lookup: field positions and the values wanted in them ("A;B" takes a
// list of values, a single field a single value).
struct KeyMatcher {
    std::vector<int> fields;
    QVariantList values;
    LocateOptions options;

    bool matches(const std::vector<QVariant>& row) const
    {
        for (size_t k = 0; k < fields.size(); ++k)
            if (!locateMatch(row[size_t(fields[k])], values[qsizetype(k)], options))
                return false;
        return true;
    }
};

KeyMatcher keyMatcher(ClientDataSet& ds, const QString& keyFields, const QVariant& keyValues,
                      LocateOptions options, const QString& operation)
{
    const QStringList names = keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    KeyMatcher m;
    m.values = names.size() == 1 ? QVariantList{keyValues} : keyValues.toList();
    m.options = options;
    if (m.values.size() != names.size())
        throw DbError(QObject::tr("Número de valores diferente do número de campos em %1.")
                          .arg(operation));
    for (const QString& n : names)
        m.fields.push_back(ds.FieldByName(n.trimmed()).Index());
    return m;
}
} // namespace

bool ClientDataSet::Locate(const QString& keyFields, const QVariant& keyValues, LocateOptions options)
{
    requireActive();
    CheckBrowseMode();
    const KeyMatcher key = keyMatcher(*this, keyFields, keyValues, options, QStringLiteral("Locate"));
    for (size_t i = 0;; ++i) {
        if (i >= view_.size()) {
            if (!cursor_)
                return false;
            GetNextPacket();
            if (i >= view_.size())
                return false;
        }
        if (key.matches(view_[i]->values)) {
            bof_ = eof_ = false;
            scrollTo(int(i), true);
            return true;
        }
    }
}

QVariant ClientDataSet::Lookup(const QString& keyFields, const QVariant& keyValues,
                               const QString& resultField)
{
    requireActive();
    const KeyMatcher key = keyMatcher(*this, keyFields, keyValues, {}, QStringLiteral("Lookup"));
    const int result = FieldByName(resultField).Index();
    while (cursor_)
        GetNextPacket();
    for (const Record* r : view_)
        if (key.matches(r->values))
            return r->values[size_t(result)];
    return {};
}

// ---------------------------------------------------------------------------------------
// Editing

void ClientDataSet::setState(DataSetState s)
{
    if (state_ == s)
        return;
    state_ = s;
    emit stateChanged(s);
}

void ClientDataSet::CheckBrowseMode()
{
    requireActive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        Post();
}

void ClientDataSet::Edit()
{
    requireActive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        return;
    Record* r = current();
    if (!r) {
        Insert();
        return;
    }
    if (BeforeEdit)
        BeforeEdit(this);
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
    auto rec = std::make_unique<Record>();
    rec->values.reserve(fields_.size());
    for (const auto& f : fields_)
        rec->values.push_back(nullOf(*f));
    rec->status = UpdateStatus::Inserted;
    editBuffer_ = std::move(rec);
    insertAt_ = cur_ < 0 ? 0 : cur_;
    modified_ = false;
    setState(DataSetState::Insert);
    notifyRecord(nullptr);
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
    insertAt_ = int(view_.size());
}

void ClientDataSet::Post()
{
    requireActive();
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        throw DbError(tr("O conjunto de dados %1 não está em modo de edição ou inclusão.")
                          .arg(objectName()));
    emit updateData();
    if (BeforePost)
        BeforePost(this);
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
        if (insertAt_ < int(view_.size())) {
            Record* before = view_[size_t(insertAt_)];
            pos = std::find_if(records_.begin(), records_.end(),
                               [before](const auto& r) { return r.get() == before; });
        }
        target = records_.insert(pos, std::move(buf))->get();
    } else {
        target = current();
        bool changed = false;
        for (size_t i = 0; i < fields_.size(); ++i)
            changed = changed || !sameValue(target->values[i], buf->values[i]);
        if (changed) {
            if (target->status == UpdateStatus::Unmodified) {
                target->orig = target->values;
                target->status = UpdateStatus::Modified;
                target->changeSeq = ++g_changeSeq;
            }
            target->values = std::move(buf->values);
        }
    }
    placeInView(target);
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
    const bool wasInsert = state_ == DataSetState::Insert;
    editBuffer_.reset();
    modified_ = false;
    setState(DataSetState::Browse);
    notifyRecord(nullptr);
    if (AfterCancel)
        AfterCancel(this);
    if (wasInsert && AfterScroll)
        AfterScroll(this);
}

void ClientDataSet::Delete()
{
    requireActive();
    if (state_ == DataSetState::Insert) {
        Cancel();
        return;
    }
    if (state_ == DataSetState::Edit)
        Cancel();
    Record* r = current();
    if (!r)
        throw DbError(tr("Não há registro para excluir em %1.").arg(objectName()));
    if (BeforeDelete)
        BeforeDelete(this);
    view_.erase(view_.begin() + cur_);
    if (r->status == UpdateStatus::Inserted) {
        records_.erase(std::find_if(records_.begin(), records_.end(),
                                    [r](const auto& p) { return p.get() == r; }));
    } else {
        if (r->status == UpdateStatus::Unmodified)
            r->orig = r->values;
        if (r->changeSeq == 0 || r->status == UpdateStatus::Unmodified)
            r->changeSeq = ++g_changeSeq;
        r->status = UpdateStatus::Deleted;
        r->values = r->orig;
    }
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
    for (const auto& r : records_)
        if (r->status != UpdateStatus::Unmodified)
            ++n;
    return n;
}

UpdateStatus ClientDataSet::updateStatus() const
{
    if (state_ == DataSetState::Insert)
        return UpdateStatus::Inserted;
    const Record* r = reconcile_ ? reconcile_->rec : current();
    return r ? r->status : UpdateStatus::Unmodified;
}

namespace {
// Takes a record back to its values as read (the caller removes inserted records).
void revertValues(ClientDataSet::Record& r);
} // namespace

void ClientDataSet::CancelUpdates()
{
    requireActive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        Cancel();
    const Bookmark keep = GetBookmark();
    records_.erase(std::remove_if(records_.begin(), records_.end(),
                                  [](const auto& r) { return r->status == UpdateStatus::Inserted; }),
                   records_.end());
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
    CheckBrowseMode();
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

namespace {
void revertValues(ClientDataSet::Record& r)
{
    if (r.status == UpdateStatus::Modified || r.status == UpdateStatus::Deleted)
        r.values = r.orig;
    r.orig.clear();
    r.status = UpdateStatus::Unmodified;
    r.changeSeq = 0;
}
} // namespace

// ---------------------------------------------------------------------------------------
// Applying the change log

namespace {

// The prepared statements of one apply, by text, so that rows of the same shape reuse one.
class StatementCache {
public:
    explicit StatementCache(Connection& conn) : conn_(conn) {}

    // Runs `positional` with `values`; traces `named`. Returns the rows affected; throws
    // DbError when the database refuses the statement.
    int run(const QString& named, const QString& positional, const QVariantList& values)
    {
        auto it = cache_.find(positional);
        if (it == cache_.end()) {
            QSqlQuery q(conn_.database());
            q.setForwardOnly(true);
            if (!q.prepare(positional))
                throw error(q);
            it = cache_.insert(positional, q);
        }
        QSqlQuery& q = it.value();
        conn_.trace(named);
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values[i]);
        if (!q.exec())
            throw error(q);
        const int n = q.numRowsAffected();
        q.finish();
        return n;
    }

    void exec(const QString& sql)
    {
        QSqlQuery q(conn_.database());
        conn_.trace(sql);
        if (!q.exec(sql))
            throw error(q);
    }

private:
    DbError error(const QSqlQuery& q) const
    {
        const QSqlError err = q.lastError();
        const QString text = err.databaseText().isEmpty() ? err.text() : err.databaseText();
        return DbError(conn_.redact(text.trimmed()), err.nativeErrorCode());
    }

    Connection& conn_;
    QHash<QString, QSqlQuery> cache_;
};

struct Refused {
    UpdateError error;
};

} // namespace

void ClientDataSet::finishApply(const std::vector<Record*>& applied,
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
    const Bookmark keep = GetBookmark();
    if (!gone.empty()) {
        records_.erase(std::remove_if(records_.begin(), records_.end(),
                                      [&](const auto& r) {
                                          return std::find(gone.begin(), gone.end(), r.get())
                                              != gone.end();
                                      }),
                       records_.end());
    }
    rebuildView(keep);
    eof_ = view_.empty();
    notifyDataSet();
    notifyScroll();
}

bool ClientDataSet::holdsKeyElsewhere(const Record& rec) const
{
    std::vector<int> key;
    for (const auto& f : fields_)
        if (f->InKey())
            key.push_back(f->Index());
    if (key.empty())
        return false;
    return std::any_of(records_.begin(), records_.end(), [&](const auto& other) {
        if (other.get() == &rec || other->status == UpdateStatus::Deleted)
            return false;
        return std::all_of(key.begin(), key.end(), [&](int i) {
            return sameValue(other->values[size_t(i)], rec.values[size_t(i)]);
        });
    });
}

void ClientDataSet::fillCurrentValues(Record* rec, UpdateKind kind)
{
    Reconcile& rc = *reconcile_;
    rc.curValues.assign(fields_.size(), QVariant());
    try {
        rc.dbRow = readRowByKey(*rec, kind == UpdateKind::Insert);
    } catch (const std::exception&) {
        rc.dbRow.reset();
    }
    if (!rc.dbRow || rc.dbRow->empty())
        return;
    const std::vector<QVariant>& base = kind == UpdateKind::Insert || rec->orig.empty() ? rec->values : rec->orig;
    for (size_t i = 0; i < fields_.size(); ++i) {
        const QVariant& db = (*rc.dbRow)[i];
        if (db.isValid() && !sameValue(db, base[i]))
            rc.curValues[i] = db;
    }
}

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
    const QString table = provider_->TableName();
    if (table.isEmpty())
        throw DbError(tr("Não foi possível determinar a tabela a atualizar em %1.").arg(objectName()));
    std::stable_sort(log.begin(), log.end(),
                     [](const Record* a, const Record* b) { return a->changeSeq < b->changeSeq; });

    Connection& conn = *provider_->DataSet()->connection();
    const UpdateMode mode = provider_->updateMode();
    const bool ownTx = !conn.InTransaction();
    // On PostgreSQL a failed statement spoils the transaction: rows then run under a
    // savepoint each. The first apply tries without them and starts over with them only
    // when a row fails, so the common case costs no extra round trips.
    const bool postgres = conn.backend() == Backend::PostgreSQL;
    bool savepoints = postgres && !ownTx;

    enum class End { Done, Aborted, Exceeded };
    for (;;) { // at most twice: the second pass runs with savepoints
        StatementCache stmts(conn);
        QHash<QString, QString> namedTexts;
        // Every insertion writes the same fields: its statement is built once.
        std::vector<int> insertFields;
        QStringList insertNames;
        QString insertText;
        {
            QStringList marks;
            for (const auto& f : fields_) {
                if (!f->InUpdate())
                    continue;
                insertFields.push_back(f->Index());
                insertNames << f->FieldName();
                marks << QStringLiteral("?");
            }
            insertText = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                             .arg(table, insertNames.join(QStringLiteral(", ")),
                                  marks.join(QStringLiteral(", ")));
        }
        if (ownTx)
            conn.StartTransaction();
        std::vector<Record*> applied;
        std::vector<Record*> resolved; // cancelled or refreshed here (already final)
        int errors = 0;
        End end = End::Done;
        bool restart = false;
        try {
            for (Record* rec : log) {
                if (end != End::Done)
                    break;
                for (int attempt = 0;; ++attempt) {
                    const UpdateKind kind = rec->status == UpdateStatus::Inserted ? UpdateKind::Insert
                        : rec->status == UpdateStatus::Deleted                   ? UpdateKind::Delete
                                                                                 : UpdateKind::Modify;
                    // Build the statement from the flagged fields.
                    QStringList names, setList, whereList;
                    QString positional, named;
                    QVariantList values;
                    const std::vector<QVariant>& old = rec->orig.empty() ? rec->values : rec->orig;
                    auto addWhere = [&] {
                        const bool anyKey = std::any_of(fields_.begin(), fields_.end(),
                                                        [](const auto& f) { return f->InKey(); });
                        for (const auto& f : fields_) {
                            const size_t i = size_t(f->Index());
                            bool use = false;
                            switch (mode) {
                            case UpdateMode::WhereKeyOnly: use = f->InKey(); break;
                            case UpdateMode::WhereAll: use = f->InWhere(); break;
                            case UpdateMode::WhereChanged:
                                use = f->InKey()
                                    || (!anyKey && f->InWhere())
                                    || (f->InWhere() && !sameValue(rec->values[i], old[i]));
                                break;
                            }
                            if (!use || f->IsBlob())
                                continue;
                            if (old[i].isNull()) {
                                whereList << f->FieldName() + QStringLiteral(" IS NULL");
                            } else {
                                whereList << f->FieldName() + QStringLiteral(" = ?");
                                names << QStringLiteral("OLD_") + f->FieldName();
                                values << old[i];
                            }
                        }
                        if (whereList.isEmpty())
                            throw DbError(tr("Nenhum campo localiza o registro ao atualizar %1.")
                                              .arg(table));
                    };
                    if (kind == UpdateKind::Insert) {
                        if (insertFields.empty())
                            throw DbError(tr("Nenhum campo a gravar em %1.").arg(table));
                        positional = insertText;
                        names = insertNames;
                        for (int i : insertFields)
                            values << rec->values[size_t(i)];
                    } else if (kind == UpdateKind::Modify) {
                        for (const auto& f : fields_) {
                            const size_t i = size_t(f->Index());
                            if (!f->InUpdate() || sameValue(rec->values[i], old[i]))
                                continue;
                            setList << f->FieldName() + QStringLiteral(" = ?");
                            names << f->FieldName();
                            values << rec->values[i];
                        }
                        if (setList.isEmpty()) {
                            applied.push_back(rec); // nothing flagged changed
                            break;
                        }
                        addWhere();
                        positional = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                         .arg(table, setList.join(QStringLiteral(", ")),
                                              whereList.join(QStringLiteral(" AND ")));
                    } else {
                        addWhere();
                        positional = QStringLiteral("DELETE FROM %1 WHERE %2")
                                         .arg(table, whereList.join(QStringLiteral(" AND ")));
                    }
                    // The traced form names each marker; rows of one shape share it.
                    QString& cachedNamed = namedTexts[positional];
                    if (cachedNamed.isEmpty()) {
                        cachedNamed = positional;
                        qsizetype from = 0;
                        for (const QString& n : names) {
                            from = cachedNamed.indexOf(QLatin1Char('?'), from);
                            cachedNamed.replace(from, 1, QLatin1Char(':') + n);
                            from += n.size() + 1;
                        }
                    }
                    named = cachedNamed;

                    // Run it.
                    std::optional<UpdateError> refused;
                    if (savepoints)
                        stmts.exec(QStringLiteral("SAVEPOINT velta_apply"));
                    try {
                        const int n = stmts.run(named, positional, values);
                        if (n == 0 && kind != UpdateKind::Insert)
                            refused.emplace(tr("O registro foi alterado ou excluído por outro "
                                               "usuário."),
                                            named);
                    } catch (const DbError& e) {
                        refused.emplace(e.text(), named, e.nativeCode());
                    }
                    if (!refused) {
                        if (savepoints)
                            stmts.exec(QStringLiteral("RELEASE SAVEPOINT velta_apply"));
                        applied.push_back(rec);
                        break;
                    }
                    if (postgres && !savepoints) {
                        restart = true; // start again, with savepoints
                        throw Stop{};
                    }
                    if (savepoints)
                        stmts.exec(QStringLiteral("ROLLBACK TO SAVEPOINT velta_apply"));

                    // Ask what to do.
                    Reconcile rc;
                    rc.rec = rec;
                    rc.kind = kind;
                    rc.newValues.assign(fields_.size(), QVariant());
                    for (size_t i = 0; i < fields_.size(); ++i) {
                        if (kind == UpdateKind::Insert)
                            rc.newValues[i] = rec->values[i].isNull() ? QVariant() : rec->values[i];
                        else if (kind == UpdateKind::Modify && !sameValue(rec->values[i], old[i]))
                            rc.newValues[i] = rec->values[i];
                    }
                    reconcile_ = &rc;
                    ReconcileAction action = ReconcileAction::Skip;
                    try {
                        fillCurrentValues(rec, kind);
                        if (OnReconcileError)
                            OnReconcileError(this, *refused, kind, action);
                    } catch (...) {
                        reconcile_ = nullptr;
                        throw;
                    }
                    reconcile_ = nullptr;
                    if (attempt >= 8 && (action == ReconcileAction::Merge
                                         || action == ReconcileAction::Correct))
                        action = ReconcileAction::Skip; // the same row refused again and again

                    bool retry = false;
                    switch (action) {
                    case ReconcileAction::Skip: ++errors; break;
                    case ReconcileAction::Abort:
                        ++errors;
                        end = End::Aborted;
                        break;
                    case ReconcileAction::Cancel:
                        ++errors;
                        resolved.push_back(rec);
                        if (rec->status == UpdateStatus::Inserted)
                            rec->status = UpdateStatus::Deleted, rec->orig.clear(); // dropped below
                        else
                            revertValues(*rec);
                        break;
                    case ReconcileAction::Refresh:
                        ++errors;
                        resolved.push_back(rec);
                        if (kind == UpdateKind::Insert && holdsKeyElsewhere(*rec)) {
                            rec->status = UpdateStatus::Deleted; // the row is already here
                            rec->orig.clear();
                        } else if (rc.dbRow && !rc.dbRow->empty()) {
                            for (size_t i = 0; i < fields_.size(); ++i)
                                if ((*rc.dbRow)[i].isValid())
                                    rec->values[i] = (*rc.dbRow)[i];
                                else if (!rec->orig.empty())
                                    rec->values[i] = rec->orig[i];
                            rec->orig.clear();
                            rec->status = UpdateStatus::Unmodified;
                            rec->changeSeq = 0;
                        } else {
                            rec->status = UpdateStatus::Deleted; // gone from the database
                            rec->orig.clear();
                        }
                        break;
                    case ReconcileAction::Correct:
                        for (size_t i = 0; i < fields_.size(); ++i)
                            if (rc.newValues[i].isValid())
                                rec->values[i] = rc.newValues[i];
                        retry = true;
                        break;
                    case ReconcileAction::Merge:
                        if (!rc.dbRow || rc.dbRow->empty()) {
                            if (kind == UpdateKind::Delete) {
                                applied.push_back(rec); // already gone: nothing to delete
                                break;
                            }
                            ++errors; // nothing to merge with: the change stays
                            break;
                        }
                        {
                            std::vector<QVariant> base = rec->orig.empty() ? rec->values : rec->orig;
                            for (size_t i = 0; i < fields_.size(); ++i) {
                                const QVariant& db = (*rc.dbRow)[i];
                                if (!db.isValid())
                                    continue;
                                const bool userChanged = kind == UpdateKind::Insert
                                    ? !rec->values[i].isNull()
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
                        }
                        retry = true;
                        break;
                    }
                    if (!retry)
                        break;
                }
                if (end == End::Done && maxErrors >= 0 && errors > maxErrors)
                    end = End::Exceeded;
            }
        } catch (const Stop&) {
            // restart below
        } catch (...) {
            if (ownTx && conn.InTransaction()) {
                try {
                    conn.Rollback();
                } catch (...) {
                }
            }
            finishApply({}, resolved);
            throw;
        }
        if (restart) {
            conn.Rollback();
            savepoints = true;
            continue;
        }
        if (end == End::Exceeded && ownTx) {
            conn.Rollback();
            finishApply({}, resolved);
            return errors;
        }
        if (ownTx) {
            try {
                conn.Commit();
            } catch (...) {
                try {
                    conn.Rollback();
                } catch (...) {
                }
                finishApply({}, resolved);
                throw;
            }
        }
        finishApply(applied, resolved);
        return errors;
    }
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
    emit scrolled();
    emit recordChanged(nullptr);
}

void ClientDataSet::DisableControls()
{
    ++disableCount_;
}

void ClientDataSet::EnableControls()
{
    if (disableCount_ == 0)
        return;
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

SimpleDataSet::SimpleDataSet(Connection* connection, QObject* parent)
    : ClientDataSet(parent)
    , query_(new SqlQuery(connection, this))
    , ownProvider_(new Provider(query_, this))
{
    setProvider(ownProvider_);
}

} // namespace velta::db
