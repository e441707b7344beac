// ADPCM encode and decode of 512-sample packets against the G.726 codec of spandsp at
// 32 kbit/s (also 4 bits per sample), on the same samples, both packing two codes per byte.
// Items are samples.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

extern "C" {
#include <spandsp.h>
}

#include "engine/net/adpcm_g727.h"
#include "testsupport/signal_gen.h"

namespace {

// Each packet holds 512 samples, so the 4-bit codes fill kPacket / 2 = 256 bytes, two codes per
// byte.
constexpr int kPacket = 512;

// A tone with noise at about a quarter of full scale, like demodulated audio.
std::vector<int16_t> Samples() {
    const std::vector<double> tone = testsupport::realTone(kPacket, 31250.0, 1234.0, 6000.0);
    const std::vector<double> noise = testsupport::realNoise(kPacket, 1500.0, 3);
    std::vector<int16_t> s(kPacket);
    for (int i = 0; i < kPacket; ++i) {
        // The clamp keeps the sum of tone and noise inside the int16 range, so the cast cannot
        // wrap.
        s[i] = static_cast<int16_t>(std::clamp(tone[i] + noise[i], -32767.0, 32767.0));
    }
    return s;
}

void BM_AdpcmEncode(benchmark::State& state) {
    const std::vector<int16_t> x = Samples();
    std::vector<uint8_t> packet(kPacket / 2);
    // The encoder is never reset, so each timed pass carries on the adaptation from the pass
    // before rather than starting from the initial state.
    CQmAdpcmG727Encoder encoder;
    for (auto _ : state) {
        for (int k = 0; k < kPacket / 2; ++k) {
            // Encode returns 0..15, so the code of x[2k] fills the low nibble and the code of
            // x[2k+1], shifted by 4, the high one, and the byte never overflows.
            packet[k] =
                static_cast<uint8_t>(encoder.Encode(x[2 * k]) | encoder.Encode(x[2 * k + 1]) << 4);
        }
        benchmark::DoNotOptimize(packet.data());
    }
    state.SetItemsProcessed(state.iterations() * kPacket);
}
BENCHMARK(BM_AdpcmEncode);

void BM_AdpcmDecode(benchmark::State& state) {
    const std::vector<int16_t> x = Samples();
    std::vector<uint8_t> packet(kPacket / 2);
    CQmAdpcmG727Encoder encoder;
    // The packet is encoded once outside the timed loop, so only decoding is measured.
    for (int k = 0; k < kPacket / 2; ++k) {
        packet[k] =
            static_cast<uint8_t>(encoder.Encode(x[2 * k]) | encoder.Encode(x[2 * k + 1]) << 4);
    }
    std::vector<int16_t> y(kPacket);
    CQmAdpcmG727Decoder decoder;
    for (auto _ : state) {
        for (int k = 0; k < kPacket / 2; ++k) {
            // The low nibble is decoded first, as it was packed; packet[k] >> 4 of a byte is
            // already 0..15.
            y[2 * k] = decoder.Decode(packet[k] & 15);
            y[2 * k + 1] = decoder.Decode(packet[k] >> 4);
        }
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * kPacket);
}
BENCHMARK(BM_AdpcmDecode);

void BM_PeerG726Encode(benchmark::State& state) {
    std::vector<int16_t> x = Samples();
    std::vector<uint8_t> packet(kPacket / 2);
    // At 32000 bit/s the G.726 codec also spends 4 bits per sample, so its packet is the same 256
    // bytes.
    g726_state_t* g726 = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
    for (auto _ : state) {
        // g726_encode takes its length in samples (512).
        benchmark::DoNotOptimize(g726_encode(g726, packet.data(), x.data(), kPacket));
        benchmark::DoNotOptimize(packet.data());
    }
    g726_free(g726);
    state.SetItemsProcessed(state.iterations() * kPacket);
}
BENCHMARK(BM_PeerG726Encode);

void BM_PeerG726Decode(benchmark::State& state) {
    std::vector<int16_t> x = Samples();
    std::vector<uint8_t> packet(kPacket / 2);
    g726_state_t* encoder = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
    // The peer encoder only makes the packet; the decoder below starts from its own fresh state.
    g726_encode(encoder, packet.data(), x.data(), kPacket);
    g726_free(encoder);
    std::vector<int16_t> y(kPacket);
    g726_state_t* g726 = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
    for (auto _ : state) {
        // g726_decode takes its length in bytes of codes (256) and yields 512 samples.
        benchmark::DoNotOptimize(g726_decode(g726, y.data(), packet.data(), kPacket / 2));
        benchmark::DoNotOptimize(y.data());
    }
    g726_free(g726);
    state.SetItemsProcessed(state.iterations() * kPacket);
}
BENCHMARK(BM_PeerG726Decode);

}  // namespace
