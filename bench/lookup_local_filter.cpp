// Local searching of the lookup's search dialog: each keystroke filters 200,000 loaded rows.
// Reports the median time of one keystroke (filter and grid refresh) over typing sequences.
//
//   bench_lookup_local_filter [--rows=N] [google benchmark flags]
#include "db/Connection.h"
#include "db/Query.h"
#include "framework/ModalRunner.h"
#include "lookup/C_PesquisaGlobal5.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>

namespace {

int gRows = 200000;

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
    modal.then([&](QDialog&) {
        const QStringList typing{QStringLiteral("s"), QStringLiteral("si"), QStringLiteral("sil"),
                                 QStringLiteral("silv"), QStringLiteral("silva"), QString(),
                                 QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("123"),
                                 QString()};
        int k = 0;
        for (auto _ : state) {
            QElapsedTimer t;
            t.start();
            dialog.Word_Search->setText(typing[k++ % typing.size()]);
            QCoreApplication::processEvents(); // the grid repaints
            times.push_back(double(t.nsecsElapsed()) / 1e6);
            benchmark::DoNotOptimize(dialog.Rows().RecordCount());
        }
    });
    dialog.Open(QStringLiteral("SELECT ID \"Código\", NOME \"Nome\", CIDADE \"Cidade\" FROM PESSOA"), 1, 2,
                3, true, -1);
    std::sort(times.begin(), times.end());
    state.counters["rows"] = gRows;
    state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2];
    state.counters["max_ms"] = times.empty() ? 0 : times.back();
}
BENCHMARK(BM_LocalFilterKeystroke)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--rows=", 7) == 0)
            gRows = std::atoi(argv[i] + 7);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
