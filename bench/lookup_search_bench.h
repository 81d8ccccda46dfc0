#pragma once
// The main of the search dialogs' benchmarks: an application object (offscreen when there is
// no display) around Google Benchmark, and options of the form --name=value of their own.
#include "BenchMain.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstring>
#include <functional>
#include <string>

namespace velta::bench {

// Runs the registered benchmarks; `option` gets each "--name=value" argument first and
// returns true when it took it.
inline int runSearchBenchmarks(int argc, char** argv,
                               const std::function<bool(const char* name, const char* value)>& option)
{
    for (int i = 1; i < argc; ++i) {
        const char* eq = std::strchr(argv[i], '=');
        if (std::strncmp(argv[i], "--", 2) == 0 && eq
            && option(std::string(argv[i] + 2, size_t(eq - argv[i] - 2)).c_str(), eq + 1)) {
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            --i;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initialize(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace velta::bench
