// The session chain from the controller's output to the encoders' datagrams, for each server
// mode at the bandwidth indices with the most work (0: full rate in; 6: the longest
// interpolator cascade), pushed as fast as it goes through a chain head, the datagrams
// dropped. Beside it, as the peer, the encoder alone on audio already at its rate: the
// chain's share is what the rate change and the shift add. Items are the controller's
// output samples; one second of them is 31 250 at index 0 and 1 953 at index 6.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/dsp/filters/sin_cos_table.h"
#include "engine/dsp/framework/tests/dsp_test_blocks.h"
#include "server/session_chain.h"

namespace {

class DroppingOutput : public server::CAudioEncOutput {
public:
    HeaderState GetAudioHeaderState() override { return {4, 2, false, true, -73.6}; }
    void SendData(CDataOverIp& packet) override { benchmark::DoNotOptimize(packet.GetHeader()); }
};

double ControllerRateKHz(int index) {
    return index <= 2 ? 31.25 : 62.5 / std::ldexp(1.0, index - 1);
}

std::vector<Vsp64fc> Tone(std::size_t count) {
    std::vector<Vsp64fc> x(count);
    for (std::size_t n = 0; n < count; ++n)
        x[n] = {0.5 * std::cos(0.05 * n), 0.5 * std::sin(0.05 * n)};
    return x;
}

// Arguments: server mode, bandwidth index.
void BM_SessionChain(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    const int index = static_cast<int>(state.range(1));
    CSinCosTable table;
    DroppingOutput output;
    dsptest::Head head(512);
    server::CSessionChain chain(table, &output, &head);
    head.SetSampleRate(ControllerRateKHz(index));
    chain.SelectRatePath(mode, index);
    chain.SetOutputShift(mode, 1000, 0);
    const std::vector<Vsp64fc> x = Tone(32768);
    for (auto _ : state) head.Push(x);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(x.size()));
    state.counters["rate_kHz"] = ControllerRateKHz(index);
}
BENCHMARK(BM_SessionChain)->ArgsProduct({{0, 1, 2}, {0, 6}});

// The peer: the encoder of each mode alone behind a head, at the mode's audio rate.
void BM_EncoderAlone(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    DroppingOutput output;
    dsptest::Head head(512);
    server::CDspAudioEnc encoder(mode == 0 ? 0 : 1, mode == 0 ? 2 : 1, mode == 0 ? 16 : 4, &output);
    head.Connect(&encoder);
    head.SetSampleRate(31.25);
    const std::vector<Vsp64fc> x = Tone(32768);
    for (auto _ : state) head.Push(x);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(x.size()));
}
BENCHMARK(BM_EncoderAlone)->DenseRange(0, 2);

}  // namespace
