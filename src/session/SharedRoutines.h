#pragma once
// Small database routines the screens share. Each works on Global_Library->DBXConnection
// (or on the connection given) through a statement object of its own.
#include "db/Connection.h"

#include <QString>
#include <QVariant>

namespace velta {

// The next value of a sequence (owner prefix included, e.g. "VELTA.SQ_MODELO_DOCUMENTO").
// Blanks and control characters around the name are ignored. Any failure is reported as
// "Sequence " + name + " não existe!".
double NextSequenceValue(const QString& sequence);
double NextSequenceValue(db::Connection& conn, const QString& sequence);

// True when the session user holds the role by a direct grant (exact name, case included).
bool UserHasRole(const QString& role);
bool UserHasRole(db::Connection& conn, const QString& role);

// Removes the staged values of a list key from VELTA.CLAUSULA_IN.
void ClearInClause(qint32 key);
void ClearInClause(db::Connection& conn, qint32 key);

// Stages one value under a list key: numbers go to NUMERO, dates and date-times to DATA,
// text to CARACTER. Any other kind raises "Tipo de dado inválido!" and writes nothing.
void AddInClauseValue(qint32 key, const QVariant& value);
void AddInClauseValue(db::Connection& conn, qint32 key, const QVariant& value);

} // namespace velta
