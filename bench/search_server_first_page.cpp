// Server searching of the lookup's search dialog: the first page of a 1,000,000-row query is
// on screen without the rest being fetched. Reports the time from Open to the dialog showing
// its first page, and how many rows had been read by then.
//
//   bench_search_server_first_page [--rows=N] [--packet=N] [--pg=URI] [google benchmark flags]
//
// Runs on an SQLite file; with --pg=URI (a postgresql:// URI whose role may create schemas)
// on a schema of its own on that server, dropped at the end.
#include "db/Connection.h"
#include "framework/ModalRunner.h"
#include "lookup/F_PesquisaGlobal5.h"
#include "lookup_search_bench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include "BenchMain.h"

#include <benchmark/benchmark.h>
#include <cstring>

namespace {

int gRows = 1000000;
int gPacket = 100;
QString gPg;

void BM_ServerFirstPage(benchmark::State& state)
{
    QTemporaryDir dir;
    velta::db::Connection conn;
    const QString schema = QStringLiteral("bench_lookup_%1").arg(QCoreApplication::applicationPid());
    if (gPg.isEmpty()) {
        conn.Params().setValue(QStringLiteral("DataBase"), dir.filePath(QStringLiteral("bench.db")));
    } else {
        conn.Params().setValue(QStringLiteral("DataBase"), gPg);
        conn.AfterConnect = [schema](velta::db::Connection& c) {
            c.Execute(QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") + schema);
            c.Execute(QStringLiteral("SET search_path TO ") + schema);
        };
    }
    conn.Execute(QStringLiteral("CREATE TABLE ITEM (ID INTEGER PRIMARY KEY, DESCRICAO VARCHAR(60))"));
    conn.Execute(QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < %1) "
                                "INSERT INTO ITEM SELECT I, 'ITEM ' || I FROM N")
                     .arg(gRows));
    auto dropSchema = qScopeGuard([&] {
        if (!gPg.isEmpty())
            conn.Execute(QStringLiteral("DROP SCHEMA ") + schema + QStringLiteral(" CASCADE"));
    });

    double fetched = 0;
    bool allFetched = false;
    for (auto _ : state) {
        velta::TF_PesquisaGlobal5 dialog;
        dialog.setConnection(&conn);
        velta::ScriptedModal modal;
        QElapsedTimer t;
        modal.then([&](QDialog&) {
            QCoreApplication::processEvents(); // the first page is painted
            state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
            fetched = dialog.Rows().RecordCount();
            allFetched = dialog.Rows().allFetched();
            dialog.reject();
        });
        t.start();
        dialog.Open(QStringLiteral("SELECT ID \"Código\", DESCRICAO \"Descrição\" FROM ITEM"), 1, 2, 3,
                    true, gPacket);
    }
    state.counters["query_rows"] = gRows;
    state.counters["rows_fetched"] = fetched;
    state.counters["all_fetched"] = allFetched ? 1 : 0;
}
BENCHMARK(BM_ServerFirstPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    return velta::bench::runSearchBenchmarks(argc, argv, [](const char* name, const char* value) {
        if (std::strcmp(name, "rows") == 0)
            gRows = std::atoi(value);
        else if (std::strcmp(name, "packet") == 0)
            gPacket = std::atoi(value);
        else if (std::strcmp(name, "pg") == 0)
            gPg = QString::fromLocal8Bit(value);
        else
            return false;
        return true;
    });
}
