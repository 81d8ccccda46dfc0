#pragma once
// Creating the schema and server services in an empty database, with an admin user and any
// further content the caller hands over (init-db --demo passes the demo library's).
#include "db/Connection.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace velta {

struct InitDbOptions {
    QString database;      // a SQLite file (or sqlite:PATH) or postgresql://host[:port]/dbname
    QString adminUser;     // created if absent; holds VELTA_USER and VELTA_ADMIN
    QString adminPassword;
    QString rolePassword;  // of VELTA_USER; empty: the build default
    // Further rows written on the admin connection after the schema and the admin user, in the
    // same transaction (demo::addTo sets the demo content here); contentLabel names the step
    // in the log.
    std::function<void(db::Connection& admin, const InitDbOptions& options)> content = {};
    QString contentLabel = {};
};

// Creates the schema and services at the current version (version 1 and every upgrade step,
// see SchemaUpgrade.h), then the admin user and content the options ask for, in one
// transaction. The database must not hold the schema yet. Errors are db::DbError.
// `log` receives one line per step.
void initDatabase(const InitDbOptions& options,
                  const std::function<void(const QString&)>& log = {});

// A connection that opens the database as schema creation needs it (SQLite creates the file;
// PostgreSQL connects as the URI says, as a role allowed to create roles and schemas).
void configureAdminConnection(db::Connection& conn, const QString& database);

// The text of a schema script of sql/<backend>/ ("schema", "services" or "upgrade-N").
QString schemaScript(db::Backend backend, const QString& name);
// Whether sql/<backend>/ holds that script.
bool hasSchemaScript(db::Backend backend, const QString& name);
// Runs a script of several statements on the connection, as written (no parameters).
void runScript(db::Connection& conn, const QString& script);

// Administration on an admin connection (see configureAdminConnection). Names are upper-cased.
void createDatabaseRole(db::Connection& admin, const QString& role);
void createDatabaseUser(db::Connection& admin, const QString& user, const QString& password);
void grantDatabaseRole(db::Connection& admin, const QString& role, const QString& grantee);
void setRolePassword(db::Connection& admin, const QString& role, const QString& password);
void setScreenPermissions(db::Connection& admin, const QString& user, int noInsert,
                          int noUpdate, int noDelete);

} // namespace velta
