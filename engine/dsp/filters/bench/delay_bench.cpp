// The delay line (1 s at 31.25 kS/s) against the peer library's delay line of the same length,
// which takes and gives one sample per call. Items are samples.
#include <benchmark/benchmark.h>

#include <complex>
#include <vector>

#include "engine/dsp/framework/bench/block_driver.h"
#include "engine/dsp/framework/bench/peer_library.h"
#include "engine/dsp/filters/delay.h"

namespace {

void BM_Delay(benchmark::State& state) {
    CDspDelay delay;
    filterbench::BlockDriver driver(delay, 31.25, 512);
    delay.SetDelay(1);
    for (auto _ : state) state.SetItemsProcessed(state.items_processed() + driver.Step());
}
BENCHMARK(BM_Delay);

void BM_PeerWdelay(benchmark::State& state) {
    wdelaycf q = wdelaycf_create(31250);
    std::vector<std::complex<float>> x = filterbench::PeerInput(512), y(512);
    for (auto _ : state) {
        for (int i = 0; i < 512; ++i) {
            wdelaycf_push(q, x[i]);
            wdelaycf_read(q, &y[i]);
        }
        benchmark::DoNotOptimize(y.data());
        state.SetItemsProcessed(state.items_processed() + 512);
    }
    wdelaycf_destroy(q);
}
BENCHMARK(BM_PeerWdelay);

}  // namespace
