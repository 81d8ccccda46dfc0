#pragma once
#include <QString>
#include <QStringList>

namespace velta::db {

// A statement whose named parameters (":NAME") have been turned into positional markers.
// Names are kept in order of appearance (repeats included), upper-cased, so that values are
// matched to them without regard to case. Text inside quotes and comments is left alone, and
// so are PostgreSQL casts ("::type").
struct ParsedSql {
    QString text;
    QStringList names;
};

ParsedSql parseNamedParameters(const QString& sql);

// One ":NAME" marker of a statement: where its colon stands, its length (colon included) and
// the name as written. A marker is a colon, not preceded by a name character, followed by a
// run of name characters; markers inside quotes and comments, and "::" casts, are not.
struct NamedParameter {
    int position = 0;
    int length = 0;
    QString name;
};
QList<NamedParameter> findNamedParameters(const QString& sql);

// True when a character may continue a parameter or identifier name.
bool isNameChar(QChar c);

} // namespace velta::db
