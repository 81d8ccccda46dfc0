/*
 * Implements the pipelines a report reads. A row-numbered base walks either every row or, once
 * linked to a master, only the row numbers whose detail key matches the master's current value. On
 * that base sit an in-memory pipeline, CSV parsing into memory, and a CSV pipeline that reads rows
 * where they lie. The file pipeline checks the whole file once, keeps only each row's start offset
 * in a compact delta-coded table, and parses a row again from disk when it is asked for. Both CSV
 * paths share the header and row checks (csvHeader, csvRow), so they reject the same input with
 * the same messages. For a linked detail, first() must be called after the master has moved,
 * because first() reads the master's current key at that moment.
 */
#include "report/Pipeline.h"

#include <cmath>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <functional>
#include <limits>

namespace velta::report {

// ---------------------------------------------------------------------------------------------
// Pipeline

int Pipeline::fieldIndex(const QString& name) const
{
    // A linear, case-insensitive scan over the names. When two names differ only in case, the
    // first one matches; RowPipeline overrides this with a hash lookup.
    const QStringList names = fieldNames();
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The name is resolved again on every call, so a caller reading many records can look the position
// up once and call value(int) instead.
QVariant Pipeline::value(const QString& name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw ReportError(QStringLiteral("the pipeline %1 has no field %2").arg(userName(), name));
    return value(i);
}

// This default refuses to link and throws; RowPipeline overrides it with a key filter.
void Pipeline::linkToMaster(Pipeline*, const QString&, const QString&)
{
    throw ReportError(QStringLiteral("the pipeline %1 follows its master by itself and takes no "
                                     "link").arg(userName()));
}

// ---------------------------------------------------------------------------------------------
// MemoryPipeline

QString valueKey(const QVariant& v)
{
    // Null of any type maps to the empty key, and so does an empty string, so the two match each
    // other as master/detail keys and fall into the same group.
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: {
        // Equal numbers give equal keys whatever their type (1 and 1.0 link); whole numbers,
        // the usual keys, skip the slow shortest-digits conversion.
        const double d = v.toDouble();
        // Whole values below 2^53 in size, where a double still holds every integer exactly, print
        // as integers, so 1, 1.0 and 1LL all give "1". Other values print with 17 significant
        // digits, which keeps distinct doubles distinct; 0.1 gives "0.10000000000000001".
        if (d == std::trunc(d) && std::abs(d) < 9007199254740992.0)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    default:
        // Strings, dates and other types use their text form, so the string "1" and the number 1
        // also give the same key.
        return v.toString();
    }
}

RowPipeline::RowPipeline(QString userName, QStringList fields) : userName_(std::move(userName))
{
    // Builds the upper-case name index that fieldIndex relies on.
    setFields(std::move(fields));
}

void RowPipeline::setFields(QStringList fields)
{
    fields_ = std::move(fields);
    // The index is rebuilt whole, because CsvFilePipeline sets its real names later than the
    // constructor and no stale position may remain.
    index_.clear();
    // QHash::insert replaces an existing key, so among names that differ only in case the last
    // position wins.
    for (int i = 0; i < fields_.size(); ++i)
        index_.insert(fields_[i].toUpper(), i);
}

int RowPipeline::fieldIndex(const QString& name) const
{
    // A hash lookup takes the place of the base class's linear scan; unknown names give -1, as the
    // base contract says.
    return index_.value(name.toUpper(), -1);
}

void RowPipeline::linkToMaster(Pipeline* master, const QString& masterField,
                                  const QString& detailField)
{
    // Every check comes before any member is assigned, so a refused link leaves the previous link
    // in place.
    if (!master || master == this)
        throw ReportError(QStringLiteral("the pipeline %1 cannot be its own master").arg(userName_));
    const int d = fieldIndex(detailField);
    if (d < 0)
        throw ReportError(QStringLiteral("the pipeline %1 has no field %2").arg(userName_, detailField));
    const int m = master->fieldIndex(masterField);
    if (m < 0)
        throw ReportError(
            QStringLiteral("the pipeline %1 has no field %2").arg(master->userName(), masterField));
    master_ = master;
    masterField_ = m;
    detailField_ = d;
    // The key index depends on the detail field, so it is dropped here and rebuilt by the next
    // first().
    byKey_.clear();
}

void RowPipeline::first()
{
    // first() opens the pipeline on demand and moves back to the first position of whichever row
    // set applies.
    open_ = true;
    ++firstCalls_;
    pos_ = 0;
    current_ = nullptr;
    // When unlinked, current_ stays null and the pipeline walks rows 0 to rowTotal()-1.
    if (!master_)
        return;
    // The index is built once per link, or again after rowsChanged, by scanning every row's detail
    // value. Rows are visited in increasing order, so each key's list keeps file order.
    if (byKey_.isEmpty())
        for (std::size_t r = 0, n = rowTotal(); r < n; ++r)
            byKey_[valueKey(rowValue(r, detailField_))].push_back(r);
    // A master past its last record selects no rows, so the detail reads as eof at once.
    if (master_->eof())
        current_ = &empty_;
    else {
        // A master key with no detail rows selects the shared empty list; for example, a master
        // value of 7 with no detail row keyed "7" gives no rows.
        const auto it = byKey_.constFind(valueKey(master_->value(masterField_)));
        current_ = it == byKey_.cend() ? &empty_ : &*it;
    }
}

void RowPipeline::next()
{
    // next() stops at eof, so pos_ never moves past the end.
    if (!eof())
        ++pos_;
}

bool RowPipeline::eof() const
{
    // A pipeline that has not been opened reads as empty.
    if (!open_)
        return true;
    // The bound is the length of the matched list when linked, and the full row count otherwise.
    return pos_ >= (current_ ? current_->size() : rowTotal());
}

QVariant RowPipeline::value(int field) const
{
    // Past eof, or for a field out of range, the result is a null QVariant, as the Pipeline
    // contract requires.
    if (eof() || field < 0 || field >= fields_.size())
        return {};
    // When linked, pos_ indexes the matched list and each entry is the real row number; with
    // matched rows {2, 5}, pos_ 1 reads row 5.
    const std::size_t row = current_ ? (*current_)[pos_] : pos_;
    return rowValue(row, field);
}

MemoryPipeline::MemoryPipeline(QString userName, QStringList fields)
    : RowPipeline(std::move(userName), std::move(fields))
{
}

void MemoryPipeline::addRow(std::vector<QVariant> row)
{
    // Short rows are padded with nulls and long rows are cut to the field count, so rowValue can
    // index any field.
    row.resize(std::size_t(fields_.size()));
    rows_.push_back(std::move(row));
    // Drops the key index so that the next first() of a linked pipeline sees the new row.
    rowsChanged();
}

// ---------------------------------------------------------------------------------------------
// CSV

namespace {

enum class CsvType { Text, Int, Number, Date, DateTime, Base64 };

// The field names and types of a header line ("NAME:type" cells).
void csvHeader(const QStringList& cells, QStringList& names, std::vector<CsvType>& types,
               const std::function<void(const QString&)>& fail)
{
    // Duplicates are detected without regard to case, matching how fieldIndex finds names.
    QSet<QString> seen;
    for (const QString& h : cells) {
        // The split is at the last colon, so a name may hold colons only when a type follows:
        // "A:B:int" names the field A:B with type int.
        const qsizetype colon = h.lastIndexOf(u':');
        const QString name = (colon < 0 ? h : h.left(colon)).trimmed();
        // Type names are matched without regard to case, with the spaces around them dropped.
        const QString t = colon < 0 ? QString() : h.mid(colon + 1).trimmed().toLower();
        CsvType type = CsvType::Text;
        if (t == QLatin1String("int"))
            type = CsvType::Int;
        else if (t == QLatin1String("number"))
            type = CsvType::Number;
        else if (t == QLatin1String("date"))
            type = CsvType::Date;
        else if (t == QLatin1String("datetime"))
            type = CsvType::DateTime;
        else if (t == QLatin1String("base64"))
            type = CsvType::Base64;
        else if (!t.isEmpty() && t != QLatin1String("text"))
            fail(QStringLiteral("unknown type '%1' of the field %2").arg(t, name));
        if (name.isEmpty())
            fail(QStringLiteral("a field without a name"));
        if (seen.contains(name.toUpper()))
            fail(QStringLiteral("the field %1 is named twice").arg(name));
        seen.insert(name.toUpper());
        names << name;
        types.push_back(type);
    }
}

// A non-empty cell as a value of its type; ok false when it is not one.
QVariant csvValue(CsvType type, const QString& s, bool& ok)
{
    ok = true;
    switch (type) {
    // Text cells are kept exactly as given, including leading and trailing spaces.
    case CsvType::Text: return s;
    // toLongLong rejects fractions and out-of-range values by setting ok to false; "1.5" is not a
    // valid int.
    case CsvType::Int: return s.toLongLong(&ok);
    case CsvType::Number: return s.toDouble(&ok);
    case CsvType::Date: {
        const QDate d = QDate::fromString(s, Qt::ISODate);
        ok = d.isValid();
        return d;
    }
    case CsvType::DateTime: {
        const QDateTime d = QDateTime::fromString(s, Qt::ISODate);
        ok = d.isValid();
        return d;
    }
    case CsvType::Base64: {
        // Decoding is strict: any character outside Base64 makes the cell invalid instead of being
        // skipped.
        const auto dec = QByteArray::fromBase64Encoding(s.toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
        ok = bool(dec);
        return ok ? QVariant(*dec) : QVariant();
    }
    }
    return {};
}

// A data record's values, checked against the header; `fail` is told the first fault.
void csvRow(const QStringList& names, const std::vector<CsvType>& types, const QStringList& cells,
            const std::function<void(const QString&)>& fail, std::vector<QVariant>& row)
{
    // A record with too few or too many cells is rejected, not padded.
    if (cells.size() != names.size())
        fail(QStringLiteral("%1 values where the header names %2 fields")
                 .arg(cells.size()).arg(names.size()));
    row.assign(std::size_t(names.size()), QVariant());
    for (int c = 0; c < cells.size(); ++c) {
        const QString& s = cells[c];
        // An empty cell stays null whatever its type, so an empty int cell is null rather than 0;
        // a quoted empty cell "" is also null.
        if (s.isEmpty())
            continue;
        bool ok = true;
        row[std::size_t(c)] = csvValue(types[std::size_t(c)], s, ok);
        if (!ok)
            fail(QStringLiteral("'%1' is not a valid value of the field %2").arg(s.left(40), names[c]));
    }
}

} // namespace

std::unique_ptr<MemoryPipeline> parseCsvPipeline(const QByteArray& utf8, const QString& userName,
                                                 const QString& sourceName)
{
    // Errors name the source when one is given, and the pipeline otherwise.
    const QString src = sourceName.isEmpty() ? userName : sourceName;
    // The whole input is decoded first, so the scanner compares QChars directly against comma,
    // quote, CR and LF.
    const QString text = QString::fromUtf8(utf8);
    int line = 1;
    auto fail = [&](int at, const QString& msg) -> void {
        throw ReportError(QStringLiteral("%1, line %2: %3").arg(src).arg(at).arg(msg));
    };
    // Records as lists of cells, each with the line it starts on.
    std::vector<std::pair<int, QStringList>> records;
    QStringList cur;
    QString cell;
    int recordLine = 1;
    // inQuotes marks the inside of a quoted value. quoted marks that the current cell was quoted,
    // so only a comma or a line end may follow its closing quote. any marks that the record has
    // seen a comma or quote, so a line holding only "" or a comma counts as a record rather than a
    // blank line.
    bool inQuotes = false, quoted = false, any = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        // Inside quotes, a doubled quote is one literal quote and line breaks belong to the cell;
        // line still counts those breaks so that later errors point at the right line.
        if (inQuotes) {
            if (c == u'"') {
                if (i + 1 < n && text[i + 1] == u'"') {
                    cell += u'"';
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                if (c == u'\n')
                    ++line;
                cell += c;
            }
            continue;
        }
        if (c == u'"') {
            // A quote is accepted only at the start of a cell and only once; after unquoted text,
            // or after a quoted value has closed, it is an error.
            if (!cell.isEmpty() || quoted)
                fail(line, QStringLiteral("a quote inside an unquoted value"));
            inQuotes = quoted = any = true;
        } else if (c == u',') {
            cur << cell;
            cell.clear();
            quoted = false;
            any = true;
        } else if (c == u'\n' || c == u'\r') {
            // CRLF counts as a single line end, and a lone CR also ends a line.
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            // A line with no text, comma or quote is blank and adds no record.
            if (any || !cell.isEmpty()) {
                cur << cell;
                records.emplace_back(recordLine, cur);
            }
            cur.clear();
            cell.clear();
            quoted = any = false;
            // The next record starts on the next line; line has already moved past any breaks
            // inside quoted values.
            recordLine = ++line;
        } else {
            if (quoted)
                fail(line, QStringLiteral("text after a closing quote"));
            cell += c;
            any = true;
        }
    }
    // An unclosed quote is reported at the line where its record began, which may be far above the
    // end of the input.
    if (inQuotes)
        fail(recordLine, QStringLiteral("a quoted value is not closed"));
    // The last record needs no final line break.
    if (any || !cell.isEmpty()) {
        cur << cell;
        records.emplace_back(recordLine, cur);
    }
    if (records.empty())
        fail(1, QStringLiteral("no header line with the field names"));

    QStringList names;
    std::vector<CsvType> types;
    csvHeader(records[0].second, names, types, [&](const QString& msg) { fail(1, msg); });
    auto p = std::make_unique<MemoryPipeline>(userName, names);
    // Each data record is converted and checked before it is added; the first bad cell stops the
    // parse, naming the line where its record starts.
    for (std::size_t r = 1; r < records.size(); ++r) {
        const auto& [at, cells] = records[r];
        std::vector<QVariant> row;
        csvRow(names, types, cells, [&](const QString& msg) { fail(at, msg); }, row);
        p->addRow(std::move(row));
    }
    return p;
}

std::unique_ptr<MemoryPipeline> readCsvPipeline(const QString& path, const QString& userName)
{
    // A pipe or a device would block the run or never end.
    if (QFileInfo(path).exists() && !QFileInfo(path).isFile())
        throw ReportError(QStringLiteral("cannot read %1: not a regular file").arg(path));
    // The check above lets a missing path through, so that open() reports it with the system's
    // error text.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
    // Errors name the file without its folder.
    return parseCsvPipeline(f.readAll(), userName, QFileInfo(path).fileName());
}

// ---------------------------------------------------------------------------------------------
// CSV read where it lies

// Records read from a file in large blocks, byte by byte: the CSV delimiters are ASCII, so
// UTF-8 text needs no decoding until a cell is complete.
struct CsvFilePipeline::Reader {
    QFile file;
    QString source;  // the file name errors carry
    // The block loaded last; at is the read position within it.
    QByteArray block;
    qsizetype at = 0;
    qint64 blockStart = 0;  // file offset of block[0]
    // The line of the next byte, counting line breaks inside quoted values.
    int line = 1;
    QStringList names;
    std::vector<CsvType> types;

    qint64 offset() const { return blockStart + at; }

    // A target inside the loaded block, or just at its end, only moves at, so reading rows in
    // order keeps using the same block. Any other target repositions the file and drops the block,
    // which the next get() fills again.
    void seek(qint64 to, int atLine)
    {
        if (to >= blockStart && to <= blockStart + block.size()) {
            at = qsizetype(to - blockStart);
        } else {
            file.seek(to);
            blockStart = to;
            block.clear();
            at = 0;
        }
        // The caller sets line; rowValue passes 0 because any error there is replaced with a
        // message of its own.
        line = atLine;
    }

    int get()
    {
        // At the end of a block the next one is read, and blockStart advances by the consumed size
        // so that offset() stays the file position.
        if (at >= block.size()) {
            blockStart += block.size();
            // Reads 1 MiB (1 << 20 bytes) at a time.
            block = file.read(1 << 20);
            at = 0;
            if (block.isEmpty())
                return -1;
        }
        // Bytes are returned as 0 to 255, so no byte can be mistaken for the end marker -1.
        return quint8(block[at++]);
    }

    int peek()
    {
        // get() then a step back; if get() loaded a new block, the byte sits at index 0 of that
        // block, so the step back is still valid.
        const int c = get();
        if (c >= 0)
            --at;
        return c;
    }

    [[noreturn]] void fail(int atLine, const QString& msg) const
    {
        throw ReportError(QStringLiteral("%1, line %2: %3").arg(source).arg(atLine).arg(msg));
    }

    // The next record's cells; false at the end of the file. Blank lines are skipped.
    bool record(QStringList& cells, qint64& start, int& startLine)
    {
        cells.clear();
        QByteArray cell;
        bool inQuotes = false, quoted = false, any = false;
        // Records where this record begins; the constructor stores start in RowOffsets so that the
        // record can be read again later.
        start = offset();
        startLine = line;
        for (;;) {
            const int c = get();
            if (c < 0) {
                if (inQuotes)
                    fail(startLine, QStringLiteral("a quoted value is not closed"));
                if (any || !cell.isEmpty()) {
                    // Cells are gathered as bytes and decoded only when complete. This works
                    // because comma, quote, CR and LF are single ASCII bytes that never occur
                    // inside a multi-byte UTF-8 sequence.
                    cells << QString::fromUtf8(cell);
                    return true;
                }
                return false;
            }
            if (inQuotes) {
                if (c == '"') {
                    // A doubled quote inside quotes is one literal quote; any other byte is left
                    // by peek() for the next get().
                    if (peek() == '"') {
                        get();
                        cell += '"';
                    } else {
                        inQuotes = false;
                    }
                } else {
                    if (c == '\n')
                        ++line;
                    cell += char(c);
                }
                continue;
            }
            if (c == '"') {
                if (!cell.isEmpty() || quoted)
                    fail(line, QStringLiteral("a quote inside an unquoted value"));
                inQuotes = quoted = any = true;
            } else if (c == ',') {
                cells << QString::fromUtf8(cell);
                cell.clear();
                quoted = false;
                any = true;
            } else if (c == '\n' || c == '\r') {
                // CRLF counts as a single line end.
                if (c == '\r' && peek() == '\n')
                    get();
                // line advances before the return, so after a record it already names the next
                // line.
                ++line;
                if (any || !cell.isEmpty()) {
                    cells << QString::fromUtf8(cell);
                    return true;
                }
                start = offset();  // a blank line: the record starts after it
                startLine = line;
            } else {
                if (quoted)
                    fail(line, QStringLiteral("text after a closing quote"));
                cell += char(c);
                any = true;
            }
        }
    }

    // A data record's values, checked against the header.
    void values(const QStringList& cells, int atLine, std::vector<QVariant>& row) const
    {
        // Uses the same row check as parseCsvPipeline, so both readers reject the same input with
        // the same messages.
        csvRow(names, types, cells, [&](const QString& msg) { fail(atLine, msg); }, row);
    }
};

void RowOffsets::push(qint64 start)
{
    // Every 64th row (0, 64, 128, …) stores its absolute start and the position in steps_ where
    // the following distances begin; such a row adds no distance of its own.
    if (count_ % kEvery == 0) {
        marks_.push_back({start, steps_.size()});
    } else {
        // Every other row stores its distance from the previous start as a little-endian base-128
        // number: seven bits per byte, with the high bit meaning that more bytes follow. A
        // distance of 300 becomes the bytes 0xAC 0x02.
        auto step = quint64(start - last_);
        while (step >= 0x80) {
            steps_.push_back(std::uint8_t(step | 0x80));
            step >>= 7;
        }
        steps_.push_back(std::uint8_t(step));
    }
    last_ = start;
    ++count_;
}

qint64 RowOffsets::at(std::size_t row) const
{
    // A row at or past the count throws std::out_of_range.
    if (row >= count_)
        throw std::out_of_range("RowOffsets::at");
    // Starts from the row's mark and adds the row % 64 distances stored after it; row 130 starts
    // at mark 2 (row 128) and adds two distances.
    const Mark& m = marks_[row / kEvery];
    qint64 start = m.start;
    const std::uint8_t* p = steps_.data() + m.byte;
    for (std::size_t k = row % kEvery; k > 0; --k) {
        quint64 step = 0;
        // Decodes one distance, low seven bits first, until a byte without the high bit.
        for (int shift = 0;; shift += 7) {
            const std::uint8_t b = *p++;
            step |= quint64(b & 0x7F) << shift;
            if (!(b & 0x80))
                break;
        }
        start += qint64(step);
    }
    return start;
}

void RowOffsets::shrink()
{
    // Releases the vectors' spare capacity once every row is pushed; the constructor calls it
    // after the last row.
    marks_.shrink_to_fit();
    steps_.shrink_to_fit();
}

CsvFilePipeline::CsvFilePipeline(const QString& path, const QString& userName)
    : RowPipeline(userName, {}), reader_(std::make_unique<Reader>())
{
    // A pipe or a device would block the run or never end.
    if (QFileInfo(path).exists() && !QFileInfo(path).isFile())
        throw ReportError(QStringLiteral("cannot read %1: not a regular file").arg(path));
    Reader& r = *reader_;
    r.source = QFileInfo(path).fileName();
    r.file.setFileName(path);
    if (!r.file.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("cannot read %1: %2").arg(path, r.file.errorString()));
    QStringList cells;
    qint64 start = 0;
    int line = 1;
    // The first record, after any blank lines, is the header.
    if (!r.record(cells, start, line))
        r.fail(1, QStringLiteral("no header line with the field names"));
    // Header faults are reported at the line where the header record began, which lies after any
    // leading blank lines.
    csvHeader(cells, r.names, r.types, [&](const QString& msg) { r.fail(line, msg); });
    // The field names are known only now, so the index the base constructor built with no fields
    // is rebuilt.
    setFields(r.names);
    std::vector<QVariant> row;
    while (r.record(cells, start, line)) {
        // Values are converted only to check them; row is reused for each record and then dropped,
        // so memory holds little more than the offsets.
        r.values(cells, line, row);
        // start already lies past any blank lines before the record, so seeking to it reads
        // exactly this record.
        offsets_.push(start);
    }
    offsets_.shrink();
}

CsvFilePipeline::~CsvFilePipeline() = default;

QVariant CsvFilePipeline::rowValue(std::size_t row, int field) const
{
    // A one-row cache: reading several fields of the same row parses that row once, and moving to
    // another row reads it again from its offset.
    if (row != cachedRow_) {
        Reader& r = *reader_;
        // Checked whole when made: a fault now means the file changed under the report.
        r.seek(offsets_.at(row), 0);
        QStringList cells;
        qint64 start = 0;
        // Line numbers do not matter here, because any fault is replaced by the message below.
        int line = 0;
        try {
            // A missing record, or a value that no longer passes the check, means the file differs
            // from what the constructor checked; both cases become one error naming the file.
            if (!r.record(cells, start, line))
                throw ReportError(QString());
            r.values(cells, line, cached_);
        } catch (const ReportError&) {
            throw ReportError(QStringLiteral("%1: the file changed while the report read it")
                                  .arg(r.source));
        }
        // cachedRow_ changes only after a successful parse, so a failed read never marks a
        // half-filled row as cached.
        cachedRow_ = row;
    }
    // field is not range-checked here; RowPipeline::value checks it before calling.
    return cached_[std::size_t(field)];
}

// ---------------------------------------------------------------------------------------------
// PipelineSet

void PipelineSet::add(Pipeline* pipeline)
{
    // Names must be unique without regard to case, because find matches that way; a duplicate
    // throws and leaves the set unchanged.
    if (find(pipeline->userName()))
        throw ReportError(QStringLiteral("two pipelines named %1").arg(pipeline->userName()));
    list_.push_back(pipeline);
}

// The name is checked before ownership is taken; on a duplicate the unique_ptr still owns the
// pipeline and frees it while the exception unwinds.
Pipeline* PipelineSet::add(std::unique_ptr<Pipeline> pipeline)
{
    Pipeline* p = pipeline.get();
    add(p);
    owned_.push_back(std::move(pipeline));
    return p;
}

Pipeline* PipelineSet::find(const QString& userName) const
{
    // A linear scan in the order the pipelines were added.
    for (Pipeline* p : list_)
        if (p->userName().compare(userName, Qt::CaseInsensitive) == 0)
            return p;
    return nullptr;
}

Pipeline& PipelineSet::get(const QString& userName) const
{
    if (Pipeline* p = find(userName))
        return *p;
    throw ReportError(QStringLiteral("the report uses the pipeline %1, which does not exist")
                          .arg(userName));
}

void loadCsvFolder(PipelineSet& set, const QString& folder)
{
    // The folder must exist; an existing folder with no CSV files adds nothing.
    const QDir dir(folder);
    if (!dir.exists())
        throw ReportError(QStringLiteral("the data folder %1 does not exist").arg(folder));
    // Takes only regular *.csv files, in name order. Each becomes a CsvFilePipeline named by the
    // file name up to its last dot, so orders.eu.csv gives "orders.eu". Each file is checked whole
    // before the next one, so one bad file, or two names that differ only in case, stops the load.
    for (const QFileInfo& fi : dir.entryInfoList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name))
        set.add(std::make_unique<CsvFilePipeline>(fi.filePath(), fi.completeBaseName()));
}

} // namespace velta::report
