#pragma once
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <vector>

namespace velta::db {

// The type a statement parameter is bound as. Unknown: as parsed from the statement, the
// value is bound as it stands.
enum class ParamType { Unknown, String, Float, Integer, DateTime, Date, Blob };

// One ":NAME" parameter of a dataset's statement. A parameter either has received a value
// (possibly null) or has none; a detail dataset fills the ones without a value from its
// master's current record.
class Param {
public:
    explicit Param(QString name = {}) : name_(std::move(name)) {}

    const QString& Name() const { return name_; }
    ParamType DataType() const { return type_; }
    void setDataType(ParamType type) { type_ = type; }

    // Whether a value was given (setValue, including a null value).
    bool Bound() const { return bound_; }
    QVariant Value() const { return value_; }
    // Stores the value as given; an invalid QVariant counts as a null value.
    void setValue(const QVariant& value);
    void setAsString(const QString& text) { setValue(text); }
    void setAsFloat(double v) { setValue(v); }
    void setAsDateTime(const QDateTime& v) { setValue(v); }
    bool IsNull() const { return !bound_ || value_.isNull(); }
    // Back to "no value".
    void Clear();

    // The value as it is bound to the statement: converted to the parameter's type (a text
    // that is not a number stays text for a Float parameter, so the database reports it).
    QVariant boundValue() const;

private:
    QString name_;
    ParamType type_ = ParamType::Unknown;
    QVariant value_;
    bool bound_ = false;
};

// The parameters of a statement, found by name without regard to case.
class ParamSet {
public:
    int Count() const { return int(items_.size()); }
    Param& operator[](int i) { return items_[size_t(i)]; }
    const Param& operator[](int i) const { return items_[size_t(i)]; }
    // The parameter of that name; DbError when there is none.
    Param& ParamByName(const QString& name);
    const Param& ParamByName(const QString& name) const;
    Param* FindParam(const QString& name);
    const Param* FindParam(const QString& name) const;
    Param& Add(const QString& name);
    void Clear() { items_.clear(); }

    // Rebuilds the list from a statement's ":NAME" markers (one per name, first spelling
    // kept); parameters already present keep their type and value.
    void parseFrom(const QString& sql);

    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<Param> items_;
};

} // namespace velta::db
