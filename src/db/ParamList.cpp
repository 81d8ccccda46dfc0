/*
 * Keeps NAME=VALUE lines in their given order and finds an entry by a case-insensitive scan for
 * the first line whose text before the first '=' matches. value, setValue, setOrRemove and remove
 * all go through indexOf, so each acts only on that first match.
 */
#include "db/ParamList.h"

#include <QRegularExpression>

namespace velta::db {

namespace {
// A line without '=' is all name, so it can still be found and removed, and its value reads as
// empty.
QString nameOf(const QString& line)
{
    const int eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? line : line.left(eq);
}
} // namespace

ParamList ParamList::fromText(const QString& text)
{
    QStringList lines;
    for (QString line : text.split(QLatin1Char('\n'))) {
        // Chopping the '\r' makes CRLF text give the same lines as LF; empty lines are dropped,
        // but a line of spaces is kept.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.isEmpty())
            lines << line;
    }
    return ParamList(lines);
}

int ParamList::indexOf(const QString& name) const
{
    for (int i = 0; i < lines_.size(); ++i)
        if (nameOf(lines_[i]).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString ParamList::value(const QString& name) const
{
    const int i = indexOf(name);
    if (i < 0)
        return {};
    const QString& line = lines_[i];
    const int eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.mid(eq + 1);
}

void ParamList::setValue(const QString& name, const QString& value)
{
    const QString line = name + QLatin1Char('=') + value;
    const int i = indexOf(name);
    if (i >= 0)
        lines_[i] = line;
    else
        lines_ << line;
}

void ParamList::setOrRemove(const QString& name, const QString& value)
{
    if (value.isEmpty())
        remove(name);
    else
        setValue(name, value);
}

void ParamList::remove(const QString& name)
{
    const int i = indexOf(name);
    if (i >= 0)
        lines_.removeAt(i);
}

} // namespace velta::db
