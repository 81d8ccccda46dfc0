// Filling document copies through LibreOffice: for 100 records, load the stored document,
// replace every field, store the copy as a Word 97 file and close it. Reported as copies per
// second; the office start-up (launch to a usable connection, fresh private profile) is
// measured separately.
//
//   build-release/bench/bench_office_fill
#include "printing/office/LibreOfficeSuite.h"

#include <QDir>
#include <QTemporaryDir>
#include "BenchMain.h"

#include <benchmark/benchmark.h>

using namespace velta;

namespace {

constexpr int kRecords = 100;
const char* const kFields[] = {"CLIENTE_NOME", "CPF", "ENDERECO", "CIDADE", "UF",
                               "VALOR", "DATA", "VENCIMENTO"};

// Builds the template once per benchmark: it starts the office, creates a new hidden Writer
// document, writes the field text into it, stores it as .odt in the scratch folder and closes it.
// `dir` is declared before `suite`, so the folder is destroyed after the suite.
struct Fixture {
    QTemporaryDir dir;
    LibreOfficeSuite suite;
    QString document;

    Fixture()
    {
        suite.OpenOfficeStart();
        auto doc = suite.OpenOfficeLoad(QStringLiteral("private:factory/swriter"),
                                        OfficeSuite::OpenOfficeProperty(QStringLiteral("Hidden"), true));
        QString text = QStringLiteral("Contrato de prestação de serviços. ");
        for (const char* f : kFields)
            text += QStringLiteral("%1: <<%1>>; ").arg(QLatin1String(f));
        suite.OpenOfficeInsertText(doc, text + text);
        document = dir.filePath(QStringLiteral("contrato.odt"));
        suite.OpenOfficeStore(doc, OfficeFileUrl(document),
                              OfficeSuite::OpenOfficeProperty(QStringLiteral("FilterName"),
                                                              QStringLiteral("writer8")));
        suite.OpenOfficeDispose(doc);
    }
};

void BM_OfficeStart(benchmark::State& state)
{
    if (!LibreOfficeSuite::OfficeInstalled()) {
        state.SkipWithError("LibreOffice is not installed");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        // The office is shut down before every start, so each iteration measures a cold launch
        // rather than reusing a running office.
        LibreOfficeSuite::ShutdownOffice();
        LibreOfficeSuite suite;
        suite.OpenOfficeStart();
        total += LibreOfficeSuite::LastStartSeconds();
    }
    // The mean start-up time over the three iterations, in seconds.
    state.counters["start_s"] = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OfficeStart)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_OfficeFill100Records(benchmark::State& state)
{
    if (!LibreOfficeSuite::OfficeInstalled()) {
        state.SkipWithError("LibreOffice is not installed");
        return;
    }
    Fixture fx;
    const QString url = OfficeFileUrl(fx.document);
    const OfficePropertyList hidden = OfficeSuite::OpenOfficeProperty(QStringLiteral("Hidden"), true);
    const OfficePropertyList word97 =
        OfficeSuite::OpenOfficeProperty(QStringLiteral("FilterName"), QStringLiteral("MS Word 97"));
    for (auto _ : state) {
        for (int r = 0; r < kRecords; ++r) {
            // Each record loads the stored document again, so every copy starts from unreplaced
            // placeholders.
            auto doc = fx.suite.OpenOfficeLoad(url, hidden);
            for (const char* f : kFields)
                fx.suite.OpenOfficeReplace(doc, QStringLiteral("<<%1>>").arg(QLatin1String(f)),
                                           QStringLiteral("%1 %2").arg(QLatin1String(f)).arg(r));
            // Files copia0.doc to copia99.doc are rewritten on each iteration.
            fx.suite.OpenOfficeStore(doc, OfficeFileUrl(fx.dir.filePath(QStringLiteral("copia%1.doc").arg(r))),
                                     word97);
            fx.suite.OpenOfficeDispose(doc);
        }
    }
    // As a rate the count is divided by the measured time. For example, 3 iterations of 100 copies
    // taking 60 s in total report 5 copies per second.
    state.counters["copies_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kRecords, benchmark::Counter::kIsRate);
    state.counters["fields"] = static_cast<double>(std::size(kFields));
}
BENCHMARK(BM_OfficeFill100Records)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return velta::bench::run(argc, argv);
}
