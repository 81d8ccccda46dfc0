// Export devices on the 20,000-line report (see ReportBenchData.h): the same rendered document
// written as PDF (the reference of the run) and as XLSX, HTML, text, CSV and one JPEG page.
// Compare each figure with BM_ExportPdf of the same run.
//
//   bench_report_export [--benchmark_filter=...]
// Build with the release preset for numbers worth quoting.
#include "report/Devices.h"
#include "report/Exports.h"
#include "report/Renderer.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include "BenchMain.h"
#include "ReportBenchData.h"

#include <benchmark/benchmark.h>

namespace {

const Document& document()
{
    static const std::shared_ptr<Document> doc = [] {
        auto data = makeData(200, 100);
        return renderReport(readLayout(QByteArray(kLayout)), data->pipes);
    }();
    return *doc;
}

void exportAs(benchmark::State& state, ExportFormat format)
{
    const Document& doc = document();
    const QString path = QDir::temp().filePath(QStringLiteral("velta-bench-export.") + exportExtension(format));
    ExportOptions options;
    options.page = format == ExportFormat::Jpeg ? 1 : 0;  // images: one page
    for (auto _ : state)
        exportDocument(doc, path, format, options);
    state.counters["pages"] = doc.pageCount();
    QFile::remove(path);
}

void BM_ExportPdf(benchmark::State& s) { exportAs(s, ExportFormat::Pdf); }
void BM_ExportXlsx(benchmark::State& s) { exportAs(s, ExportFormat::Xlsx); }
void BM_ExportHtml(benchmark::State& s) { exportAs(s, ExportFormat::Html); }
void BM_ExportText(benchmark::State& s) { exportAs(s, ExportFormat::Text); }
void BM_ExportCsv(benchmark::State& s) { exportAs(s, ExportFormat::Csv); }
void BM_ExportJpegOnePage(benchmark::State& s) { exportAs(s, ExportFormat::Jpeg); }

} // namespace

BENCHMARK(BM_ExportPdf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportXlsx)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportHtml)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportJpegOnePage)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    return velta::bench::runWith<QGuiApplication>(argc, argv);
}
