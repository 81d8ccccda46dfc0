/*
 * Gives the screens small shared database routines: the next value of a sequence, a direct role
 * check, and staging or clearing IN-list values in VELTA.CLAUSULA_IN. Each routine runs a
 * statement from Statements on the connection given. The overload without a connection uses
 * Global_Library's DBXConnection through sharedConnection, which throws when no module session
 * exists.
 */
#include "session/SharedRoutines.h"

#include "db/DbError.h"
#include "db/Query.h"
#include "session/Global_Library.h"
#include "session/Statements.h"

#include <QCoreApplication>
#include <QDateTime>

namespace velta {

namespace {

db::Connection& sharedConnection()
{
    if (!Global_Library)
        throw db::DbError(QCoreApplication::translate("velta", "A sessão do módulo não existe."));
    return *Global_Library->DBXConnection;
}

// Removes blanks and control characters from both ends.
QString trimmedName(const QString& name)
{
    qsizetype begin = 0;
    qsizetype end = name.size();
    // Example: " \tSQ_X\n" becomes "SQ_X"; a name made only of blanks becomes empty.
    auto blank = [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; };
    while (begin < end && blank(name.at(begin)))
        ++begin;
    while (end > begin && blank(name.at(end - 1)))
        --end;
    return name.mid(begin, end - begin);
}

} // namespace

double NextSequenceValue(db::Connection& conn, const QString& sequence)
{
    const QString name = trimmedName(sequence);
    try {
        db::Query q(conn, sqlOf(Stmt::NextSequenceValue, conn));
        q.bind(QStringLiteral("SEQUENCIA"), name);
        q.Open();
        // The empty DbErrors below only route to the catch, which replaces them with the sequence
        // message.
        if (!q.next())
            throw db::DbError(QString());
        bool ok = false;
        const double value = q.value(QStringLiteral("SEQUENCIAL")).toDouble(&ok);
        if (!ok)
            throw db::DbError(QString());
        return value;
    } catch (const std::exception&) {
        throw db::DbError(QCoreApplication::translate("velta", "Sequence ") + name
                          + QCoreApplication::translate("velta", " não existe!"));
    }
}

double NextSequenceValue(const QString& sequence)
{
    return NextSequenceValue(sharedConnection(), sequence);
}

bool UserHasRole(db::Connection& conn, const QString& role)
{
    db::Query q(conn, sqlOf(Stmt::UserHasRole, conn));
    q.bind(QStringLiteral("ROLE"), role);
    q.Open();
    // Any returned row counts as holding the role.
    return q.next();
}

bool UserHasRole(const QString& role)
{
    return UserHasRole(sharedConnection(), role);
}

void ClearInClause(db::Connection& conn, qint32 key)
{
    db::Query command(conn, sqlOf(Stmt::ClearInClause, conn));
    // The key is bound explicitly as qint32.
    command.bind(QStringLiteral("Chave"), QVariant::fromValue<qint32>(key));
    command.Execute();
}

void ClearInClause(qint32 key)
{
    ClearInClause(sharedConnection(), key);
}

void AddInClauseValue(db::Connection& conn, qint32 key, const QVariant& value)
{
    Stmt stmt;
    // A null value maps to UnknownType and is refused; types not listed, such as qint64 or
    // unsigned int, are refused too, before anything is written.
    switch (value.isNull() ? QMetaType::UnknownType : value.typeId()) {
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Float:
    case QMetaType::Double:
    case QMetaType::UChar:
        stmt = Stmt::AddInClauseNumero;
        break;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        stmt = Stmt::AddInClauseData;
        break;
    case QMetaType::QString:
        stmt = Stmt::AddInClauseCaracter;
        break;
    default:
        throw db::DbError(QCoreApplication::translate("velta", "Tipo de dado inválido!"));
    }
    // Numbers reach the server as doubles (the drivers would send a byte as a character),
    // dates as date-times.
    QVariant data = value;
    if (stmt == Stmt::AddInClauseNumero)
        data = value.toDouble();
    else if (value.typeId() == QMetaType::QDate)
        data = value.toDate().startOfDay();
    db::Query command(conn, sqlOf(stmt, conn));
    command.bind(QStringLiteral("CHAVE"), QVariant::fromValue<qint32>(key));
    command.bind(QStringLiteral("DADOS"), data);
    command.Execute();
}

void AddInClauseValue(qint32 key, const QVariant& value)
{
    AddInClauseValue(sharedConnection(), key, value);
}

} // namespace velta
