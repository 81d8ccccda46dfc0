#include "report/Pipeline.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace velta::report {

// ---------------------------------------------------------------------------------------------
// Pipeline

int Pipeline::fieldIndex(const QString& name) const
{
    const QStringList names = fieldNames();
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant Pipeline::value(const QString& name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw ReportError(QStringLiteral("the pipeline %1 has no field %2").arg(userName(), name));
    return value(i);
}

void Pipeline::linkToMaster(Pipeline*, const QString&, const QString&)
{
    throw ReportError(QStringLiteral("the pipeline %1 follows its master by itself and takes no "
                                     "link").arg(userName()));
}

// ---------------------------------------------------------------------------------------------
// MemoryPipeline

QString valueKey(const QVariant& v)
{
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(v.toDouble(), 'g', 17);
    default:
        return v.toString();
    }
}

MemoryPipeline::MemoryPipeline(QString userName, QStringList fields)
    : userName_(std::move(userName)), fields_(std::move(fields))
{
    for (int i = 0; i < fields_.size(); ++i)
        index_.insert(fields_[i].toUpper(), i);
}

void MemoryPipeline::addRow(std::vector<QVariant> row)
{
    row.resize(std::size_t(fields_.size()));
    rows_.push_back(std::move(row));
    byKey_.clear();
}

int MemoryPipeline::fieldIndex(const QString& name) const
{
    return index_.value(name.toUpper(), -1);
}

void MemoryPipeline::linkToMaster(Pipeline* master, const QString& masterField,
                                  const QString& detailField)
{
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
    byKey_.clear();
}

void MemoryPipeline::first()
{
    open_ = true;
    ++firstCalls_;
    pos_ = 0;
    current_ = nullptr;
    if (!master_)
        return;
    if (byKey_.isEmpty() && !rows_.empty())
        for (std::size_t r = 0; r < rows_.size(); ++r)
            byKey_[valueKey(rows_[r][std::size_t(detailField_)])].push_back(r);
    if (master_->eof())
        current_ = &empty_;
    else {
        const auto it = byKey_.constFind(valueKey(master_->value(masterField_)));
        current_ = it == byKey_.cend() ? &empty_ : &*it;
    }
}

void MemoryPipeline::next()
{
    if (!eof())
        ++pos_;
}

bool MemoryPipeline::eof() const
{
    if (!open_)
        return true;
    return pos_ >= (current_ ? current_->size() : rows_.size());
}

QVariant MemoryPipeline::value(int field) const
{
    if (eof() || field < 0 || field >= fields_.size())
        return {};
    const std::size_t row = current_ ? (*current_)[pos_] : pos_;
    return rows_[row][std::size_t(field)];
}

// ---------------------------------------------------------------------------------------------
// CSV

std::unique_ptr<MemoryPipeline> parseCsvPipeline(const QByteArray& utf8, const QString& userName,
                                                 const QString& sourceName)
{
    const QString src = sourceName.isEmpty() ? userName : sourceName;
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
    bool inQuotes = false, quoted = false, any = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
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
            if (!cell.isEmpty() || quoted)
                fail(line, QStringLiteral("a quote inside an unquoted value"));
            inQuotes = quoted = any = true;
        } else if (c == u',') {
            cur << cell;
            cell.clear();
            quoted = false;
            any = true;
        } else if (c == u'\n' || c == u'\r') {
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            if (any || !cell.isEmpty()) {
                cur << cell;
                records.emplace_back(recordLine, cur);
            }
            cur.clear();
            cell.clear();
            quoted = any = false;
            recordLine = ++line;
        } else {
            if (quoted)
                fail(line, QStringLiteral("text after a closing quote"));
            cell += c;
            any = true;
        }
    }
    if (inQuotes)
        fail(recordLine, QStringLiteral("a quoted value is not closed"));
    if (any || !cell.isEmpty()) {
        cur << cell;
        records.emplace_back(recordLine, cur);
    }
    if (records.empty())
        fail(1, QStringLiteral("no header line with the field names"));

    enum class Type { Text, Int, Number, Date, DateTime, Base64 };
    QStringList names;
    std::vector<Type> types;
    QSet<QString> seen;  // the names in upper case: a repeated name is found in one pass
    for (const QString& h : records[0].second) {
        const qsizetype colon = h.lastIndexOf(u':');
        const QString name = (colon < 0 ? h : h.left(colon)).trimmed();
        const QString t = colon < 0 ? QString() : h.mid(colon + 1).trimmed().toLower();
        Type type = Type::Text;
        if (t == QLatin1String("int"))
            type = Type::Int;
        else if (t == QLatin1String("number"))
            type = Type::Number;
        else if (t == QLatin1String("date"))
            type = Type::Date;
        else if (t == QLatin1String("datetime"))
            type = Type::DateTime;
        else if (t == QLatin1String("base64"))
            type = Type::Base64;
        else if (!t.isEmpty() && t != QLatin1String("text"))
            fail(1, QStringLiteral("unknown type '%1' of the field %2").arg(t, name));
        if (name.isEmpty())
            fail(1, QStringLiteral("a field without a name"));
        const qsizetype before = seen.size();
        seen.insert(name.toUpper());
        if (seen.size() == before)
            fail(1, QStringLiteral("the field %1 is named twice").arg(name));
        names << name;
        types.push_back(type);
    }
    auto p = std::make_unique<MemoryPipeline>(userName, names);
    for (std::size_t r = 1; r < records.size(); ++r) {
        const auto& [at, cells] = records[r];
        if (cells.size() != names.size())
            fail(at, QStringLiteral("%1 values where the header names %2 fields")
                         .arg(cells.size()).arg(names.size()));
        std::vector<QVariant> row(std::size_t(names.size()));
        for (int c = 0; c < cells.size(); ++c) {
            const QString& s = cells[c];
            if (s.isEmpty())
                continue;
            bool ok = true;
            QVariant v;
            switch (types[std::size_t(c)]) {
            case Type::Text: v = s; break;
            case Type::Int: v = s.toLongLong(&ok); break;
            case Type::Number: v = s.toDouble(&ok); break;
            case Type::Date: {
                const QDate d = QDate::fromString(s, Qt::ISODate);
                ok = d.isValid();
                v = d;
                break;
            }
            case Type::DateTime: {
                const QDateTime d = QDateTime::fromString(s, Qt::ISODate);
                ok = d.isValid();
                v = d;
                break;
            }
            case Type::Base64: {
                const auto dec = QByteArray::fromBase64Encoding(
                    s.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                ok = bool(dec);
                if (ok)
                    v = *dec;
                break;
            }
            }
            if (!ok)
                fail(at, QStringLiteral("'%1' is not a valid value of the field %2")
                             .arg(s.left(40), names[c]));
            row[std::size_t(c)] = v;
        }
        p->addRow(std::move(row));
    }
    return p;
}

std::unique_ptr<MemoryPipeline> readCsvPipeline(const QString& path, const QString& userName)
{
    // A pipe or a device would block the run or never end.
    if (QFileInfo(path).exists() && !QFileInfo(path).isFile())
        throw ReportError(QStringLiteral("cannot read %1: not a regular file").arg(path));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
    return parseCsvPipeline(f.readAll(), userName, QFileInfo(path).fileName());
}

// ---------------------------------------------------------------------------------------------
// PipelineSet

void PipelineSet::add(Pipeline* pipeline)
{
    if (find(pipeline->userName()))
        throw ReportError(QStringLiteral("two pipelines named %1").arg(pipeline->userName()));
    list_.push_back(pipeline);
}

Pipeline* PipelineSet::add(std::unique_ptr<Pipeline> pipeline)
{
    Pipeline* p = pipeline.get();
    add(p);
    owned_.push_back(std::move(pipeline));
    return p;
}

Pipeline* PipelineSet::find(const QString& userName) const
{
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
    const QDir dir(folder);
    if (!dir.exists())
        throw ReportError(QStringLiteral("the data folder %1 does not exist").arg(folder));
    for (const QFileInfo& fi : dir.entryInfoList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name))
        set.add(readCsvPipeline(fi.filePath(), fi.completeBaseName()));
}

} // namespace velta::report
