/*
 * Parameter values are kept as given, together with a flag saying whether a value was supplied;
 * conversion to the declared type happens only in boundValue. ParamSet is an ordered vector that
 * is searched without regard to case and accepts an optional leading colon. parseFrom rebuilds the
 * vector from a statement and carries over existing parameters. References and pointers returned
 * by FindParam, ParamByName or Add point into the vector and become invalid after Add, parseFrom
 * or Clear.
 */
#include "db/Param.h"

#include "db/DbError.h"
#include "db/SqlText.h"

#include <QObject>

namespace velta::db {

void Param::setValue(const QVariant& value)
{
    value_ = value;
    // Set even for a null value; this is what separates "given null" from "no value".
    bound_ = true;
}

void Param::Clear()
{
    value_ = QVariant();
    bound_ = false;
}

QVariant Param::boundValue() const
{
    // An unset or null parameter binds as a typed null of its declared type. Unknown falls back to
    // a null string.
    if (!bound_ || value_.isNull()) {
        switch (type_) {
        case ParamType::String: return QVariant(QMetaType::fromType<QString>());
        case ParamType::Float: return QVariant(QMetaType::fromType<double>());
        case ParamType::Integer: return QVariant(QMetaType::fromType<int>());
        case ParamType::DateTime: return QVariant(QMetaType::fromType<QDateTime>());
        case ParamType::Date: return QVariant(QMetaType::fromType<QDate>());
        case ParamType::Blob: return QVariant(QMetaType::fromType<QByteArray>());
        case ParamType::Unknown: break;
        }
        return QVariant(QMetaType::fromType<QString>());
    }
    QVariant v = value_;
    // Converts a copy, so when the conversion is impossible or fails, the original value is
    // returned untouched.
    auto convertTo = [&](QMetaType t) {
        QVariant c = v;
        if (c.metaType() != t && c.canConvert(t) && c.convert(t))
            return c;
        return v; // left as it is; the database reports a value it cannot take
    };
    switch (type_) {
    case ParamType::String: return v.toString();
    case ParamType::Float: {
        // Text is trimmed and parsed in the C locale: " 3.5 " binds as 3.5, while "3,5" stays
        // text.
        if (v.typeId() == QMetaType::QString) {
            bool ok = false;
            const double d = v.toString().trimmed().toDouble(&ok);
            return ok ? QVariant(d) : v;
        }
        return convertTo(QMetaType::fromType<double>());
    }
    case ParamType::Integer: return convertTo(QMetaType::fromType<int>());
    case ParamType::DateTime: return convertTo(QMetaType::fromType<QDateTime>());
    case ParamType::Date: return convertTo(QMetaType::fromType<QDate>());
    case ParamType::Blob: return convertTo(QMetaType::fromType<QByteArray>());
    case ParamType::Unknown: break;
    }
    return v;
}

Param* ParamSet::FindParam(const QString& name)
{
    // One leading colon is ignored, so ":ID" and "id" both find a parameter named ID. The first
    // match in list order wins.
    QString key = name.startsWith(QLatin1Char(':')) ? name.mid(1) : name;
    for (Param& p : items_)
        if (p.Name().compare(key, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

const Param* ParamSet::FindParam(const QString& name) const
{
    return const_cast<ParamSet*>(this)->FindParam(name);
}

Param& ParamSet::ParamByName(const QString& name)
{
    if (Param* p = FindParam(name))
        return *p;
    throw DbError(QObject::tr("Parâmetro %1 não encontrado.").arg(name));
}

const Param& ParamSet::ParamByName(const QString& name) const
{
    return const_cast<ParamSet*>(this)->ParamByName(name);
}

Param& ParamSet::Add(const QString& name)
{
    // An existing parameter of that name is returned instead of adding a duplicate.
    if (Param* p = FindParam(name))
        return *p;
    items_.emplace_back(name);
    return items_.back();
}

void ParamSet::parseFrom(const QString& sql)
{
    // Builds the new list on the side so FindParam still searches the old one. Names repeated in
    // the statement, compared without regard to case, are skipped after their first occurrence.
    const ParsedSql parsed = parseNamedParameters(sql);
    std::vector<Param> next;
    for (const QString& name : parsed.names) {
        if (std::any_of(next.begin(), next.end(), [&](const Param& p) {
                return p.Name().compare(name, Qt::CaseInsensitive) == 0;
            }))
            continue;
        const Param* old = FindParam(name);
        // A parameter already present is copied whole: name, type, value and bound flag. Names no
        // longer in the statement are dropped when the list is replaced.
        next.push_back(old ? *old : Param(name));
    }
    items_ = std::move(next);
}

} // namespace velta::db
