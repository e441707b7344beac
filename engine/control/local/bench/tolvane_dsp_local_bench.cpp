// The local chain's cost on the thread that pushes the samples: CPU time per second of
// signal at 2000 kS/s (rate index 4) for bandwidth classes 0, 2 and 6, with the settings at
// their defaults (USB, wideband main spectrum without zoom, both spectrum queues running on
// their own workers, which are not counted). One iteration pushes one second of signal, so
// the time per iteration is the stream thread's load: 100 ms is 10 % of one core.
//
// BM_LocalChainPerSecond pushes complex samples straight into the chain; BM_BoardChainPerSecond
// hands the receiver's 98 304-byte transfers to the acquisition object's stream callback, so
// it adds the conversion of the 24-bit samples: the whole stream thread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/control/local/tolvane_dsp_local.h"
#include "engine/control/status.h"
#include "engine/control/tests/fake_dsp.h"
#include "engine/receiver/acq_board.h"
#include "engine/receiver/lib_functions.h"
#include "engine/receiver/usb_block.h"
#include "engine/dsp/filters/sin_cos_table.h"
#include "engine/receiver/tests/fake_dsp_input.h"
#include "testsupport/signal_gen.h"

namespace {

constexpr int kRateIndex = 4;
constexpr double kRateHz = 2000000.0;
constexpr int kBlock = 1024;
// 122 transfers of 16 blocks: 0.9994 s of signal.
constexpr int kTransferBlocks = 16;
constexpr int kTransfersPerSecond = 122;
constexpr int kBlocksPerSecond = kTransfersPerSecond * kTransferBlocks;

// The controller set up as the program starts it, at rate index 4 and class t.
void SetUp(CTolvaneDspLocal& dsp, CDspInput& input, CSinCosTable& table, CTolvaneOut& out, int t) {
    dsp.BuildChain(&input, &table);
    dsp.AttachOutput(&out);
    dsp.SetBandwidthIndex(t);
    const int mode = dsp.GetSettings()->DemIdx;
    dsp.SetDemodulator(mode);
    dsp.SetModeShift(mode);
    dsp.SetFrequencyOffset(10000);
    dsp.SetSpectrumSource(0);
    dsp.SetMainSpectrumZoom(0);
    dsp.SetMainFFTSize(4096, 1, 4096);
    dsp.SetSecFFTSize(512, 1);
}

// A carrier in the passband over noise, 64 blocks long.
std::vector<Vsp64fc> Signal() {
    auto x = testsupport::complexTone(64 * kBlock, kRateHz, -8500.0, 0.01);
    const auto noise = testsupport::complexNoise(x.size(), 0.001, 3);
    for (size_t i = 0; i < x.size(); ++i) {
        x[i].re += noise[i].re;
        x[i].im += noise[i].im;
    }
    return x;
}

void Report(benchmark::State& state, const CFakeTolvaneOut& out, int t) {
    state.SetItemsProcessed(state.iterations() * kBlocksPerSecond * kBlock);
    // 512-sample audio blocks per second of signal: 61 at 31.25 kS/s.
    state.counters["audio_blocks_per_s"] =
        static_cast<double>(out.consumer.blocks) / static_cast<double>(state.iterations());
    state.SetLabel("r=4 t=" + std::to_string(t));
}

void BM_LocalChainPerSecond(benchmark::State& state) {
    const int t = static_cast<int>(state.range(0));
    CStatus settings;
    settings.DdcSamplingRateIdx = kRateIndex;
    CSinCosTable table;
    CFakeDspInput input(kBlock, kRateHz / 1000.0);
    CFakeTolvaneOut out;  // its consumer counts the audio blocks
    CTolvaneDspLocal dsp(&settings);
    SetUp(dsp, input, table, out, t);
    input.AnnounceRate();
    const auto x = Signal();
    for (auto _ : state) {
        for (int k = 0; k < kBlocksPerSecond; ++k) input.Push(x.data() + kBlock * (k % 64), kBlock);
    }
    Report(state, out, t);
}

// The library's stream entries, standing in for the receiver: the benchmark delivers.
int AcceptStart(int, TolvaneStreamCallback, void*) { return 1; }
int AcceptStop() { return 1; }

void BM_BoardChainPerSecond(benchmark::State& state) {
    const int t = static_cast<int>(state.range(0));
    const LibFunctionTable saved = LibTable();
    LibTable() = LibFunctionTable{};
    LibTable().StartAsyncInput = &AcceptStart;
    LibTable().StopAsyncInput = &AcceptStop;
    {
        CStatus settings;
        settings.DdcSamplingRateIdx = kRateIndex;
        settings.CurrentRateKsps = kRateHz / 1000.0;
        CSinCosTable table;
        CAcqBoard board;
        board.Init(NullNotifier(), &settings);
        CFakeTolvaneOut out;
        CTolvaneDspLocal dsp(&settings);
        SetUp(dsp, board, table, out, t);
        board.Start("");
        // The signal as the receiver's 24-bit frames, handed over 16 blocks (98 304 bytes) at a
        // time as the library does at this rate.
        const auto x = Signal();
        std::vector<std::uint8_t> bytes(x.size() * 6);
        for (size_t n = 0; n < x.size(); ++n) {
            const auto i = static_cast<std::int32_t>(std::lround(x[n].re / (kUsbSampleScale * 256.0)));
            const auto q = static_cast<std::int32_t>(std::lround(x[n].im / (kUsbSampleScale * 256.0)));
            for (int k = 0; k < 3; ++k) {
                bytes[6 * n + k] = static_cast<std::uint8_t>((n % kBlock == 0 ? i & ~1 : i) >> (8 * k));
                bytes[6 * n + 3 + k] = static_cast<std::uint8_t>(q >> (8 * k));
            }
        }
        for (auto _ : state) {
            for (int k = 0; k < kTransfersPerSecond; ++k) {
                CAcqBoard::OnUsbBlock(bytes.data() + 6 * kBlock * kTransferBlocks * (k % 4), &board);
            }
        }
        board.Stop();
        Report(state, out, t);
    }
    LibTable() = saved;
}

BENCHMARK(BM_LocalChainPerSecond)->Arg(0)->Arg(2)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoardChainPerSecond)->Arg(0)->Arg(2)->Arg(6)->Unit(benchmark::kMillisecond);

}  // namespace
