// The third-order high-pass and the notch against the peer library's third-order Butterworth
// high-pass in direct form (the notch adds a rotation down and back per sample, which the
// peer filter does not do). Items are samples.
#include <benchmark/benchmark.h>

#include <complex>
#include <vector>

#include "engine/dsp/framework/bench/block_driver.h"
#include "engine/dsp/framework/bench/peer_library.h"
#include "engine/dsp/filters/iir_filter.h"

namespace {

void BM_HP3ButtCpxReal(benchmark::State& state) {
    CDspHP3ButtCpxReal hp(512);
    filterbench::BlockDriver driver(hp, 31.25, 512);
    hp.SetCutoff(0.01);
    for (auto _ : state) state.SetItemsProcessed(state.items_processed() + driver.Step());
}
BENCHMARK(BM_HP3ButtCpxReal);

void BM_BPFNotch(benchmark::State& state) {
    CDspBPFNotch notch;
    filterbench::BlockDriver driver(notch, 31.25, 512);
    notch.SetFrequency(0.0123);
    for (auto _ : state) state.SetItemsProcessed(state.items_processed() + driver.Step());
}
BENCHMARK(BM_BPFNotch);

void BM_PeerIirfilt(benchmark::State& state) {
    iirfilt_crcf iir = iirfilt_crcf_create_prototype(LIQUID_IIRDES_BUTTER, LIQUID_IIRDES_HIGHPASS,
                                                     LIQUID_IIRDES_TF, 3, 0.01f, 0.0f, 1.0f, 60.0f);
    std::vector<std::complex<float>> x = filterbench::PeerInput(512), y(512);
    for (auto _ : state) {
        iirfilt_crcf_execute_block(iir, x.data(), 512, y.data());
        benchmark::DoNotOptimize(y.data());
        state.SetItemsProcessed(state.items_processed() + 512);
    }
    iirfilt_crcf_destroy(iir);
}
BENCHMARK(BM_PeerIirfilt);

}  // namespace
