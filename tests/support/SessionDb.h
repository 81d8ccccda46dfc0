#pragma once
// A fresh database with the module's schema for one test fixture: a SQLite file in a scratch
// folder, or a PostgreSQL database with a random name on the test server (dropped at the
// end), made by the same code as velta-docs init-db. Header-only: link velta_session.
#include "db/Connection.h"
#include "db/DbError.h"
#include "session/InitDb.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QUrl>

namespace velta::test {

class SessionDb {
public:
    // backend: "sqlite" or "postgresql". schema false leaves the database empty.
    explicit SessionDb(const QString& backend, bool demo = true, bool schema = true)
    {
        const QString name = QStringLiteral("velta_t_%1")
                                 .arg(QRandomGenerator::global()->generate64(), 16, 16,
                                      QLatin1Char('0'));
        if (backend == QLatin1String("postgresql")) {
            QUrl url(postgresAdminUri());
            db::Connection server;
            server.Params().setValue(QStringLiteral("DataBase"), url.toString());
            server.Execute(QStringLiteral("CREATE DATABASE %1").arg(name));
            url.setPath(QLatin1Char('/') + name);
            adminUri_ = url.toString();
            url.setUserInfo(QString());
            uri_ = url.toString();
            pgName_ = name;
        } else {
            uri_ = adminUri_ = QDir(scratchDir()).filePath(name + QStringLiteral(".db"));
            QFile(uri_).open(QIODevice::WriteOnly); // an empty database
        }
        if (schema) {
            InitDbOptions options;
            options.database = adminUri_;
            options.demo = demo;
            initDatabase(options);
        }
    }
    ~SessionDb()
    {
        if (pgName_.isEmpty())
            return;
        try {
            db::Connection server;
            server.Params().setValue(QStringLiteral("DataBase"), postgresAdminUri());
            server.Execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(pgName_));
        } catch (const db::DbError&) {
        }
    }
    SessionDb(const SessionDb&) = delete;
    SessionDb& operator=(const SessionDb&) = delete;

    // The "DataBase" value a session uses (no credentials in it).
    const QString& uri() const { return uri_; }
    // The URI of the administrator (PostgreSQL: the test server's admin role).
    const QString& adminUri() const { return adminUri_; }
    bool postgres() const { return !pgName_.isEmpty(); }

    // Fills a connection's parameters for a session of user/password.
    void login(db::Connection& conn, const QString& user = QStringLiteral("ANA"),
               const QString& password = QStringLiteral("ana")) const
    {
        conn.Params().setValue(QStringLiteral("DataBase"), uri_);
        conn.Params().setValue(QStringLiteral("User_Name"), user);
        conn.Params().setValue(QStringLiteral("PASSWORD"), password);
    }

private:
    QString uri_;
    QString adminUri_;
    QString pgName_;
};

} // namespace velta::test
