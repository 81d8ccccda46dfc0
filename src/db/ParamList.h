#pragma once
#include <QString>
#include <QStringList>

namespace velta::db {

// A list of NAME=VALUE lines whose names are looked up without regard to case, as
// connection parameters and host parameter lists are.
class ParamList {
public:
    ParamList() = default;
    explicit ParamList(QStringList lines) : lines_(std::move(lines)) {}

    // Parses text with one NAME=VALUE per line (LF or CRLF).
    static ParamList fromText(const QString& text);

    // The value of NAME; empty when absent.
    QString value(const QString& name) const;
    bool contains(const QString& name) const { return indexOf(name) >= 0; }
    int indexOf(const QString& name) const;

    // Replaces the entry of that name (rewritten with the name as given) or appends one.
    void setValue(const QString& name, const QString& value);
    // Sets the value, or removes the entry when the value is empty.
    void setOrRemove(const QString& name, const QString& value);
    void remove(const QString& name);

    const QStringList& lines() const { return lines_; }
    QString toText() const { return lines_.join(QLatin1Char('\n')); }
    bool operator==(const ParamList&) const = default;

private:
    QStringList lines_;
};

} // namespace velta::db
