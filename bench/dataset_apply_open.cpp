// The client dataset against plain Qt SQL in the same run: opening 100,000 rows into memory,
// and applying 10,000 inserted rows in one transaction. SQLite always; PostgreSQL too when
// VELTA_TEST_PG holds a server URI.
#include "db/ClientDataSet.h"
#include "db/Connection.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include "BenchMain.h"

#include <benchmark/benchmark.h>
#include <memory>

using namespace velta::db;

namespace {

// The rows put into the big table once, and read back whole by each open benchmark.
constexpr int kOpenRows = 100000;
// The rows inserted into the empty table by each apply benchmark, then deleted again.
constexpr int kApplyRows = 10000;

// One connection per backend, plus the names of its two tables: big holds kOpenRows rows, and
// small starts empty for the apply tests.
struct Db {
    std::unique_ptr<Connection> conn;
    QString big, small;
};

// The benchmark databases, opened on first use and closed at the end of main, while the
// application object still exists (closed at exit, a PostgreSQL connection crashed).
std::map<QString, Db>& databases()
{
    static std::map<QString, Db> dbs;
    return dbs;
}

Db& database(const QString& backend)
{
    // The static directory lasts until the program exits and holds the SQLite file; it is removed
    // when it is destroyed.
    static QTemporaryDir dir;
    std::map<QString, Db>& dbs = databases();
    auto it = dbs.find(backend);
    if (it != dbs.end())
        return it->second;
    // The entry is made before it is filled; references into a std::map stay valid as other
    // backends are added.
    Db& db = dbs[backend];
    db.conn = std::make_unique<Connection>();
    db.conn->Params().setValue(QStringLiteral("DataBase"),
                               backend == QLatin1String("sqlite")
                                   ? dir.filePath(QStringLiteral("bench.db"))
                                   : qEnvironmentVariable("VELTA_TEST_PG"));
    // The process id in the table names keeps two runs against the same PostgreSQL server apart.
    const QString suffix = QString::number(QCoreApplication::applicationPid());
    db.big = QStringLiteral("BENCH_BIG_") + suffix;
    db.small = QStringLiteral("BENCH_NEW_") + suffix;
    for (const QString& t : {db.big, db.small})
        db.conn->Execute(QStringLiteral("CREATE TABLE %1 (ID NUMERIC(15) NOT NULL PRIMARY KEY, "
                                        "NOME VARCHAR(60), QTD INTEGER, VALOR NUMERIC(15,2), "
                                        "OBS VARCHAR(100))")
                             .arg(t));
    // All 100,000 inserts go in one transaction. This setup runs on a benchmark's first call,
    // before its timed loop starts.
    db.conn->StartTransaction();
    QSqlQuery q(db.conn->database());
    q.prepare(QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?, ?, ?)").arg(db.big));
    for (int i = 1; i <= kOpenRows; ++i) {
        q.bindValue(0, double(i));
        q.bindValue(1, QStringLiteral("Nome do registro %1").arg(i));
        q.bindValue(2, i % 1000);
        q.bindValue(3, i * 1.25);
        q.bindValue(4, QStringLiteral("Observação %1").arg(i % 97));
        q.exec();
    }
    db.conn->Commit();
    return db;
}


void openPlain(benchmark::State& state, QString backend)
{
    Db& db = database(backend);
    // Each iteration copies every row into vectors, so the plain Qt side builds an in-memory copy
    // just as the dataset does.
    for (auto _ : state) {
        QSqlQuery q(db.conn->database());
        // A forward-only query does not keep the rows it has already passed, so the only copy kept
        // is the one built here.
        q.setForwardOnly(true);
        q.exec(QStringLiteral("SELECT ID, NOME, QTD, VALOR, OBS FROM %1").arg(db.big));
        std::vector<std::vector<QVariant>> rows;
        const int n = q.record().count();
        while (q.next()) {
            std::vector<QVariant> row;
            row.reserve(size_t(n));
            for (int i = 0; i < n; ++i)
                row.push_back(q.value(i));
            rows.push_back(std::move(row));
        }
        if (rows.size() != kOpenRows)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows);
    }
}

void openDataSet(benchmark::State& state, QString backend)
{
    Db& db = database(backend);
    for (auto _ : state) {
        SimpleDataSet ds(db.conn.get());
        ds.setCommandText(QStringLiteral("SELECT ID, NOME, QTD, VALOR, OBS FROM %1").arg(db.big));
        ds.Open();
        if (ds.RecordCount() != kOpenRows)
            state.SkipWithError("wrong row count");
    }
}

void clearSmall(Db& db)
{
    db.conn->Execute(QStringLiteral("DELETE FROM %1").arg(db.small));
}

void applyPlain(benchmark::State& state, QString backend)
{
    Db& db = database(backend);
    for (auto _ : state) {
        // The timed part is the transaction, the 10,000 inserts and the commit; deleting the rows
        // afterwards is paused out.
        db.conn->StartTransaction();
        QSqlQuery q(db.conn->database());
        q.prepare(QStringLiteral("INSERT INTO %1 (ID, NOME, QTD, VALOR, OBS) VALUES (?, ?, ?, ?, ?)")
                      .arg(db.small));
        for (int i = 1; i <= kApplyRows; ++i) {
            q.bindValue(0, double(i));
            q.bindValue(1, QStringLiteral("Novo %1").arg(i));
            q.bindValue(2, i % 100);
            q.bindValue(3, i * 0.5);
            // OBS is bound as a typed null string; the dataset side never sets OBS.
            q.bindValue(4, QVariant(QMetaType::fromType<QString>()));
            if (!q.exec())
                state.SkipWithError("insert failed");
        }
        db.conn->Commit();
        state.PauseTiming();
        clearSmall(db);
        state.ResumeTiming();
    }
}

void applyDataSet(benchmark::State& state, QString backend)
{
    Db& db = database(backend);
    for (auto _ : state) {
        // Opening the dataset and appending the 10,000 rows are left out of the timing; only
        // ApplyUpdates is measured.
        state.PauseTiming();
        SimpleDataSet ds(db.conn.get());
        ds.setCommandText(QStringLiteral("SELECT ID, NOME, QTD, VALOR, OBS FROM %1").arg(db.small));
        ds.Open();
        ds.FieldByName(QStringLiteral("ID")).setProviderFlags(ProviderFlag::InUpdate | ProviderFlag::InWhere
                                                              | ProviderFlag::InKey);
        Field& id = ds.FieldByName(QStringLiteral("ID"));
        Field& nome = ds.FieldByName(QStringLiteral("NOME"));
        Field& qtd = ds.FieldByName(QStringLiteral("QTD"));
        Field& valor = ds.FieldByName(QStringLiteral("VALOR"));
        for (int i = 1; i <= kApplyRows; ++i) {
            ds.Append();
            id.setValue(double(i));
            nome.setValue(QStringLiteral("Novo %1").arg(i));
            qtd.setValue(i % 100);
            valor.setValue(i * 0.5);
            ds.Post();
        }
        state.ResumeTiming();
        // The run counts as failed unless ApplyUpdates(0) returns 0 and no change is left pending
        // afterwards.
        if (ds.ApplyUpdates(0) != 0 || ds.ChangeCount() != 0)
            state.SkipWithError("apply failed");
        state.PauseTiming();
        clearSmall(db);
        state.ResumeTiming();
    }
}

// Appending and posting the rows in memory (not part of the comparison; shown for scale).
void appendDataSet(benchmark::State& state, QString backend)
{
    // Unlike applyDataSet, only ID and NOME are set, the whole loop is timed, and nothing is
    // applied, so the table stays empty.
    Db& db = database(backend);
    for (auto _ : state) {
        SimpleDataSet ds(db.conn.get());
        ds.setCommandText(QStringLiteral("SELECT ID, NOME, QTD, VALOR, OBS FROM %1").arg(db.small));
        ds.Open();
        Field& id = ds.FieldByName(QStringLiteral("ID"));
        Field& nome = ds.FieldByName(QStringLiteral("NOME"));
        for (int i = 1; i <= kApplyRows; ++i) {
            ds.Append();
            id.setValue(double(i));
            nome.setValue(QStringLiteral("Novo %1").arg(i));
            ds.Post();
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The application object comes first and outlives every connection, which are cleared at the
    // end of main.
    QCoreApplication app(argc, argv);
    QStringList backends{QStringLiteral("sqlite")};
    if (!qEnvironmentVariableIsEmpty("VELTA_TEST_PG"))
        backends << QStringLiteral("postgresql");
    for (const QString& b : backends) {
        const std::string n = b.toStdString();
        // Names join the test and the backend, e.g. "open_100k/plain_qt/" and "sqlite" give
        // "open_100k/plain_qt/sqlite".
        for (auto [name, fn] : std::vector<std::pair<std::string, void (*)(benchmark::State&, QString)>>{
                 {"open_100k/plain_qt/", openPlain},
                 {"open_100k/dataset/", openDataSet},
                 {"apply_10k_inserts/plain_qt/", applyPlain},
                 {"apply_10k_inserts/dataset/", applyDataSet},
                 {"append_10k_in_memory/dataset/", appendDataSet}})
            benchmark::RegisterBenchmark((name + n).c_str(), fn, b)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(5);
    }
    // Called after registration, so the default repetitions apply to every benchmark registered
    // above.
    velta::bench::initialize(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Closes every connection here, while the QCoreApplication made at the start of main still
    // exists.
    databases().clear();
    return 0;
}
