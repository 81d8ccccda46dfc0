// Server searching of the lookup's search dialog: the first page of a 1,000,000-row query is
// on screen without the rest being fetched. Reports the time from Open to the dialog showing
// its first page, and how many rows had been read by then.
//
//   bench_search_server_first_page [--rows=N] [--packet=N] [google benchmark flags]
#include "db/Connection.h"
#include "framework/ModalRunner.h"
#include "lookup/C_PesquisaGlobal5.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>

namespace {

int gRows = 1000000;
int gPacket = 100;

void BM_ServerFirstPage(benchmark::State& state)
{
    QTemporaryDir dir;
    velta::db::Connection conn;
    conn.Params().setValue(QStringLiteral("DataBase"), dir.filePath(QStringLiteral("bench.db")));
    conn.Execute(QStringLiteral("CREATE TABLE ITEM (ID INTEGER PRIMARY KEY, DESCRICAO VARCHAR(60))"));
    conn.Execute(QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < %1) "
                                "INSERT INTO ITEM SELECT I, 'ITEM ' || I FROM N")
                     .arg(gRows));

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
            allFetched = dialog.Rows().AllFetched();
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
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rows=", 7) == 0)
            gRows = std::atoi(argv[i] + 7);
        else if (std::strncmp(argv[i], "--packet=", 9) == 0)
            gPacket = std::atoi(argv[i] + 9);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
