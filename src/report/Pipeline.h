#pragma once
// Data pipelines: the rows a report reads, found by user name.
//
// A pipeline is opened when the report first needs it and read record by record. For
// master/detail, a detail pipeline follows its master: after the master moves to a record, the
// detail's first() starts at the first row that belongs to it. A pipeline over a dataset that
// refreshes its details by itself (on the master's scroll) needs nothing more; the in-memory
// pipeline filters its rows through a link (linkToMaster).
#include "report/Layout.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <vector>

namespace velta::report {

class Pipeline {
public:
    virtual ~Pipeline() = default;

    virtual QString userName() const = 0;
    // Field names, in order; valid before open() (a pipeline may open itself to answer).
    virtual QStringList fieldNames() const = 0;

    virtual void open() = 0;           // idempotent; may throw
    virtual bool isOpen() const = 0;
    virtual void close() {}

    virtual void first() = 0;          // opens on demand
    virtual void next() = 0;
    virtual bool eof() const = 0;      // true past the last record (and on an empty pipeline)

    // Field of the current record by position in fieldNames(); a null QVariant past eof.
    // Binary fields give a QByteArray.
    virtual QVariant value(int field) const = 0;

    // Position of a field name (matched without regard to case), -1 when unknown.
    virtual int fieldIndex(const QString& name) const;
    // Value by name; throws ReportError naming the pipeline when the field is unknown.
    QVariant value(const QString& name) const;

    // Follow `master`: show only records whose detailField equals masterField of the master's
    // current record. The default refuses: pipelines over self-refreshing datasets are linked
    // by their datasets.
    virtual void linkToMaster(Pipeline* master, const QString& masterField,
                              const QString& detailField);
};

// The value as a key for matching masters to details and for group breaks: numbers by value
// (1 and 1.0 match), anything else by its text; null gives an empty key.
QString valueKey(const QVariant& v);

// Rows addressed by number (0 to rowTotal() - 1), read in order, and linked to a master by
// grouping the row numbers by their detail key.
class RowPipeline : public Pipeline {
public:
    RowPipeline(QString userName, QStringList fields);

    QString userName() const override { return userName_; }
    QStringList fieldNames() const override { return fields_; }
    void open() override { open_ = true; }
    bool isOpen() const override { return open_; }
    void close() override { open_ = false; }
    void first() override;
    void next() override;
    bool eof() const override;
    QVariant value(int field) const override;
    using Pipeline::value;
    int fieldIndex(const QString& name) const override;
    void linkToMaster(Pipeline* master, const QString& masterField,
                      const QString& detailField) override;

    // How many times first() was called (tests of on-demand opening).
    int firstCalls() const { return firstCalls_; }

protected:
    virtual std::size_t rowTotal() const = 0;
    virtual QVariant rowValue(std::size_t row, int field) const = 0;
    void rowsChanged() { byKey_.clear(); }
    void setFields(QStringList fields);
    QString userName_;
    QStringList fields_;

private:
    QHash<QString, int> index_;  // upper-case name -> position
    std::size_t pos_ = 0;
    bool open_ = false;
    int firstCalls_ = 0;
    // Master/detail: the rows of each detail key, and those of the master's current record.
    Pipeline* master_ = nullptr;
    int masterField_ = -1;
    int detailField_ = -1;
    QHash<QString, std::vector<std::size_t>> byKey_;
    const std::vector<std::size_t>* current_ = nullptr;  // nullptr: every row
    std::vector<std::size_t> empty_;
};

// Rows held in memory. Values are QVariants as given (strings, numbers, dates, byte arrays).
class MemoryPipeline : public RowPipeline {
public:
    MemoryPipeline(QString userName, QStringList fields);

    void addRow(std::vector<QVariant> row);  // missing trailing values are null
    int rowCount() const { return int(rows_.size()); }

protected:
    std::size_t rowTotal() const override { return rows_.size(); }
    QVariant rowValue(std::size_t row, int field) const override
    {
        return rows_[row][std::size_t(field)];
    }

private:
    std::vector<std::vector<QVariant>> rows_;
};

// Where each row of a file starts, in little more than a byte per row: the distance from the
// row before as a variable-length integer, and every 64th row's start and place among those
// distances, so finding a row reads at most 63 of them. Starts must be given in increasing
// order; any file size.
class RowOffsets {
public:
    void push(qint64 start);
    qint64 at(std::size_t row) const;
    std::size_t size() const { return count_; }
    void shrink();

private:
    struct Mark {
        qint64 start;
        std::size_t byte;
    };
    static constexpr std::size_t kEvery = 64;
    std::vector<Mark> marks_;
    std::vector<std::uint8_t> steps_;
    qint64 last_ = 0;
    std::size_t count_ = 0;
};

// A CSV file read where it lies: checked whole when made (the same errors as
// readCsvPipeline), then each row parsed again from the file when the report reaches it, so
// memory does not grow with the file. Rows read in order cost one pass over the file.
class CsvFilePipeline : public RowPipeline {
public:
    // Throws ReportError naming the file and line of the first fault.
    CsvFilePipeline(const QString& path, const QString& userName);
    ~CsvFilePipeline() override;
    int rowCount() const { return int(rowTotal()); }

protected:
    std::size_t rowTotal() const override { return offsets_.size(); }
    QVariant rowValue(std::size_t row, int field) const override;

private:
    struct Reader;
    std::unique_ptr<Reader> reader_;
    RowOffsets offsets_;
    mutable std::size_t cachedRow_ = std::size_t(-1);
    mutable std::vector<QVariant> cached_;
};

// Reads a CSV file (RFC 4180: comma separated, double-quoted fields with doubled quotes, first
// line the field names, UTF-8). A field name may carry a type after a colon: NAME:int,
// NAME:number, NAME:date (yyyy-MM-dd), NAME:datetime (ISO 8601), NAME:base64 (binary),
// NAME:text (the default); empty cells are null. Errors name the file and the line.
std::unique_ptr<MemoryPipeline> readCsvPipeline(const QString& path, const QString& userName);
std::unique_ptr<MemoryPipeline> parseCsvPipeline(const QByteArray& utf8, const QString& userName,
                                                 const QString& sourceName = {});

// The pipelines a report can reach, found by user name (matched without regard to case).
class PipelineSet {
public:
    void add(Pipeline* pipeline);                   // not owned
    Pipeline* add(std::unique_ptr<Pipeline> pipeline);  // owned
    Pipeline* find(const QString& userName) const;  // nullptr when absent
    Pipeline& get(const QString& userName) const;   // throws ReportError when absent
    std::vector<Pipeline*> all() const { return list_; }

private:
    std::vector<Pipeline*> list_;
    std::vector<std::unique_ptr<Pipeline>> owned_;
};

// Every *.csv file of a folder as a pipeline named after the file (without extension), read
// where it lies (CsvFilePipeline).
void loadCsvFolder(PipelineSet& set, const QString& folder);

} // namespace velta::report
