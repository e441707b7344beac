// The local chain's cost on the thread that pushes the samples: CPU time per second of
// signal at 2000 kS/s (rate index 4) for bandwidth classes 0, 2 and 6, with the settings at
// their defaults (USB, wideband main spectrum without zoom, both spectrum queues running on
// their own workers, which are not counted). One iteration pushes one second of signal, so
// the time per iteration is the stream thread's load: 100 ms is 10 % of one core.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/control/local/tolvane_dsp_local.h"
#include "engine/control/status.h"
#include "engine/control/tests/fake_dsp.h"
#include "engine/dsp/filters/sin_cos_table.h"
#include "engine/receiver/tests/fake_dsp_input.h"
#include "testsupport/signal_gen.h"

namespace {

constexpr int kRateIndex = 4;
constexpr double kRateHz = 2000000.0;
constexpr int kBlock = 1024;
constexpr int kBlocksPerSecond = static_cast<int>(kRateHz) / kBlock;  // 1953, 0.999 s

void BM_LocalChainPerSecond(benchmark::State& state) {
    const int t = static_cast<int>(state.range(0));
    CStatus settings;
    settings.DdcSamplingRateIdx = kRateIndex;
    settings.DemBwIdx[3] = t;
    CSinCosTable table;
    CFakeDspInput input(kBlock, kRateHz / 1000.0);
    CFakeTolvaneOut out;  // its consumer counts the audio blocks
    CTolvaneDspLocal dsp(&settings);
    dsp.BuildChain(&input, &table);
    dsp.AttachOutput(&out);
    dsp.SetBandwidthIndex(t);
    dsp.SetDemodulator(settings.DemIdx);
    dsp.SetModeShift(settings.DemIdx);
    dsp.SetFrequencyOffset(10000);
    dsp.SetSpectrumSource(0);
    dsp.SetMainSpectrumZoom(0);
    dsp.SetMainFFTSize(4096, 1, 4096);
    dsp.SetSecFFTSize(512, 1);
    input.AnnounceRate();

    // A carrier in the passband over noise, 64 blocks pushed over and over.
    auto x = testsupport::complexTone(64 * kBlock, kRateHz, -8500.0, 0.01);
    const auto noise = testsupport::complexNoise(x.size(), 0.001, 3);
    for (size_t i = 0; i < x.size(); ++i) {
        x[i].re += noise[i].re;
        x[i].im += noise[i].im;
    }
    for (auto _ : state) {
        for (int k = 0; k < kBlocksPerSecond; ++k) input.Push(x.data() + kBlock * (k % 64), kBlock);
    }
    state.SetItemsProcessed(state.iterations() * kBlocksPerSecond * kBlock);
    // 512-sample audio blocks per second of signal: 61 at 31.25 kS/s.
    state.counters["audio_blocks_per_s"] =
        static_cast<double>(out.consumer.blocks) / static_cast<double>(state.iterations());
    state.SetLabel("r=4 t=" + std::to_string(t));
}

BENCHMARK(BM_LocalChainPerSecond)->Arg(0)->Arg(2)->Arg(6)->Unit(benchmark::kMillisecond);

}  // namespace
