#include "server/audio_enc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "engine/dsp/framework/tests/dsp_test_blocks.h"
#include "engine/net/adpcm_g727.h"
#include "engine/net/data_over_ip.h"
#include "engine/net/packet_bytes.h"

namespace {

using server::CAudioEncOutput;
using server::CDspAudioEnc;

constexpr int kBlock = CDspAudioEnc::kBlockLength;
constexpr double kRateHz = 31250.0;

// The session's output as the encoders see it: a header state the test sets, and every
// datagram sent kept as bytes.
class FakeOutput : public CAudioEncOutput {
public:
    HeaderState GetAudioHeaderState() override { return state; }
    void SendData(CDataOverIp& packet) override {
        const uint8_t* bytes = packet.GetHeader();
        datagrams.emplace_back(bytes, bytes + packet.GetLength());
    }

    HeaderState state;
    std::vector<std::vector<uint8_t>> datagrams;
};

// An encoder behind a chain head, as the session chain feeds it.
struct EncoderRig {
    EncoderRig(int coding, int channels, int bits) : encoder(coding, channels, bits, &output) {
        head.Connect(&encoder);
        head.SetSampleRate(kRateHz / 1000.0);
    }
    FakeOutput output;
    dsptest::Head head{kBlock};
    CDspAudioEnc encoder;
};

// The client's side: checks each datagram as its network input does, then decodes it (ADPCM
// low nibble first, a mono value used for I and Q, values read as v x 2^-13).
class ClientDecoder {
public:
    // False when the client would refuse the datagram.
    bool Decode(const std::vector<uint8_t>& datagram) {
        const int frames = packet_.Parse(datagram.data(), static_cast<int>(datagram.size()));
        if (frames <= 0) return false;
        const AudioPacketHeader h = packet_.GetAudioHeader();
        const uint8_t* p = packet_.GetPayload();
        for (int k = 0; k < frames; ++k) {
            if (h.coding == AudioPacketHeader::kCodingAdpcm) {
                const uint8_t byte = p[k / 2];
                const double v = AudioSampleFromWire(decoder_.Decode(k % 2 == 0 ? byte & 15 : byte >> 4));
                samples.push_back({v, v});
            } else if (h.channels == 1) {
                const double v = AudioSampleFromWire(packetbytes::LoadI16(p + 2 * k));
                samples.push_back({v, v});
            } else {
                samples.push_back({AudioSampleFromWire(packetbytes::LoadI16(p + 4 * k)),
                                   AudioSampleFromWire(packetbytes::LoadI16(p + 4 * k + 2))});
            }
        }
        return true;
    }

    std::vector<Vsp64fc> samples;

private:
    CDataAudioOverIp packet_;  // the client's: 512 frames of 16-bit I/Q at most
    CQmAdpcmG727Decoder decoder_;
};

// A complex tone of amplitude 0.5 at 1 kHz with a slow second tone in I only, so that I and Q
// differ and a swapped or dropped channel shows.
std::vector<Vsp64fc> Audio(int count) {
    std::vector<Vsp64fc> x(count);
    for (int n = 0; n < count; ++n) {
        const double w = 2.0 * std::numbers::pi * 1000.0 * n / kRateHz;
        x[n] = {0.5 * std::cos(w) + 0.2 * std::sin(0.11 * w), 0.5 * std::sin(w)};
    }
    return x;
}

// Signal over error in dB of y against x, from sample `from` on.
double SnrDb(const std::vector<double>& x, const std::vector<double>& y, size_t from) {
    double signal = 0.0, error = 0.0;
    for (size_t n = from; n < x.size(); ++n) {
        signal += x[n] * x[n];
        error += (x[n] - y[n]) * (x[n] - y[n]);
    }
    return 10.0 * std::log10(signal / (error + 1e-300));
}

TEST(DspAudioEnc, ClientDecodesWhatEachEncoderSends) {
    struct Case {
        const char* name;
        int coding, channels, bits;
        size_t datagramBytes;
        bool iq;           // Q carries the input's imaginary part, else a copy of I
        double minSnrDb;   // decoded against the input, once the ADPCM predictor has settled
    };
    const Case kCases[] = {
        // Truncation to steps of 2^-13 leaves an error of 0 to 1 step, 1/sqrt(3) step rms,
        // against 0.35 to 0.38 rms of signal: 74 to 74.7 dB.
        {"PCM mono", 0, 1, 16, 1034, false, 72.0},
        {"PCM I/Q", 0, 2, 16, 2058, true, 72.0},
        // A 4-bit code a sample: about 46 dB on these tones once the predictor follows them.
        {"ADPCM", 1, 1, 4, 266, false, 40.0},
    };
    constexpr int kBlocks = 16;
    const std::vector<Vsp64fc> x = Audio(kBlocks * kBlock);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EncoderRig rig(c.coding, c.channels, c.bits);
        rig.head.Push(x.data(), x.size() - 100);  // the last, partial block stays behind
        ASSERT_EQ(rig.output.datagrams.size(), size_t(kBlocks - 1));
        ClientDecoder client;
        for (const auto& d : rig.output.datagrams) {
            ASSERT_EQ(d.size(), c.datagramBytes);
            ASSERT_TRUE(client.Decode(d));
        }
        const size_t n = client.samples.size();
        ASSERT_EQ(n, size_t((kBlocks - 1) * kBlock));

        std::vector<double> inI, inQ, outI, outQ;
        for (size_t k = 0; k < n; ++k) {
            inI.push_back(x[k].re);
            inQ.push_back(x[k].im);
            outI.push_back(client.samples[k].re);
            outQ.push_back(client.samples[k].im);
        }
        const size_t settled = c.coding == 1 ? 2 * kBlock : 0;
        EXPECT_GT(SnrDb(inI, outI, settled), c.minSnrDb);
        if (c.iq) {
            EXPECT_GT(SnrDb(inQ, outQ, settled), c.minSnrDb);
        } else {
            EXPECT_EQ(outQ, outI);
        }
    }
}

TEST(DspAudioEnc, PcmFullScaleIs8191AndLouderSamplesClip) {
    EncoderRig rig(0, 2, 16);
    std::vector<Vsp64fc> x(kBlock, {0.0, 0.0});
    x[0] = {1.0, -1.0};
    x[1] = {5.0, -5.0};
    x[2] = {std::numeric_limits<double>::quiet_NaN(), 0.5};
    rig.head.Push(x);
    ASSERT_EQ(rig.output.datagrams.size(), 1u);
    const uint8_t* p = rig.output.datagrams[0].data() + AudioPacketHeader::kBytes;
    const int16_t expected[] = {8191, -8191, 32767, -32767, 0, 4095};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(packetbytes::LoadI16(p + 2 * i), expected[i]) << i;
}

// The header describes the chain as it was when the block left it.
TEST(DspAudioEnc, HeaderCarriesModeBandwidthFlagsAndLevel) {
    struct Case {
        CAudioEncOutput::HeaderState state;
        uint8_t modeBandwidth, flags, level;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case kCases[] = {
        {{4, 2, false, false, -73.6}, 0x42, 0, 73},
        {{8, 6, true, true, -130.0}, 0x86, 3, 130},
        {{0, 0, true, false, -20.9}, 0x00, 1, 20},
        {{6, 3, false, true, nan}, 0x63, 2, 130},
        // Only the low nibble of the bandwidth index fits.
        {{1, 17, false, false, 0.0}, 0x11, 0, 0},
    };
    for (int coding : {0, 1}) {
        EncoderRig rig(coding, 1, 16);
        for (const Case& c : kCases) {
            rig.output.state = c.state;
            rig.head.Push(Audio(kBlock));
        }
        ASSERT_EQ(rig.output.datagrams.size(), std::size(kCases));
        for (size_t i = 0; i < std::size(kCases); ++i) {
            const AudioPacketHeader h = AudioPacketHeader::Read(rig.output.datagrams[i].data());
            EXPECT_EQ(h.packetKind, 0) << i;
            EXPECT_EQ(h.coding, coding) << i;
            EXPECT_EQ(h.bitsPerSample, coding == 1 ? 4 : 16) << i;
            EXPECT_EQ(h.channels, 1) << i;
            EXPECT_EQ(h.length, rig.output.datagrams[i].size()) << i;
            EXPECT_EQ(h.modeBandwidth, kCases[i].modeBandwidth) << i;
            EXPECT_EQ(h.flags, kCases[i].flags) << i;
            EXPECT_EQ(h.level, kCases[i].level) << i;
            EXPECT_EQ(h.reserved, 0) << i;
        }
    }
}

// A coding or format the wire does not know makes an encoder that takes its blocks, so the
// chain runs on, and sends nothing.
TEST(DspAudioEnc, UnknownFormatsSendNothing) {
    const int kFormats[][3] = {{2, 1, 16}, {-1, 1, 16}, {0, 3, 16}, {0, 0, 16}, {0, 1, 8}};
    for (const auto& f : kFormats) {
        EncoderRig rig(f[0], f[1], f[2]);
        EXPECT_EQ(rig.encoder.GetPacket(), nullptr);
        rig.head.Push(Audio(3 * kBlock));
        EXPECT_TRUE(rig.output.datagrams.empty()) << f[0] << " " << f[1] << " " << f[2];
    }
}

}  // namespace
