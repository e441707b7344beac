// The three audio encoders of the session chain, a block of 512 samples at a time pushed in
// through a chain head as the acquisition's thread does, with a session output that drops
// every datagram; beside them the bare ADPCM codec on the same samples, already on the
// wire's scale, which is what the ADPCM block adds its conversion and header to.
// The chain delivers at most 31 250 samples per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/dsp/framework/tests/dsp_test_blocks.h"
#include "engine/net/adpcm_g727.h"
#include "engine/net/data_over_ip.h"
#include "server/audio_enc.h"

namespace {

constexpr int kBlock = server::CDspAudioEnc::kBlockLength;
constexpr int kBlocks = 64;

class DroppingOutput : public server::CAudioEncOutput {
public:
    HeaderState GetAudioHeaderState() override { return {4, 2, false, true, -73.6}; }
    void SendData(CDataOverIp& packet) override { benchmark::DoNotOptimize(packet.GetHeader()); }
};

std::vector<Vsp64fc> Audio() {
    std::vector<Vsp64fc> x(kBlocks * kBlock);
    for (size_t n = 0; n < x.size(); ++n) {
        x[n] = {0.5 * std::cos(0.2 * n) + 0.01 * std::sin(1.7 * n), 0.5 * std::sin(0.2 * n)};
    }
    return x;
}

template <int kCoding, int kChannels, int kBits>
void BM_AudioEnc(benchmark::State& state) {
    DroppingOutput output;
    dsptest::Head head(kBlock);
    server::CDspAudioEnc encoder(kCoding, kChannels, kBits, &output);
    head.Connect(&encoder);
    head.SetSampleRate(31.25);
    const std::vector<Vsp64fc> x = Audio();
    for (auto _ : state) head.Push(x);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(x.size()));
}

void BM_BareAdpcmCodec(benchmark::State& state) {
    CQmAdpcmG727Encoder encoder;
    std::vector<int16_t> wire;
    for (const Vsp64fc& v : Audio()) wire.push_back(AudioSampleToWire(v.re));
    std::vector<uint8_t> out(wire.size() / 2);
    for (auto _ : state) {
        for (size_t k = 0; k < out.size(); ++k) {
            out[k] = static_cast<uint8_t>(encoder.Encode(wire[2 * k]) |
                                          (encoder.Encode(wire[2 * k + 1]) << 4));
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(wire.size()));
}

BENCHMARK(BM_AudioEnc<0, 1, 16>)->Name("AudioEnc/PcmMono");
BENCHMARK(BM_AudioEnc<0, 2, 16>)->Name("AudioEnc/PcmIq");
BENCHMARK(BM_AudioEnc<1, 1, 4>)->Name("AudioEnc/Adpcm");
BENCHMARK(BM_BareAdpcmCodec)->Name("AudioEnc/BareAdpcmCodec");

}  // namespace
