#pragma once
// Shared start of the benchmarks: unless the command line sets its own repetitions, every
// benchmark runs five times and is reported by its median, mean and spread over those runs,
// so one disturbed run on a shared machine does not decide a figure.
#include <QtGlobal>
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace velta::bench {

// Takes the program's arguments by value: an application object may keep a reference to the
// real argc, which must not change under it.
inline void initialize(int argc, char** argv)
{
    static std::vector<std::string> defaults{"--benchmark_repetitions=5",
                                             "--benchmark_report_aggregates_only=true"};
    static std::vector<char*> args;
    bool ownRepetitions = false;
    for (int i = 1; i < argc; ++i)
        ownRepetitions |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    args.assign(argv, argv + argc);
    if (!ownRepetitions)
        for (std::string& d : defaults)
            args.push_back(d.data());
    args.push_back(nullptr);
    int count = int(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
}

// For the benchmarks that need no application object of their own.
inline int run(int argc, char** argv)
{
    initialize(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// For the benchmarks that draw: an application object of type App (QGuiApplication,
// QApplication) on the offscreen platform unless the environment names another.
template <typename App>
int runWith(int& argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    return run(argc, argv);
}

} // namespace velta::bench
