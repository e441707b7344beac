// Frequency shifters against the peer library's oscillator mixing a block up: its table
// oscillator against ours, its precise oscillator against our library-sine shifter. Items are
// samples.
#include <benchmark/benchmark.h>

#include <complex>

#include "engine/dsp/framework/bench/block_driver.h"
#include "engine/dsp/framework/bench/peer_library.h"
#include "engine/dsp/filters/freq_shift.h"
#include "engine/dsp/filters/sin_cos_table.h"

namespace {

// kRateKHz is in kHz, as the × 1000.0 in BM_PeerNco shows. The shift is 123456.7 / 2 000 000 ≈
// 0.062 cycles per sample.
constexpr int kBlock = 1024;
constexpr double kRateKHz = 2000.0;
constexpr double kShiftHz = 123456.7;

void BM_TabFreqShift(benchmark::State& state) {
    // Being static, the table is built once and shared by the real:0 and real:1 runs.
    static const CSinCosTable table;
    // The benchmark argument named "real" goes in as the last constructor argument.
    CDspTabFreqShift shifter(kBlock, table.GetCount(), table.GetCos(), table.GetSin(),
                             static_cast<int32_t>(state.range(0)));
    filterbench::BlockDriver driver(shifter, kRateKHz, kBlock);
    shifter.SetShift(kShiftHz);
    for (auto _ : state) state.SetItemsProcessed(state.items_processed() + driver.Step());
}
BENCHMARK(BM_TabFreqShift)->ArgName("real")->Arg(0)->Arg(1);

void BM_FreqShift(benchmark::State& state) {
    CDspFreqShift shifter(kBlock);
    filterbench::BlockDriver driver(shifter, kRateKHz, kBlock);
    shifter.SetShift(kShiftHz);
    for (auto _ : state) state.SetItemsProcessed(state.items_processed() + driver.Step());
}
BENCHMARK(BM_FreqShift);

void BM_PeerNco(benchmark::State& state) {
    // Argument 0 is the peer's table oscillator (LIQUID_NCO) and 1 its precise one (LIQUID_VCO),
    // as the pairing above describes.
    nco_crcf nco = nco_crcf_create(state.range(0) == 0 ? LIQUID_NCO : LIQUID_VCO);
    // The peer takes radians per sample: 2π × 123456.7 / 2 000 000 ≈ 0.388.
    nco_crcf_set_frequency(nco, static_cast<float>(2.0 * M_PI * kShiftHz / (kRateKHz * 1000.0)));
    std::vector<std::complex<float>> x = filterbench::PeerInput(kBlock), y(kBlock);
    for (auto _ : state) {
        // One call mixes the whole 1024-sample block, so each iteration counts kBlock items.
        nco_crcf_mix_block_up(nco, x.data(), y.data(), kBlock);
        benchmark::DoNotOptimize(y.data());
        state.SetItemsProcessed(state.items_processed() + kBlock);
    }
    nco_crcf_destroy(nco);
}
BENCHMARK(BM_PeerNco)->ArgName("vco")->Arg(0)->Arg(1);

}  // namespace
