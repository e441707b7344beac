// The three feeds of the subnormal table: a block's time per block on its usual noise input,
// on exact silence after 2^23 samples of it (a squelched or muted receiver), and on
// subnormal input (1e-310). Silence runs on a thread with the processor's default mode, so
// only the blocks' own flushing of leaky states keeps it fast; subnormal input runs as the
// real-time threads run, with flush-to-zero and denormals-are-zero set. Each feed should take
// at most 1.5 times the clean time.
#pragma once

#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/dsp/framework/bench/block_driver.h"
#include "platform/fp_mode.h"

namespace filterbench {

enum Feed : int64_t { kClean = 0, kAfterSilence = 1, kSubnormal = 2 };

struct SubnormalCase {
    std::function<std::unique_ptr<CDsp>()> make;
    double rateKHz;
    int outputBlockLength;
};

inline void RunFeed(benchmark::State& state, const SubnormalCase& c) {
    const auto feed = static_cast<Feed>(state.range(0));
    std::unique_ptr<CDsp> block = c.make();
    BlockDriver driver(*block, c.rateKHz, c.outputBlockLength);
    // The block has seen a signal before the silence starts.
    for (int i = 0; i < 64; ++i) driver.Step();
    const unsigned savedMode = _mm_getcsr();
    if (feed == kAfterSilence) {
        driver.Fill({0.0, 0.0});
        for (int64_t n = 0; n < (int64_t{1} << 23);) n += driver.Step();
    } else if (feed == kSubnormal) {
        platform::SetRealTimeFloatingPointMode();
        driver.Fill({1e-310, -1e-310});
    }
    for (auto _ : state) state.SetItemsProcessed(state.items_processed() + driver.Step());
    _mm_setcsr(savedMode);
    state.SetLabel(feed == kClean ? "clean" : feed == kAfterSilence ? "silence" : "1e-310");
}

// Registers one benchmark per feed; a fixed count of blocks keeps the 2^23-sample silence
// from being repeated while the library picks an iteration count.
#define TOLVANE_SUBNORMAL_BENCHMARK(name, ...)                                       \
    void name(benchmark::State& state) { filterbench::RunFeed(state, __VA_ARGS__); } \
    BENCHMARK(name)                                                                  \
        ->Arg(filterbench::kClean)                                                   \
        ->Arg(filterbench::kAfterSilence)                                            \
        ->Arg(filterbench::kSubnormal)                                               \
        ->Iterations(2000)

}  // namespace filterbench
