#pragma once
// Creating the schema and server services in an empty database, and the demo content.
#include "db/Connection.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace velta {

struct InitDbOptions {
    QString database;      // a SQLite file (or sqlite:PATH) or postgresql://host[:port]/dbname
    bool demo = false;     // add demo users, groups, folders and authorisations
    QString adminUser;     // created if absent; holds VELTA_USER and VELTA_ADMIN
    QString adminPassword;
    QString rolePassword;  // of VELTA_USER; empty: the build default
};

// The demo users init-db --demo creates: one holds VELTA_ADMIN, the other does not.
struct DemoUser {
    const char* name;
    const char* password;
    bool admin;
};
inline constexpr DemoUser kDemoUsers[] = {{"ANA", "ana", true}, {"BRUNO", "bruno", false}};

// Creates the schema and services (and the admin user and demo content the options ask for).
// The database must not hold the schema yet. Errors are db::DbError.
// `log` receives one line per step.
void initDatabase(const InitDbOptions& options,
                  const std::function<void(const QString&)>& log = {});

// A connection that opens the database as schema creation needs it (SQLite creates the file;
// PostgreSQL connects as the URI says, as a role allowed to create roles and schemas).
void configureAdminConnection(db::Connection& conn, const QString& database);

// The text of a schema script of sql/<backend>/ ("schema" or "services").
QString schemaScript(db::Backend backend, const QString& name);
// Runs a script of several statements on the connection, as written (no parameters).
void runScript(db::Connection& conn, const QString& script);

// Administration on an admin connection (see configureAdminConnection). Names are upper-cased.
void createDatabaseRole(db::Connection& admin, const QString& role);
void createDatabaseUser(db::Connection& admin, const QString& user, const QString& password);
void grantDatabaseRole(db::Connection& admin, const QString& role, const QString& grantee);
void setRolePassword(db::Connection& admin, const QString& role, const QString& password);
void setScreenPermissions(db::Connection& admin, const QString& user, int noInsert,
                          int noUpdate, int noDelete);

// The demo content: users (kDemoUsers), groups with folders, and their authorised users
// (every demo user where it fits, and `alsoListed` in every group when given).
// Later parts add their demo tables and templates here.
void seedDemoData(db::Connection& admin, const QString& alsoListed);

// The demo ERP tables (customers, products, orders, order items) with their rows, always the
// same for the same sizes, and the demo report templates (seedDemoData calls it with the
// default sizes: 60 customers, up to 10 orders each).
void seedDemoErp(db::Connection& admin, int customers = 60, int ordersPerCustomerMax = 10);
// The descriptions of the demo report templates, in the order they are created.
QStringList demoReportTemplates();

} // namespace velta
