#pragma once
// A fresh database with the module's schema for one test fixture: a SQLite file in a scratch
// folder, or a PostgreSQL database with a random name on the test server (dropped at the
// end), made by the same code as velta-docs init-db (with --demo unless asked otherwise).
// Link velta_test_db.
#include "db/Connection.h"
#include "support/TestEnv.h"

#include <QString>

namespace velta::test {

class SessionDb {
public:
    // backend: "sqlite" or "postgresql". demo false leaves out the demo content; schema false
    // leaves the database empty.
    explicit SessionDb(const QString& backend, bool demo = true, bool schema = true);
    ~SessionDb();
    SessionDb(const SessionDb&) = delete;
    SessionDb& operator=(const SessionDb&) = delete;

    // The "DataBase" value a session uses (no credentials in it).
    const QString& uri() const { return uri_; }
    // The URI of the administrator (PostgreSQL: the test server's admin role).
    const QString& adminUri() const { return adminUri_; }
    bool postgres() const { return !pgName_.isEmpty(); }

    // Fills a connection's parameters for a session of user/password.
    void login(db::Connection& conn, const QString& user = QStringLiteral("ANA"),
               const QString& password = QStringLiteral("ana")) const;

private:
    QString uri_;
    QString adminUri_;
    QString pgName_;
};

} // namespace velta::test
