// Report engine throughput: a master/detail report of 200 masters x 100 details (20,000 detail
// lines, a group header and a sum per master, a grand total, page X of Y) rendered to PDF,
// against a floor program that draws the same strings at the same positions with no layout.
// Also the peak memory of a document of 1,000 cached pages.
//
//   bench_report_render [--benchmark_filter=...]
// Build with the release preset for numbers worth quoting.
#include "report/Devices.h"
#include "report/LayoutFormat.h"
#include "report/Renderer.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include "BenchMain.h"
#include "ReportBenchData.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

using namespace velta::report;

namespace {

QString scratch(const char* name) { return QDir::temp().filePath(QString::fromLatin1(name)); }

long peakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

long currentRssKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * 4 : 0;
}

void BM_EngineToPdf(benchmark::State& state)
{
    const Layout layout = readLayout(QByteArray(kLayout));
    int pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto data = makeData(200, 100);
        state.ResumeTiming();
        const auto doc = renderReport(layout, data->pipes);
        writePdf(*doc, scratch("velta-bench-engine.pdf"));
        pages = doc->pageCount();
    }
    state.counters["pages"] = pages;
    QFile::remove(scratch("velta-bench-engine.pdf"));
}

void BM_EngineRenderOnly(benchmark::State& state)
{
    const Layout layout = readLayout(QByteArray(kLayout));
    for (auto _ : state) {
        state.PauseTiming();
        auto data = makeData(200, 100);
        state.ResumeTiming();
        benchmark::DoNotOptimize(renderReport(layout, data->pipes));
    }
}

// The floor: the same strings, fonts and lines at the same places, straight to a PDF.
struct FloorText {
    QRectF rect;
    int flags;
    QString text;
    int font;
};
struct FloorPage {
    std::vector<FloorText> texts;
    std::vector<QLineF> lines;
};

void BM_FloorToPdf(benchmark::State& state)
{
    auto data = makeData(200, 100);
    const auto doc = renderReport(readLayout(QByteArray(kLayout)), data->pipes);
    std::vector<QFont> fonts;
    std::vector<FontSpec> specs;
    std::vector<FloorPage> pages;
    for (int p = 0; p < doc->pageCount(); ++p) {
        pages.emplace_back();
        const PageRef page = doc->page(p);
        for (const auto& item : page->items) {
            if (const auto* t = std::get_if<TextItem>(&item)) {
                auto it = std::find(specs.begin(), specs.end(), t->font);
                if (it == specs.end()) {
                    specs.push_back(t->font);
                    fonts.push_back(modelFont(t->font));
                    it = specs.end() - 1;
                }
                const int align = t->align == HAlign::Left ? Qt::AlignLeft
                                  : t->align == HAlign::Right ? Qt::AlignRight : Qt::AlignHCenter;
                pages.back().texts.push_back({QRectF(t->rect.x, t->rect.y, t->rect.width, t->rect.height),
                                              align | Qt::AlignTop | Qt::TextDontClip, t->text,
                                              int(it - specs.begin())});
            } else if (const auto* l = std::get_if<LineItem>(&item)) {
                pages.back().lines.emplace_back(l->x1, l->y1, l->x2, l->y2);
            }
        }
    }
    for (auto _ : state) {
        QPdfWriter writer(scratch("velta-bench-floor.pdf"));
        writer.setResolution(1200);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF());
        QPainter painter(&writer);
        painter.scale(1200 / 2540.0, 1200 / 2540.0);
        bool first = true;
        for (const auto& page : pages) {
            if (!first)
                writer.newPage();
            first = false;
            int font = -1;
            for (const auto& t : page.texts) {
                if (t.font != font)
                    painter.setFont(fonts[std::size_t(font = t.font)]);
                painter.drawText(t.rect, t.flags, t.text);
            }
            painter.setPen(QPen(Qt::black, 20));
            for (const auto& l : page.lines)
                painter.drawLine(l);
            painter.setPen(Qt::black);
        }
        painter.end();
    }
    state.counters["pages"] = double(pages.size());
    QFile::remove(scratch("velta-bench-floor.pdf"));
}

// Peak memory with 1,000 pages cached: the same report grown to 500 masters (about 1,000
// pages), every page kept in the document.
void BM_Cache1000Pages(benchmark::State& state)
{
    const Layout layout = readLayout(QByteArray(kLayout));
    for (auto _ : state) {
        state.PauseTiming();
        auto data = makeData(505, 100);
        const long before = currentRssKb();
        const std::size_t heapBefore = mallinfo2().uordblks;
        state.ResumeTiming();
        const auto doc = renderReport(layout, data->pipes);
        state.PauseTiming();
        state.counters["pages"] = doc->pageCount();
        // What the finished document keeps on the heap (exact), and the process's growth.
        state.counters["heap_MB"] = double(mallinfo2().uordblks - heapBefore) / (1024.0 * 1024.0);
        state.counters["doc_MB"] = double(currentRssKb() - before) / 1024.0;
        state.counters["packed_MB"] = double(doc->packedBytes()) / (1024.0 * 1024.0);
        state.counters["peak_rss_MB"] = double(peakRssKb()) / 1024.0;
        state.ResumeTiming();
    }
}

// What a preview waits for before it can show anything: the first page of a 320,000-line
// report (the data already fetched), the run stopped once that page is finished.
void BM_FirstPage320k(benchmark::State& state)
{
    const Layout layout = readLayout(QByteArray(kLayout));
    auto data = makeData(3200, 100);
    for (auto _ : state) {
        Document doc(layout.page);
        renderInto(doc, layout, data->pipes, {}, [](const Document&, int) { return false; });
        if (doc.pageCount() != 1)
            state.SkipWithError("the run did not stop after its first page");
    }
}

} // namespace

BENCHMARK(BM_FirstPage320k)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FloorToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EngineToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EngineRenderOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Cache1000Pages)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    return velta::bench::runWith<QGuiApplication>(argc, argv);
}
