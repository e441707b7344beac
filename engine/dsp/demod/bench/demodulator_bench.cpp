// The demodulator's modes and the AM splatter rejection against the peer library's AM
// demodulator (envelope with carrier, and its coherent path for a suppressed carrier) and
// FM discriminator. Items are samples; the peer works in single precision.
#include <benchmark/benchmark.h>

#include <complex>
#include <vector>

#include "engine/dsp/demod/am_splatter_rej.h"
#include "engine/dsp/framework/bench/block_driver.h"
#include "engine/dsp/framework/bench/peer_library.h"
#include "engine/dsp/demod/demodulator.h"

namespace {

constexpr int kBlock = 1024;

void BM_Demodulator(benchmark::State& state) {
    CDspDemodulator demod;
    demod.SetMode(static_cast<int32_t>(state.range(0)));
    filterbench::BlockDriver driver(demod, 31.25, kBlock);
    for (auto _ : state) state.SetItemsProcessed(state.items_processed() + driver.Step());
}
BENCHMARK(BM_Demodulator)
    ->ArgName("mode")
    ->Arg(CDspDemodulator::kAm)
    ->Arg(CDspDemodulator::kSam)
    ->Arg(CDspDemodulator::kFm)
    ->Arg(CDspDemodulator::kUsb);

void BM_AMSplatterRej(benchmark::State& state) {
    CDspAMSplatterRej rej;
    filterbench::BlockDriver driver(rej, 15.625, 512);
    rej.SetParam(0.05);
    for (auto _ : state) state.SetItemsProcessed(state.items_processed() + driver.Step());
}
BENCHMARK(BM_AMSplatterRej);

// range(0): 0 envelope detector (carrier sent), 1 coherent detector (carrier suppressed).
void BM_PeerAmpmodem(benchmark::State& state) {
    ampmodem q = ampmodem_create(0.5f, LIQUID_AMPMODEM_DSB, static_cast<int>(state.range(0)));
    std::vector<std::complex<float>> x = filterbench::PeerInput(kBlock);
    std::vector<float> y(kBlock);
    for (auto _ : state) {
        ampmodem_demodulate_block(q, x.data(), kBlock, y.data());
        benchmark::DoNotOptimize(y.data());
        state.SetItemsProcessed(state.items_processed() + kBlock);
    }
    ampmodem_destroy(q);
}
BENCHMARK(BM_PeerAmpmodem)->ArgName("suppressed")->Arg(0)->Arg(1);

void BM_PeerFreqdem(benchmark::State& state) {
    freqdem q = freqdem_create(0.5f);
    std::vector<std::complex<float>> x = filterbench::PeerInput(kBlock);
    std::vector<float> y(kBlock);
    for (auto _ : state) {
        freqdem_demodulate_block(q, x.data(), kBlock, y.data());
        benchmark::DoNotOptimize(y.data());
        state.SetItemsProcessed(state.items_processed() + kBlock);
    }
    freqdem_destroy(q);
}
BENCHMARK(BM_PeerFreqdem);

}  // namespace
