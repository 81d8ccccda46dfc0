#pragma once
// The demo content of "velta-docs init-db --demo", in one place: users, document groups with
// their folders and authorised users (DemoGroups.cpp), the demo ERP tables and their rows
// (DemoErp.cpp, sql/), and the demo templates (DemoTemplates.cpp): report templates whose
// layouts are the .vrl files of reports/, and a document template filling a customer contract
// (OdtWriter.cpp).
//
// This library sits above session: init-db knows nothing of it and takes the content as a
// step of its options (addTo), so the command line and the tests wire the two together.
#include "db/Connection.h"
#include "session/InitDb.h"

#include <QString>
#include <QStringList>

namespace velta::demo {

// The demo users: ANA holds VELTA_ADMIN, BRUNO does not (and may not delete on list screens).
// Their passwords are no secret: the demo database is a sample, and the README tells them.
struct User {
    const char* name;
    const char* password;
    bool admin;
};
inline constexpr User kUsers[] = {{"ANA", "ana", true}, {"BRUNO", "bruno", false}};

// How many ERP rows: customers, and orders per customer at the most (the rows are the same on
// every machine for the same sizes).
struct ErpSize {
    int customers = 60;
    int ordersPerCustomerMax = 10;
};

// Writes the whole demo content on an administrator's connection to a database that holds
// the schema: users, groups (listing `alsoListed` too when given), ERP tables and rows, and
// templates. Errors are db::DbError.
void seed(db::Connection& admin, const QString& alsoListed = {}, const ErpSize& size = {});

// The parts of seed, in the order it runs them: the users and groups with their folders; the
// ERP tables and rows; the templates, filed in the demo folders, whose queries read the ERP
// tables.
void seedUsersAndGroups(db::Connection& admin, const QString& alsoListed = {});
void seedErp(db::Connection& admin, const ErpSize& size = {});
void seedTemplates(db::Connection& admin);

// Makes init-db write the demo content after the schema, in its transaction, listing the
// options' admin user in every demo group.
void addTo(InitDbOptions& options, const ErpSize& size = {});

// The descriptions of the demo report and document templates, in the order they are made.
QStringList reportTemplates();
QStringList documentTemplates();

// The resource path of a demo report layout (":/velta/demo/reports/NAME.vrl"), readable with
// QFile and openable by the report designer; empty for a description that is not a demo
// report template.
QString reportLayoutPath(const QString& description);

} // namespace velta::demo
