#pragma once
// The filter expressions of client datasets: comparisons of fields with literals, joined by
// AND, OR, NOT and parentheses.
#include "db/Field.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace velta::db {

class FilterExpression {
public:
    virtual ~FilterExpression();
    // Parses `text`; `fieldIndex` gives the index of a field name (-1 if unknown) and
    // `fieldType` its type. DbError on a syntax error or an unknown field.
    static std::unique_ptr<FilterExpression>
    parse(const QString& text, const std::function<int(const QString&)>& fieldIndex,
          const std::function<FieldType(int)>& fieldType);
    virtual bool matches(const std::vector<QVariant>& values, bool caseInsensitive) const = 0;
};

// SQL LIKE on texts: % any run, _ one character.
bool likeMatch(QStringView text, QStringView pattern, Qt::CaseSensitivity cs);
// Compares two values: numbers by value, dates and texts as such (nulls first). Returns
// <0, 0 or >0.
int compareValues(const QVariant& a, const QVariant& b, Qt::CaseSensitivity cs);

} // namespace velta::db
