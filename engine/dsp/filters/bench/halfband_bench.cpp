// Half-band decimators and interpolators against the peer library's half-band resampler of
// about the same length (4m + 1 taps against our 4K - 1). Items are input samples. The
// decimator runs with its SSE2 body (body:0) and with the processor's own (body:1, AVX where
// the processor has it).
#include <benchmark/benchmark.h>

#include <complex>
#include <vector>

#include "engine/dsp/framework/bench/block_driver.h"
#include "engine/dsp/framework/bench/peer_library.h"
#include "engine/dsp/filters/decimator.h"
#include "engine/dsp/filters/halfband_tables.h"
#include "engine/dsp/filters/interpolator.h"
#include "engine/dsp/framework/bench/kernel_body.h"

namespace {

const double* DecimatorTable(int taps) { return taps == 7 ? HalfBand7A : HalfBand91; }
const double* InterpolatorTable(int taps) {
    return taps == 7 ? HalfBandInterp7A : HalfBandInterp51;
}

void BM_HBFDecimCpx(benchmark::State& state) {
    const int taps = static_cast<int>(state.range(0));
    CDspHBFDecimCpx decimator(512, taps, DecimatorTable(taps));
    filterbench::BlockDriver driver(decimator, 2000.0, 512);
    const filterbench::KernelBody body(state.range(1));
    for (auto _ : state) state.SetItemsProcessed(state.items_processed() + driver.Step());
}
BENCHMARK(BM_HBFDecimCpx)->ArgNames({"taps", "body"})->ArgsProduct({{7, 91}, {0, 1}});

void BM_HBFInterpCpx(benchmark::State& state) {
    const int taps = static_cast<int>(state.range(0));
    CDspHBFInterpCpx interpolator(taps, 256, InterpolatorTable(taps));
    filterbench::BlockDriver driver(interpolator, 15.625, 512);
    for (auto _ : state) state.SetItemsProcessed(state.items_processed() + driver.Step());
}
BENCHMARK(BM_HBFInterpCpx)->ArgName("taps")->Arg(7)->Arg(51);

// Semi-length m of the peer's design closest to our length: 4m + 1 against 4K - 1.
unsigned PeerSemiLength(int taps) { return static_cast<unsigned>((taps + 1) / 4); }

void BM_PeerResamp2Decim(benchmark::State& state) {
    resamp2_crcf q =
        resamp2_crcf_create(PeerSemiLength(static_cast<int>(state.range(0))), 0.0f, 80.0f);
    std::vector<std::complex<float>> x = filterbench::PeerInput(1024), y(512);
    for (auto _ : state) {
        for (int m = 0; m < 512; ++m) resamp2_crcf_decim_execute(q, &x[2 * m], &y[m]);
        benchmark::DoNotOptimize(y.data());
        state.SetItemsProcessed(state.items_processed() + 1024);
    }
    resamp2_crcf_destroy(q);
}
BENCHMARK(BM_PeerResamp2Decim)->ArgName("taps")->Arg(7)->Arg(91);

void BM_PeerResamp2Interp(benchmark::State& state) {
    resamp2_crcf q =
        resamp2_crcf_create(PeerSemiLength(static_cast<int>(state.range(0))), 0.0f, 80.0f);
    std::vector<std::complex<float>> x = filterbench::PeerInput(256), y(512);
    for (auto _ : state) {
        for (int n = 0; n < 256; ++n) resamp2_crcf_interp_execute(q, x[n], &y[2 * n]);
        benchmark::DoNotOptimize(y.data());
        state.SetItemsProcessed(state.items_processed() + 256);
    }
    resamp2_crcf_destroy(q);
}
BENCHMARK(BM_PeerResamp2Interp)->ArgName("taps")->Arg(7)->Arg(51);

}  // namespace
