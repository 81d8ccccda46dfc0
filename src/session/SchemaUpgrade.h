#pragma once
// The schema's version and the steps that bring a database to the current one.
//
// A database records its version in VELTA.VELTA_VERSAO; a schema made before versions were
// recorded has no such table and is version 1. Version 1 is schema.sql and services.sql of
// sql/<backend>/, never changed; step N (upgrade-N.sql) takes a database from version N-1 to
// N; a backend without upgrade-N.sql has nothing to change at step N, and the step only records
// the version there. init-db makes version 1 and runs every step in the same transaction; upgrade-db runs the
// steps an existing database lacks, keeping every row. A step that adds foreign keys runs only
// when no row refers to a row that does not exist: the upgrade is refused, listing them.
#include "db/Connection.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace velta {

// The version init-db makes and upgrade-db brings a database to.
inline constexpr int kSchemaVersion = 3;

// The version of the schema in the database: 0 when it holds no VELTA schema.
int schemaVersion(db::Connection& admin);

// The rows whose reference the current schema's foreign keys refuse (the referred row does not
// exist), one line each: "GRUPO_DOCUMENTO_PASTA 12: ID_GRUPO_DOCUMENTO 99 não existe em
// GRUPO_DOCUMENTO". Empty when there is none.
QStringList danglingRows(db::Connection& admin);

// Runs the steps after version `from` up to kSchemaVersion on an administrator's connection,
// inside the caller's transaction. Refuses with a db::DbError that lists the dangling rows
// when there are any. On SQLite the caller switches foreign keys off around the transaction
// when the tables hold rows (steps remake tables). `log` receives one line per step.
void runUpgradeSteps(db::Connection& admin, int from,
                     const std::function<void(const QString&)>& log = {});

struct UpgradeResult {
    int from = 0; // the version the database had
    int to = 0;   // the version it has now
};

// velta-docs upgrade-db: connects as init-db does (configureAdminConnection) and runs the
// steps the database lacks in one transaction; nothing changes when one fails. Refuses a
// database without the schema, one of a newer version than this build knows, and one with
// dangling rows (db::DbError).
UpgradeResult upgradeDatabase(const QString& database,
                              const std::function<void(const QString&)>& log = {});

} // namespace velta
