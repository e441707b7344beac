// The adaptive FIR (automatic notch, 4 taps; peak filter, 32 taps) against the peer library's
// LMS equaliser of the same length, which also filters and updates its taps every sample.
// Items are samples. Ours runs with its SSE2 body (body:0) and with the processor's own
// (body:1).
#include <benchmark/benchmark.h>

#include <complex>
#include <vector>

#include "engine/dsp/filters/adaptive_fir.h"
#include "engine/dsp/framework/bench/kernel_body.h"
#include "engine/dsp/framework/bench/block_driver.h"
#include "engine/dsp/framework/bench/peer_library.h"

// The peer library marks its LMS equaliser as deprecated; it is still the nearest peer.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

void BM_VsaFir(benchmark::State& state) {
    const int taps = static_cast<int>(state.range(0));
    CDspVsaFir fir(taps, taps == 4 ? 0 : 1);
    filterbench::BlockDriver driver(fir, 31.25, 512);
    fir.SetStep(taps == 4 ? 0.1 : 0.01);
    fir.SetEnabled(1);
    const filterbench::KernelBody body(state.range(1));
    for (auto _ : state) state.SetItemsProcessed(state.items_processed() + driver.Step());
}
BENCHMARK(BM_VsaFir)->ArgNames({"taps", "body"})->ArgsProduct({{4, 32}, {0, 1}});

void BM_PeerEqlms(benchmark::State& state) {
    const unsigned taps = static_cast<unsigned>(state.range(0));
    eqlms_cccf q = eqlms_cccf_create(nullptr, taps);
    std::vector<std::complex<float>> x = filterbench::PeerInput(512), y(512);
    for (auto _ : state) {
        for (int i = 0; i < 512; ++i) {
            eqlms_cccf_push(q, x[i]);
            eqlms_cccf_execute(q, &y[i]);
            eqlms_cccf_step(q, x[i], y[i]);
        }
        benchmark::DoNotOptimize(y.data());
        state.SetItemsProcessed(state.items_processed() + 512);
    }
    eqlms_cccf_destroy(q);
}
BENCHMARK(BM_PeerEqlms)->ArgName("taps")->Arg(4)->Arg(32);

}  // namespace
