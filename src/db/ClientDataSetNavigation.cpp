// ClientDataSet: the visible rows (filter and index), moving among them, bookmarks, Locate
// and Lookup. The rest of the class: see ClientDataSet_p.h.
#include "db/ClientDataSet.h"
#include "db/ClientDataSet_p.h"

#include "db/FilterExpression.h"

#include <algorithm>

namespace velta::db {

// ---------------------------------------------------------------------------------------
// View: filter and index

bool ClientDataSet::accepts(const Record& rec) const
{
    // Deleted rows are never visible, even with filtering off.
    if (rec.status == UpdateStatus::Deleted)
        return false;
    if (!filtered_)
        return true;
    // A row must pass both the filter expression and OnFilterRecord.
    if (filterExpr_
        && !filterExpr_->matches(rec.values, filterOptions_.testFlag(LocateOption::CaseInsensitive)))
        return false;
    if (OnFilterRecord) {
        // evalRecord_ points at the row being tested only for the handler's duration. The previous
        // value is restored even when the handler throws, so nested evaluations unwind correctly.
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
        // stable_sort keeps the order of records_ among rows with equal keys. Comparison ignores
        // case, and desc flips it. For example, with the values 5 and 9 in a DESC field, 9 sorts
        // first.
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
    // A nonzero keep is searched for, and if it is gone the cursor falls back to the first row.
    // With keep 0, cur_ is kept and clamped into range.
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
    // The row is removed first so it is never counted twice.
    if (it != view_.end())
        view_.erase(it);
    // A row the filter now rejects is left out of the view.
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
    // upper_bound needs view_ already sorted by index_. A row whose key equals others is placed
    // after them.
    view_.insert(std::upper_bound(view_.begin(), view_.end(), rec, less), rec);
}

void ClientDataSet::setFilter(const QString& expression)
{
    std::unique_ptr<FilterExpression> parsed;
    // Before fields exist, the text is only stored; setFiltered parses it later. The parse result
    // replaces the old filter only after parse returns, so a throw leaves the previous filter in
    // place.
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
    // The view is rebuilt only while filtering is on.
    if (Active() && filtered_) {
        CheckBrowseMode();
        rebuildView(GetBookmark());
        notifyDataSet();
        notifyScroll();
    }
}

void ClientDataSet::setFiltered(bool on)
{
    // This parses a filter that was stored before the fields were known.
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
    // The CaseInsensitive option changes how the expression matches, so the view is rebuilt.
    filterOptions_ = options;
    if (Active() && filtered_) {
        rebuildView(GetBookmark());
        notifyDataSet();
    }
}

void ClientDataSet::setIndexFieldNames(const QString& names)
{
    std::vector<std::pair<int, bool>> idx;
    // The format is "Name [ASC|DESC]" separated by semicolons. For example, "Cidade DESC;Nome"
    // gives [(Cidade, true), (Nome, false)]. A third word or an unknown order throws.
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
    // While any field is unresolved, no index is used. indexFieldNames_ still keeps the text.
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
    // This counts visible rows only; filtered-out and deleted rows are excluded.
    return state_ == DataSetState::Inactive ? 0 : int(view_.size());
}

int ClientDataSet::RecNo() const
{
    if (state_ == DataSetState::Inactive || view_.empty())
        return 0;
    // During an insert this is the pending row's position, 1-based.
    if (state_ == DataSetState::Insert)
        return insertAt_ + 1;
    return cur_ + 1;
}

void ClientDataSet::scrollTo(int viewIndex, bool fireEvents)
{
    if (fireEvents && BeforeScroll)
        BeforeScroll(this);
    // cur_ changes between BeforeScroll and AfterScroll.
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
    // Packets are fetched until cursor_ is cleared, so the true last row is loaded.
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
    // Another packet is fetched only when the cursor sits on the last loaded row.
    if (cur_ + 1 >= int(view_.size()) && cursor_)
        GetNextPacket();
    // At the end, only eof_ is set. The cursor does not move and no events fire.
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
    // More packets are fetched first, and then the target is clamped. For example, cur_ 3 with
    // rows 10 and 8 rows loaded gives target 7, moved 4 and eof_ true. cur_ 2 with rows -5 gives
    // moved -2 and bof_ true.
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
    // Numbers are 1-based, and values out of range are ignored silently.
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
    // Zero means there is no current row.
    return r ? r->bookmark : 0;
}

bool ClientDataSet::BookmarkValid(Bookmark bookmark) const
{
    // Zero is never valid, and only visible rows count. Filtered-out or deleted rows are not
    // valid.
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
    // The bookmark is not among the visible rows.
    throw DbError(tr("Registro não encontrado."));
}

namespace {
bool locateMatch(const QVariant& have, const QVariant& want, LocateOptions options)
{
    // A null value matches only a null value.
    if (want.isNull() || have.isNull())
        return want.isNull() && have.isNull();
    const Qt::CaseSensitivity cs =
        options.testFlag(LocateOption::CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // A partial key applies only when both values are strings. For example, "Sil" matches "Silva".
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

    // fields[k] is paired with values[k]. Every pair must match.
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
    // A single field takes keyValues as the value itself, and several fields take a list. For
    // example, "A;B" takes [1, 2].
    m.values = names.size() == 1 ? QVariantList{keyValues} : keyValues.toList();
    m.options = options;
    // This catches a count mismatch, for example two fields given three values.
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
    // The scan runs from the first visible row and fetches packets only when the loaded rows run
    // out. The first match wins.
    for (size_t i = 0;; ++i) {
        if (i >= view_.size()) {
            if (!cursor_)
                return false;
            GetNextPacket();
            // The fetched packet added no visible rows, so there is nothing left to scan.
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
    // Lookup matches exactly and with case, and it never moves the cursor. It searches only
    // visible rows.
    const KeyMatcher key = keyMatcher(*this, keyFields, keyValues, {}, QStringLiteral("Lookup"));
    const int result = FieldByName(resultField).Index();
    while (cursor_)
        GetNextPacket();
    for (const Record* r : view_)
        if (key.matches(r->values))
            return r->values[size_t(result)];
    // An invalid QVariant means no row matched.
    return {};
}

} // namespace velta::db
