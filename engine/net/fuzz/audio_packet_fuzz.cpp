// Fuzz target: an audio datagram as the client takes it, its packet check (Parse) and both
// decoders of the payload: the 16-bit samples (mono, or I/Q pairs) and the 4-bit ADPCM codes.
// The input is the datagram. Every accepted payload goes through both decoders, whatever its
// coding; its first kAdpcmCodes codes go through the ADPCM decoder a few times over, so that
// its adaptation reaches its limits. Beyond "no crash", each input must give
//   - from Parse, -1 or the frames of a datagram whose length field is its size, of one of the
//     three formats a server sends, whose payload is whole frames within the packet;
//   - samples of magnitude 4 at most from the 16-bit decoding;
//   - an ADPCM decoder whose scale factor and predictor poles stay within their bounds (the
//     poles within the stable region), returns its reconstruction, and ignores the bits above
//     the code: a second decoder fed the same codes with other high bits gives the same samples.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/net/adpcm_g727.h"
#include "engine/net/data_over_ip.h"
#include "engine/net/packet_bytes.h"
#include "primitives/cpu_features.h"

namespace {

constexpr int kAdpcmPasses = 4;
// The codes of one datagram the client decodes at most (512 frames).
constexpr int kAdpcmCodes = 512;

[[noreturn]] void Fail(const char* what, double detail) {
    std::fprintf(stderr, "audio_packet: %s [%g]\n", what, detail);
    std::abort();
}

void CheckState(const CQmAdpcmG727& d) {
    const double y = d.GetScaleFactor();
    if (!(y >= 1.06 && y <= 10.0)) Fail("scale factor out of bounds", y);
    const double a1 = d.GetPole1();
    const double a2 = d.GetPole2();
    if (!(std::fabs(a2) <= 0.75)) Fail("pole 2 out of bounds", a2);
    if (!(std::fabs(a1) <= 0.9375 - a2 + 1e-12)) Fail("pole 1 out of the stable region", a1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vspStartUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65535) return 0;
    const int count = static_cast<int>(size);
    static CDataAudioOverIp packet;
    const int frames = packet.Parse(data, count);
    if (frames == -1) return 0;

    const AudioPacketHeader h = packet.GetAudioHeader();
    const bool pcm =
        h.coding == AudioPacketHeader::kCodingPcm && h.bitsPerSample == 16 &&
        (h.channels == 1 || h.channels == 2);
    const bool adpcm =
        h.coding == AudioPacketHeader::kCodingAdpcm && h.bitsPerSample == 4 && h.channels == 1;
    const int payload = count - AudioPacketHeader::kBytes;
    if (h.length != count || (!pcm && !adpcm) || frames < 0 || frames > packet.GetFrameCapacity() ||
        payload > packet.GetPayloadCapacity() || frames * h.bitsPerSample * h.channels != payload * 8) {
        Fail("Parse accepted a datagram it should refuse", frames);
    }
    const std::uint8_t* bytes = packet.GetPayload();
    if (std::memcmp(bytes, data + AudioPacketHeader::kBytes, static_cast<std::size_t>(payload)) !=
        0) {
        Fail("payload not copied", payload);
    }

    // The 16-bit decoding, as mono and as I/Q pairs.
    for (int k = 0; k + 2 <= payload; k += 2) {
        const double v = AudioSampleFromWire(packetbytes::LoadI16(bytes + k));
        if (!(std::fabs(v) <= 4.0)) Fail("16-bit sample out of range", v);
    }

    // The ADPCM decoding: two codes a byte, the low nibble first.
    CQmAdpcmG727Decoder decoder;
    CQmAdpcmG727Decoder twin;
    const int codes = std::min(2 * payload, kAdpcmCodes);
    for (int pass = 0; pass < kAdpcmPasses; ++pass) {
        for (int k = 0; k < codes; ++k) {
            const std::uint8_t b = bytes[k / 2];
            const std::uint8_t code = (k % 2 == 0) ? (b & 0x0F) : (b >> 4);
            const std::int16_t s = decoder.Decode(code);
            if (pass == 0) {
                // Bits above the code are ignored.
                const std::int16_t t = twin.Decode(static_cast<std::uint8_t>(code | (b & 0xF0)));
                if (s != t) Fail("decoders fed the same codes differ", k);
            }
            if (s != decoder.GetReconstruction()) Fail("sample is not the reconstruction", s);
            CheckState(decoder);
        }
    }
    return 0;
}
