// Pressing "Visualiza" on the printing screen for the demo master/detail report "Clientes e
// pedidos" grown to 20,000 orders (its detail rows): the time until the preview paints its first
// page, and until the whole report has been generated. The run is the screen's own: the button's
// guarded click, the template row, the data objects, the layout from the database, the preview
// screen and the progressive report run it starts.
//
//   bench_printing_visualiza [--details=N] [google benchmark flags]
//
// Runs on a fresh SQLite demo database of its own in a scratch folder. Build with the release
// preset for numbers worth quoting.
#include "db/Query.h"
#include "framework/print/CF_Preview7.h"
#include "printing/F_ImprimeDocumento.h"
#include "report/Renderer.h"
#include "report/viewer/PageViewer.h"
#include "session/Global_Library.h"
#include "demo/DemoContent.h"
#include "session/InitDb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include "BenchMain.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <optional>

using namespace velta;

namespace {

int gDetails = 20000;
QString gDatabase;

double scalar(db::Connection& conn, const QString& sql)
{
    db::Query q(conn, sql);
    q.Open();
    q.next();
    return q.value(0).toDouble();
}

// The demo database with as many orders as asked for, spread over the demo customers.
void makeDatabase(const QString& file)
{
    InitDbOptions options;
    options.database = file;
    demo::addTo(options);
    initDatabase(options);
    db::Connection admin;
    configureAdminConnection(admin, file);
    const int have = int(scalar(admin, QStringLiteral("SELECT COUNT(*) FROM VELTA.PEDIDO")));
    const int customers = int(scalar(admin, QStringLiteral("SELECT COUNT(*) FROM VELTA.CLIENTE")));
    const int first = int(scalar(admin, QStringLiteral("SELECT MAX(ID_PEDIDO) FROM VELTA.PEDIDO")));
    if (gDetails > have)
        admin.Execute(
            QStringLiteral(
                "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < %1) "
                "INSERT INTO VELTA.PEDIDO (ID_PEDIDO, ID_CLIENTE, DATA_PEDIDO, VALOR_TOTAL) "
                "SELECT %2 + I, 1 + I % %3, DATE('2024-01-02', '+' || (I % 363) || ' days'), "
                "(I * 3709 % 100000) / 100.0 FROM N")
                .arg(gDetails - have)
                .arg(first)
                .arg(customers));
}

// Watches the preview's page viewer: the moment it has painted a page for the first time and
// the moment the report run finished; closes the preview then.
class RunWatch : public QObject {
public:
    explicit RunWatch(TF_ImprimeDocumento& screen) : screen_(screen) {}

    QElapsedTimer clock;
    std::optional<qint64> firstPageNs;
    std::optional<qint64> wholeNs;
    int pages = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (firstPageNs || event->type() != QEvent::Paint || !CF_Preview7)
            return false;
        report::PageViewer* viewer = CF_Preview7->ppViewer1;
        if (watched != viewer->viewport() || viewer->pageCount() == 0)
            return false;
        // Let the viewer paint the page now, and take the time once it has.
        qApp->removeEventFilter(this);
        QCoreApplication::sendEvent(watched, event);
        firstPageNs = clock.nsecsElapsed();
        watchRun();
        return true;
    }

private:
    void watchRun()
    {
        report::ReportRun& run = screen_.Report()->run();
        QPointer<TCF_Preview7> preview(CF_Preview7);
        auto done = [this, preview, &run] {
            if (wholeNs)
                return;
            wholeNs = clock.nsecsElapsed();
            pages = run.document() ? run.document()->pageCount() : 0;
            QTimer::singleShot(0, preview, [preview] { preview->done(0); });
        };
        if (!run.isRunning())
            done();
        else
            connect(&run, &report::ReportRun::finished, this, done);
    }

    TF_ImprimeDocumento& screen_;
};

double templateId(db::Connection& conn, const QString& description)
{
    db::Query q(conn, QStringLiteral("SELECT ID_MODELO_DOCUMENTO FROM VELTA.MODELO_DOCUMENTO "
                                     "WHERE DESCRICAO = :D"));
    q.bind(QStringLiteral("D"), description);
    q.Open();
    if (!q.next())
        throw std::runtime_error("demo template missing");
    return q.value(0).toDouble();
}

void BM_VisualizaClientesPedidos(benchmark::State& state)
{
    Global_Library = new TGlobal_Library;
    db::Connection& conn = *Global_Library->DBXConnection;
    conn.Params().setValue(QStringLiteral("DataBase"), gDatabase);
    conn.Params().setValue(QStringLiteral("User_Name"), QStringLiteral("ANA"));
    conn.Params().setValue(QStringLiteral("PASSWORD"), QStringLiteral("ana"));
    const double id = templateId(conn, QStringLiteral("Clientes e pedidos"));
    const double details = scalar(conn, QStringLiteral("SELECT COUNT(*) FROM VELTA.PEDIDO"));

    double firstMs = 0, wholeMs = 0;
    int pages = 0, runs = 0;
    for (auto _ : state) {
        TF_ImprimeDocumento screen;
        screen.show();
        screen.edtDocumento->setText(QString::number(id));
        screen.edtDocumentoExit(screen.edtDocumento);
        QCoreApplication::processEvents();

        RunWatch watch(screen);
        qApp->installEventFilter(&watch);
        // Where no window manager hands the preview the focus, give the page box the focus
        // as the user's first click would (that is what starts the generation).
        QTimer nudge;
        QObject::connect(&nudge, &QTimer::timeout, [] {
            if (CF_Preview7 && CF_Preview7->isVisible() && !CF_Preview7->Generated())
                CF_Preview7->NumEdit1Enter(CF_Preview7);
        });
        nudge.start(50);
        watch.clock.start();
        screen.B_Visualiza->Click();
        nudge.stop();
        qApp->removeEventFilter(&watch);
        if (!watch.firstPageNs || !watch.wholeNs) {
            state.SkipWithError("the preview closed before the report was shown whole");
            break;
        }
        state.SetIterationTime(double(*watch.wholeNs) / 1e9);
        firstMs += double(*watch.firstPageNs) / 1e6;
        wholeMs += double(*watch.wholeNs) / 1e6;
        ++runs;
        pages = watch.pages;
    }
    state.counters["detail_rows"] = details;
    state.counters["pages"] = pages;
    // Means over the iterations.
    state.counters["first_page_ms"] = runs ? firstMs / runs : 0;
    state.counters["whole_report_ms"] = runs ? wholeMs / runs : 0;
    delete Global_Library;
    Global_Library = nullptr;
}
BENCHMARK(BM_VisualizaClientesPedidos)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--details=", 10) == 0)
            gDetails = std::atoi(argv[i] + 10);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    gDatabase = dir.filePath(QStringLiteral("bench.db"));
    makeDatabase(gDatabase);
    velta::bench::initialize(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
