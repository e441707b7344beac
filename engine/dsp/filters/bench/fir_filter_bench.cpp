// FIR blocks against the peer library's FIR filter with real taps on complex samples, at the
// same tap counts: the plain FIR, the Kaiser audio low-pass (real parts only) and the Kaiser
// passband filter (with its rotation down and back). Items are samples. The passband filter
// runs with its SSE2 body (body:0) and with the processor's own (body:1).
#include <benchmark/benchmark.h>

#include <complex>
#include <vector>

#include "engine/dsp/framework/bench/block_driver.h"
#include "engine/dsp/framework/bench/peer_library.h"
#include "engine/dsp/filters/fir_filter.h"
#include "engine/dsp/filters/kaiser_design.h"
#include "engine/dsp/filters/kaiser_filter.h"
#include "engine/dsp/framework/bench/kernel_body.h"

namespace {

std::vector<double> LowPassTaps(int taps) {
    std::vector<double> w(taps), h(taps);
    KaiserWindow(w.data(), taps, 8.0);
    KaiserLowPass(h.data(), w.data(), taps, 1.0);
    return h;
}

void BM_FirCpxReal(benchmark::State& state) {
    const int taps = static_cast<int>(state.range(0));
    const std::vector<double> h = LowPassTaps(taps);
    CDspFirCpxReal fir(512, taps, h.data());
    filterbench::BlockDriver driver(fir, 62.5, 512);
    for (auto _ : state) state.SetItemsProcessed(state.items_processed() + driver.Step());
}
BENCHMARK(BM_FirCpxReal)->ArgName("taps")->Arg(128)->Arg(512);

void BM_KaiserLowPass(benchmark::State& state) {
    CDspKaiserLPFFir lpf;
    filterbench::BlockDriver driver(lpf, 31.25, 1024);
    lpf.SetCutoff(0.23);
    for (auto _ : state) state.SetItemsProcessed(state.items_processed() + driver.Step());
}
BENCHMARK(BM_KaiserLowPass);

void BM_KaiserBandPass(benchmark::State& state) {
    CDspKaiserBPFFir bpf(static_cast<int32_t>(state.range(0)));
    filterbench::BlockDriver driver(bpf, 62.5, 512);
    bpf.SetPassband(0.005, 0.045);
    const filterbench::KernelBody body(state.range(1));
    for (auto _ : state) state.SetItemsProcessed(state.items_processed() + driver.Step());
}
BENCHMARK(BM_KaiserBandPass)->ArgNames({"taps", "body"})->ArgsProduct({{128, 512}, {0, 1}});

void BM_PeerFirfilt(benchmark::State& state) {
    const int taps = static_cast<int>(state.range(0));
    const std::vector<double> h = LowPassTaps(taps);
    std::vector<float> hf(h.begin(), h.end());
    firfilt_crcf fir = firfilt_crcf_create(hf.data(), taps);
    std::vector<std::complex<float>> x = filterbench::PeerInput(512), y(512);
    for (auto _ : state) {
        firfilt_crcf_execute_block(fir, x.data(), 512, y.data());
        benchmark::DoNotOptimize(y.data());
        state.SetItemsProcessed(state.items_processed() + 512);
    }
    firfilt_crcf_destroy(fir);
}
BENCHMARK(BM_PeerFirfilt)->ArgName("taps")->Arg(128)->Arg(512);

}  // namespace
