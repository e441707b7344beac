// The server's whole chain on the thread that pushes the samples, against the receiver
// program's local chain at the same settings, in one binary: CPU time per second of signal at
// 2000 kS/s (rate index 4), USB, wideband main spectrum of 4096 points without zoom, passband
// spectrum of 512, both queues on their own workers (not counted). The server's chain ends in
// the session chain and its encoder on a LAN (PCM mono, datagrams dropped); the local one in
// its output interpolators and shifter. One iteration pushes one second of signal, so the time
// per iteration is the stream thread's load: 100 ms is 10 % of one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/control/local/tolvane_dsp_local.h"
#include "engine/control/status.h"
#include "engine/control/tests/fake_dsp.h"
#include "engine/dsp/filters/sin_cos_table.h"
#include "engine/receiver/tests/fake_dsp_input.h"
#include "server/session_chain.h"
#include "server/status.h"
#include "server/tolvane_dsp.h"

namespace {

constexpr int kRateIndex = 4;
constexpr double kRateHz = 2000000.0;
constexpr int kBlock = 1024;
constexpr int kBlocksPerSecond = 1952;  // 0.9994 s of signal
constexpr int kUsb = 4;

class DroppingOutput : public server::CAudioEncOutput {
public:
    HeaderState GetAudioHeaderState() override { return {kUsb, 2, false, false, -73.6}; }
    void SendData(CDataOverIp& packet) override {
        ++datagrams;
        benchmark::DoNotOptimize(packet.GetHeader());
    }
    std::int64_t datagrams = 0;
};

// A carrier in the passband over a little noise, 64 blocks long.
std::vector<Vsp64fc> Signal() {
    std::vector<Vsp64fc> x(64 * kBlock);
    std::uint32_t seed = 12345;
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double w = 2.0 * 3.14159265358979323846 * -8500.0 * static_cast<double>(n) / kRateHz;
        seed = seed * 1664525u + 1013904223u;
        const double noise = 0.001 * (static_cast<double>(seed >> 8) / 16777216.0 - 0.5);
        x[n] = {0.01 * std::cos(w) + noise, 0.01 * std::sin(w) - noise};
    }
    return x;
}

// The settings both chains share: rate index 4, USB at bandwidth index t.
void Configure(CStatus& s, int t) {
    s.DdcSamplingRateIdx = kRateIndex;
    s.DemIdx = kUsb;
    for (auto& index : s.DemBwIdx) index = t;
}

void SetUp(CTolvaneDspLocal& dsp, int t) {
    dsp.SetBandwidthIndex(t);
    dsp.SetDemodulator(kUsb);
    dsp.SetFrequencyOffset(10000);
    dsp.SetSpectrumSource(0);
    dsp.SetMainSpectrumZoom(0);
    dsp.SetMainFFTSize(4096, 1, 4096);
    dsp.SetSecFFTSize(512, 1);
}

void Run(benchmark::State& state, CFakeDspInput& input, int t) {
    input.AnnounceRate();
    const auto x = Signal();
    for (auto _ : state) {
        for (int k = 0; k < kBlocksPerSecond; ++k) input.Push(x.data() + kBlock * (k % 64), kBlock);
    }
    state.SetItemsProcessed(state.iterations() * kBlocksPerSecond * kBlock);
    state.SetLabel("r=4 t=" + std::to_string(t));
}

void BM_ServerChainPerSecond(benchmark::State& state) {
    const int t = static_cast<int>(state.range(0));
    server::CStatus settings{server::MinimumHashLimits()};
    Configure(settings, t);
    CSinCosTable table;
    CFakeDspInput input(kBlock, kRateHz / 1000.0);
    server::CTolvaneDsp dsp(&settings, nullptr);
    dsp.BuildChain(&input, &table);
    DroppingOutput output;
    {
        server::CSessionChain chain(table, &output, dsp.GetOutput());
        chain.SelectRatePath(0, t);
        chain.SetOutputShift(0, 1500, 1);
        SetUp(dsp, t);
        Run(state, input, t);
    }
    state.counters["datagrams_per_s"] =
        static_cast<double>(output.datagrams) / static_cast<double>(state.iterations());
}

void BM_LocalChainPerSecond(benchmark::State& state) {
    const int t = static_cast<int>(state.range(0));
    CStatus settings;
    Configure(settings, t);
    CSinCosTable table;
    CFakeDspInput input(kBlock, kRateHz / 1000.0);
    CFakeTolvaneOut out;
    CTolvaneDspLocal dsp(&settings);
    dsp.BuildChain(&input, &table);
    dsp.AttachOutput(&out);
    SetUp(dsp, t);
    dsp.SetModeShift(kUsb);
    Run(state, input, t);
}

BENCHMARK(BM_ServerChainPerSecond)->Arg(0)->Arg(2)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalChainPerSecond)->Arg(0)->Arg(2)->Arg(6)->Unit(benchmark::kMillisecond);

}  // namespace
