// Local searching of the lookup's search dialog: each keystroke filters 200,000 loaded rows.
// Reports the median time of one keystroke (filter and grid refresh) over typing sequences,
// as wall time and as CPU time of the user-interface thread (the fair figure on a busy
// machine).
//
//   bench_lookup_local_filter [--rows=N] [google benchmark flags]
#include "db/Connection.h"
#include "db/Query.h"
#include "framework/ModalRunner.h"
#include "lookup/F_PesquisaGlobal5.h"
#include "lookup_search_bench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include "BenchMain.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <ctime>

namespace {

// Row count of the PESSOA table, set from --rows in main before any benchmark runs. With --rows=0
// the recursive query still yields its seed row, so one row is inserted.
int gRows = 200000;

// Counts only CPU time used by the calling thread. Filtering and repainting run inside
// processEvents on this same thread, so their work is counted while other busy processes are not.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // With an even count this takes the upper of the two middle values: 50 samples give index 25,
    // the 26th smallest.
    return v[v.size() / 2];
}

// A table of gRows people with names built from a few syllables.
void fill(velta::db::Connection& conn)
{
    conn.Execute(QStringLiteral("CREATE TABLE PESSOA (ID INTEGER PRIMARY KEY, NOME VARCHAR(60), CIDADE VARCHAR(40))"));
    conn.Execute(QStringLiteral(
                     "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < %1) "
                     "INSERT INTO PESSOA SELECT I, "
                     "substr('ANA  BIA  CAIO DAVI EVA  FABIOGUI  HUGO IARA JOAO', (I % 10) * 5 + 1, 5) || ' ' || "
                     "substr('SILVA COSTA SOUZA LIMA  ALVES ROCHA', ((I / 10) % 6) * 6 + 1, 6) || ' ' || I, "
                     "substr('RECIFENATAL OLINDCAICO', (I % 4) * 6 + 1, 6) FROM N")
                     .arg(gRows));
}

void BM_LocalFilterKeystroke(benchmark::State& state)
{
    QTemporaryDir dir;
    velta::db::Connection conn;
    conn.Params().setValue(QStringLiteral("DataBase"), dir.filePath(QStringLiteral("bench.db")));
    fill(conn);

    velta::TF_PesquisaGlobal5 dialog;
    dialog.setConnection(&conn);
    velta::ScriptedModal modal;
    std::vector<double> times;
    std::vector<double> cpu;
    modal.then([&](QDialog&) {
        // Ten states of the search box: "silva" is typed letter by letter, then cleared, then a
        // number is typed the same way. The empty strings bring the filter back to all rows before
        // the next run.
        const QStringList typing{QStringLiteral("s"), QStringLiteral("si"), QStringLiteral("sil"),
                                 QStringLiteral("silv"), QStringLiteral("silva"), QString(),
                                 QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("123"),
                                 QString()};
        int k = 0;
        for (auto _ : state) {
            QElapsedTimer t;
            t.start();
            const double c0 = threadCpuMs();
            dialog.Word_Search->setText(typing[k++ % typing.size()]);
            // The filter and the repaint land in the event queue, so they are handled here, inside
            // the timed window.
            QCoreApplication::processEvents(); // the grid repaints
            cpu.push_back(threadCpuMs() - c0);
            times.push_back(double(t.nsecsElapsed()) / 1e6);
            // Keeps the row count from being optimised away after the filter has run.
            benchmark::DoNotOptimize(dialog.Rows().RecordCount());
        }
    });
    dialog.Open(QStringLiteral("SELECT ID \"Código\", NOME \"Nome\", CIDADE \"Cidade\" FROM PESSOA"), 1, 2,
                3, true, -1);
    state.counters["rows"] = gRows;
    // These vectors are read after Open returns, so they hold samples only if the scripted
    // callback ran inside Open. When they are empty, median and the empty check below give 0.
    state.counters["median_ms"] = median(times);
    state.counters["median_cpu_ms"] = median(cpu);
    std::sort(times.begin(), times.end());
    state.counters["max_ms"] = times.empty() ? 0 : times.back();
}
// Fifty keystrokes run the ten-step typing sequence five times over.
BENCHMARK(BM_LocalFilterKeystroke)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char** argv)
{
    return velta::bench::runSearchBenchmarks(argc, argv, [](const char* name, const char* value) {
        // Only --rows is taken here. Any other --name=value is left in argv for Google Benchmark.
        if (std::strcmp(name, "rows") != 0)
            return false;
        gRows = std::atoi(value);
        return true;
    });
}
