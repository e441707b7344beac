// The cost of one log line: time stamp, escape, source, rate limit and ring, with and without
// the file write, beside the bare ring store it wraps. A connect storm logs a few lines per
// connect, so this bounds how much of the accept thread's time the log can take.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "server/server_log.h"

namespace {

const std::string kLine = "Connection from 127.0.0.2 refused (client already connected)";

// A clock that moves a whole window per line, so every line passes the rate limit and is
// stored: the worst case.
server::CServerLog::Clock PassingClock() {
    auto ms = std::make_shared<std::atomic<std::int64_t>>(0);
    return {[ms] { return ms->fetch_add(server::CLogRateLimit::kWindowMs); },
            [] { return std::time(nullptr); }};
}

void BM_RingAdd(benchmark::State& state) {
    server::CLogRing ring;
    for (auto _ : state) ring.Add(kLine, false);
    state.SetItemsProcessed(state.iterations());
}

void BM_AddLogLine(benchmark::State& state) {
    server::CServerLog log(PassingClock());
    for (auto _ : state) log.AddLogLine(kLine, false);
    state.SetItemsProcessed(state.iterations());
}

void BM_AddLogLineToFile(benchmark::State& state) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("tolvane-log-bench-" + std::to_string(::getpid()) + ".txt");
    {
        server::CServerLog log(PassingClock());
        log.OpenFile(path);
        for (auto _ : state) log.AddLogLine(kLine, false);
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations());
}

// A FIFO in the file's place: every line looks at the name again (the file may come back) and
// goes to the ring only.
void BM_AddLogLineFileRefused(benchmark::State& state) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("tolvane-log-bench-" + std::to_string(::getpid()) + ".fifo");
    std::filesystem::remove(path);
    if (mkfifo(path.c_str(), 0600) != 0) {
        state.SkipWithError("no FIFO");
        return;
    }
    {
        server::CServerLog log(PassingClock());
        log.OpenFile(path);
        for (auto _ : state) log.AddLogLine(kLine, false);
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations());
}

// A flood: every line but the first 20 of each 10 s is only counted.
void BM_AddLogLineSuppressed(benchmark::State& state) {
    server::CServerLog log({[] { return std::int64_t{0}; }, [] { return std::time(nullptr); }});
    for (auto _ : state) log.AddLogLine(kLine, false);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_RingAdd);
BENCHMARK(BM_AddLogLine);
BENCHMARK(BM_AddLogLineToFile);
BENCHMARK(BM_AddLogLineFileRefused);
BENCHMARK(BM_AddLogLineSuppressed);

}  // namespace
