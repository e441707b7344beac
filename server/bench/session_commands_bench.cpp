// The session's command path off the socket: cutting a received stream into commands, and
// the control loop's cost per posted task (post from one thread, run on the loop's), beside
// the plain call the loop replaces.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "server/command_collector.h"
#include "server/control_loop.h"

namespace {

// 1024 bytes as one receive brings them: short DSP commands back to back.
std::string Stream() {
    std::string s;
    for (int i = 0; s.size() < 1024; ++i) s += "1$21$" + std::to_string(-100 - i % 30) + "=";
    s.resize(1024);
    return s;
}

void BM_CollectCommands(benchmark::State& state) {
    const std::string stream = Stream();
    server::CCommandCollector collector;
    std::size_t commands = 0;
    for (auto _ : state) {
        collector.Feed(
            reinterpret_cast<const std::uint8_t*>(stream.data()), static_cast<int>(stream.size()),
            [&](std::string_view t) { commands += t.size() != 0; }, [](std::string_view) {});
    }
    benchmark::DoNotOptimize(commands);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.size()));
}
BENCHMARK(BM_CollectCommands);

// Tasks of 64 posted, then one flush: the cost of moving a command onto the loop.
void BM_PostToLoop(benchmark::State& state) {
    server::CControlLoop loop;
    int ran = 0;
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i) loop.Post([&ran] { ++ran; });
        loop.Flush();
    }
    benchmark::DoNotOptimize(ran);
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_PostToLoop);

void BM_DirectCall(benchmark::State& state) {
    int ran = 0;
    std::function<void()> task = [&ran] { ++ran; };
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i) task();
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(ran);
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_DirectCall);

}  // namespace
