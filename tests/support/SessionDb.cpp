/*
 * Creates one test's database in the constructor and removes it in the destructor. For PostgreSQL
 * a database with a random name is created through the admin URI. Two URIs are then kept: the
 * admin one with user info, and one without it for sessions. For SQLite both URIs name one new
 * empty file in a fresh scratch folder. The schema, and the demo content when asked for, is
 * installed through the admin URI, and login() only fills a connection's parameters.
 */
#include "support/SessionDb.h"

#include "db/DbError.h"
#include "demo/DemoContent.h"
#include "session/InitDb.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QUrl>

namespace velta::test {

SessionDb::SessionDb(const QString& backend, bool demo, bool schema)
{
    // A random 64-bit number in 16 zero-padded hex digits, so fixtures in one run are unlikely to
    // share a name.
    const QString name = QStringLiteral("velta_t_%1")
                             .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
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
        if (demo)
            demo::addTo(options);
        initDatabase(options);
    }
}

SessionDb::~SessionDb()
{
    if (pgName_.isEmpty())
        return;
    try {
        db::Connection server;
        server.Params().setValue(QStringLiteral("DataBase"), postgresAdminUri());
        // FORCE drops the database even while a test's sessions are still connected. Errors are
        // swallowed because a destructor must not throw.
        server.Execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(pgName_));
    } catch (const db::DbError&) {
    }
}

void SessionDb::login(db::Connection& conn, const QString& user, const QString& password) const
{
    conn.Params().setValue(QStringLiteral("DataBase"), uri_);
    conn.Params().setValue(QStringLiteral("User_Name"), user);
    conn.Params().setValue(QStringLiteral("PASSWORD"), password);
}

} // namespace velta::test
