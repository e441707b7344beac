// The AGC blocks against the peer library's complex AGC, and the volume control (no peer).
// Items are samples; the peer works in single precision.
#include <benchmark/benchmark.h>

#include <complex>
#include <vector>

#include "engine/dsp/demod/agc.h"
#include "engine/dsp/framework/bench/block_driver.h"
#include "engine/dsp/framework/bench/peer_library.h"
#include "engine/dsp/demod/volume.h"

namespace {

constexpr int kBlock = 1024;

void BM_AgcCtl(benchmark::State& state) {
    CDspAgcCtl agc;
    filterbench::BlockDriver driver(agc, 31.25, kBlock);
    agc.SetMode(CDspAgcCtl::kMedium);
    for (auto _ : state) state.SetItemsProcessed(state.items_processed() + driver.Step());
}
BENCHMARK(BM_AgcCtl);

// range(0): Drake mode (rise-time attack and limiter).
void BM_AgcCtlMuted(benchmark::State& state) {
    CDspAgcCtlMuted agc;
    filterbench::BlockDriver driver(agc, 31.25, kBlock);
    agc.SetDrakeMode(static_cast<int32_t>(state.range(0)));
    agc.SetMode(CDspAgcCtl::kMedium);
    agc.SetSquelch(1, -100);
    for (auto _ : state) state.SetItemsProcessed(state.items_processed() + driver.Step());
}
BENCHMARK(BM_AgcCtlMuted)->ArgName("drake")->Arg(0)->Arg(1);

void BM_PeerAgcCrcf(benchmark::State& state) {
    agc_crcf q = agc_crcf_create();
    agc_crcf_set_bandwidth(q, 1e-3f);
    std::vector<std::complex<float>> x = filterbench::PeerInput(kBlock), y(kBlock);
    for (auto _ : state) {
        agc_crcf_execute_block(q, x.data(), kBlock, y.data());
        benchmark::DoNotOptimize(y.data());
        state.SetItemsProcessed(state.items_processed() + kBlock);
    }
    agc_crcf_destroy(q);
}
BENCHMARK(BM_PeerAgcCrcf);

// The sound output's side: takes each block of stereo pairs and drops it.
class PairSink : public CDspConsumer {
public:
    PairSink() : CDspConsumer(kDspType32s, 0, 512) {}
    void OnSampleRateChanged() override {}
    const char* GetName() const override { return "PairSink"; }
};

void BM_VolumeCtl(benchmark::State& state) {
    CDspVolumeCtl volume;
    PairSink sink;
    volume.Connect(&sink);
    volume.SetSampleRate(31.25);
    volume.SetVolume(-10.0);
    const std::vector<Vsp64fc> x = filterbench::Noise(512);
    for (auto _ : state) {
        CDspDataBuffer* in = volume.GetInputBuffer();
        vspCopy_64fc(x.data(), static_cast<Vsp64fc*>(in->AdvanceWrite(512)), 512);
        volume.Consume();
        state.SetItemsProcessed(state.items_processed() + 512);
    }
}
BENCHMARK(BM_VolumeCtl);

}  // namespace
