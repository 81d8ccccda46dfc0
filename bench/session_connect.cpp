// The session's cost: connect plus session set-up (password checks, role, national-language
// settings, company), and one sequence round trip, on SQLite and, when VELTA_TEST_PG names a
// test server, on PostgreSQL.
#include "db/Connection.h"
#include "session/Global_Library.h"
#include "demo/DemoContent.h"
#include "session/InitDb.h"
#include "session/SharedRoutines.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUrl>
#include "BenchMain.h"

#include <benchmark/benchmark.h>
#include <memory>

using namespace velta;

namespace {

// A database made by init-db --demo for the run; PostgreSQL ones are dropped at the end.
struct BenchDb {
    QString uri;      // for sessions
    QString dropName; // PostgreSQL database to drop
    // Server URI used to create and drop the PostgreSQL database; left empty for SQLite.
    QString adminUri;
};

// Builds the demo database as a file in the run's temporary folder; dropName stays empty, so
// dropPostgres does nothing for it.
BenchDb makeSqlite(const QTemporaryDir& dir)
{
    BenchDb db;
    db.uri = dir.filePath(QStringLiteral("bench.db"));
    InitDbOptions o;
    o.database = db.uri;
    demo::addTo(o);
    initDatabase(o);
    return db;
}

BenchDb makePostgres(const QString& adminUri)
{
    BenchDb db;
    db.adminUri = adminUri;
    // The name ends in a random 32-bit value as eight zero-padded hex digits, so 0x1a2b gives
    // velta_bench_00001a2b.
    db.dropName = QStringLiteral("velta_bench_%1").arg(QRandomGenerator::global()->generate(), 8,
                                                       16, QLatin1Char('0'));
    db::Connection server;
    server.Params().setValue(QStringLiteral("DataBase"), adminUri);
    server.Execute(QStringLiteral("CREATE DATABASE %1").arg(db.dropName));
    QUrl url(adminUri);
    // Same server and credentials as the admin URI, with only the path swapped to the new
    // database.
    url.setPath(QLatin1Char('/') + db.dropName);
    InitDbOptions o;
    o.database = url.toString();
    demo::addTo(o);
    initDatabase(o);
    // The session URI carries no user info; login sets the user and password as separate
    // parameters.
    url.setUserInfo(QString());
    db.uri = url.toString();
    return db;
}

void dropPostgres(const BenchDb& db)
{
    // An empty name marks a SQLite database, which goes away with the temporary folder.
    if (db.dropName.isEmpty())
        return;
    db::Connection server;
    server.Params().setValue(QStringLiteral("DataBase"), db.adminUri);
    server.Execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(db.dropName));
}

void login(db::Connection& conn, const BenchDb& db)
{
    conn.Params().setValue(QStringLiteral("DataBase"), db.uri);
    conn.Params().setValue(QStringLiteral("User_Name"), QStringLiteral("ANA"));
    conn.Params().setValue(QStringLiteral("PASSWORD"), QStringLiteral("ana"));
    conn.Params().setValue(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1"));
}

// The library and its parameters are made once; each iteration opens and closes, so the time is
// connect plus session set-up.
void connectAndSetUp(benchmark::State& state, const BenchDb* db)
{
    TGlobal_Library lib;
    login(*lib.DBXConnection, *db);
    for (auto _ : state) {
        lib.DBXConnection->Open();
        lib.DBXConnection->Close();
    }
}

void sequenceRoundTrip(benchmark::State& state, const BenchDb* db)
{
    TGlobal_Library lib;
    login(*lib.DBXConnection, *db);
    // Opened before the loop so that only the sequence call is timed.
    lib.DBXConnection->Open();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            NextSequenceValue(*lib.DBXConnection, QStringLiteral("VELTA.SQ_MODELO_DOCUMENTO")));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    velta::bench::initialize(argc, argv);
    QTemporaryDir dir;
    // The benchmarks keep pointers into this vector, so every database is added before the first
    // registration and none after.
    std::vector<std::pair<std::string, BenchDb>> dbs;
    dbs.emplace_back("sqlite", makeSqlite(dir));
    const QString pg = qEnvironmentVariable("VELTA_TEST_PG");
    if (!pg.isEmpty())
        dbs.emplace_back("postgresql", makePostgres(pg));
    for (const auto& [name, db] : dbs) {
        benchmark::RegisterBenchmark(("ConnectAndSessionSetUp/" + name).c_str(), connectAndSetUp, &db)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("SequenceRoundTrip/" + name).c_str(), sequenceRoundTrip, &db)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs only after every benchmark has finished with the databases.
    for (const auto& entry : dbs)
        dropPostgres(entry.second);
    return 0;
}
