#pragma once
// The demo database as the screens see it: a fresh database made by init-db --demo
// (SessionDb), a module session signed in on it through Global_Library (ANA unless told
// otherwise), and an administrator's connection for arranging what the screens do not make.
// The session object is released with the fixture. Link velta_test_db.
#include "db/Connection.h"
#include "support/SessionDb.h"

#include <QVariant>
#include <memory>

namespace velta::test {

class DemoSession {
public:
    explicit DemoSession(const QString& backend, const QString& user = QStringLiteral("ANA"),
                         const QString& password = QStringLiteral("ana"));
    ~DemoSession();
    DemoSession(const DemoSession&) = delete;
    DemoSession& operator=(const DemoSession&) = delete;

    SessionDb& db() { return db_; }
    // Global_Library's connection.
    db::Connection& conn();
    // An administrator's connection to the same database, made at the first call.
    db::Connection& admin();

    // Ends the session and signs in again as another user (a new Global_Library).
    void signIn(const QString& user, const QString& password);

    // The id of the template of that description (a failure when there is none).
    double templateId(const QString& description);
    // The first column of the first row of a statement on the session (invalid when no row).
    QVariant scalar(const QString& sql, const db::Bindings& bindings = {});

private:
    SessionDb db_;
    std::unique_ptr<db::Connection> admin_;
};

} // namespace velta::test
