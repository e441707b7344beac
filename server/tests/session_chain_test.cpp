/*
 * Tests the session's audio chain by driving a test head at the controller's rate and decoding
 * what reaches a recording output. The main test runs every mode, bandwidth index and real/complex
 * flag and checks the selected encoder, its sample rate, the datagram rate and the decoded tone.
 * The other tests cover out-of-range selections, a frequency shift, and the head being
 * disconnected when the chain is destroyed. Each test follows the same order: set the head's rate,
 * call SelectRatePath, call SetOutputShift, then Push samples, which the chain turns into
 * datagrams.
 */
#include "server/session_chain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/dsp/filters/sin_cos_table.h"
#include "engine/dsp/framework/tests/dsp_test_blocks.h"
#include "server/tests/output_rig.h"
#include "testsupport/dsp_measure.h"
#include "testsupport/signal_gen.h"

namespace {

using server::CAudioEncOutput;
using server::CSessionChain;

// Copies each packet as GetLength bytes starting at its header pointer, so the datagrams can still
// be decoded after the chain has run.
class RecordingOutput : public CAudioEncOutput {
public:
    HeaderState GetAudioHeaderState() override { return {}; }
    void SendData(CDataOverIp& packet) override {
        const std::uint8_t* bytes = packet.GetHeader();
        datagrams.emplace_back(bytes, bytes + packet.GetLength());
    }
    std::vector<std::vector<std::uint8_t>> datagrams;
};

struct ChainRig {
    // Members are built in declaration order, so the table, head and output exist before the chain
    // that takes them. The chain is declared last, so it is also destroyed first.
    ChainRig() : chain(table, &output, &head) {}
    CSinCosTable table;
    dsptest::Head head{512};
    RecordingOutput output;
    CSessionChain chain;
};

// The controller's output rate of a bandwidth index, kS/s.
double ControllerRateKHz(int index) {
    // 2^(index-1) halves the rate for each index above 2. For example, index 3 gives 62.5 / 4 =
    // 15.625 kS/s, index 4 gives 7.8125, and index 6 gives 1.953125. Indices 0 to 2 stay at 31.25.
    return index <= 2 ? 31.25 : 62.5 / std::ldexp(1.0, index - 1);
}

TEST(SessionChain, EachModeAndBandwidthGivesItsAudioRateEncoderAndTone) {
    constexpr double kToneHz = 200.0;
    constexpr double kSeconds = 4.0;
    // Audio rate at the encoders by server mode, kS/s.
    const double kModeRate[3][7] = {
        {31.25, 31.25, 31.25, 15.625, 15.625, 15.625, 15.625},
        {15.625, 15.625, 15.625, 15.625, 15.625, 15.625, 15.625},
        {7.8125, 7.8125, 7.8125, 7.8125, 7.8125, 7.8125, 7.8125},
    };
    // The mode table does not always match the controller's rate. At index 4 the controller gives
    // 7.8125 kS/s, but mode 0 expects 15.625 at the encoder, so the chain has to raise the rate.
    // Mode 2 expects 7.8125 at every index.
    for (int mode = 0; mode < 3; ++mode) {
        for (int index = 0; index <= 6; ++index) {
            for (int realOutput = 0; realOutput <= 1; ++realOutput) {
                SCOPED_TRACE(testing::Message()
                             << "mode " << mode << " index " << index << " real " << realOutput);
                ChainRig r;
                r.head.SetSampleRate(ControllerRateKHz(index));
                r.chain.SelectRatePath(mode, index);
                r.chain.SetOutputShift(mode, 0, realOutput);
                // Any nonzero mode expects ADPCM. Mode 0 expects mono PCM for a real output and
                // two-channel IQ PCM otherwise.
                const int encoder = mode != 0         ? CSessionChain::kAdpcm
                                    : realOutput != 0 ? CSessionChain::kPcmMono
                                                      : CSessionChain::kPcmIq;
                EXPECT_EQ(r.chain.CodecSwitch().GetSelected(), encoder);
                const double rateKHz = kModeRate[mode][index];
                EXPECT_DOUBLE_EQ(r.chain.Encoder(encoder).GetSampleRate(), rateKHz);

                // Four seconds of input at the controller's rate; index 0 gives 4 × 31250 = 125000
                // samples.
                const auto count =
                    static_cast<std::size_t>(kSeconds * ControllerRateKHz(index) * 1000);
                r.head.Push(
                    testsupport::complexTone(count, ControllerRateKHz(index) * 1000, kToneHz, 0.5));
                // Datagrams per second: the audio rate / 512, within 2 %.
                const double datagramRate = r.output.datagrams.size() / kSeconds;
                // For example, 31.25 kS/s / 512 gives about 61.04 datagrams per second, and 2 % of
                // that is about 1.22.
                EXPECT_NEAR(datagramRate, rateKHz * 1000 / 512, 0.02 * rateKHz * 1000 / 512);

                output_rig::AudioDecoder client;
                for (const auto& d : r.output.datagrams) {
                    ASSERT_TRUE(client.Decode(d));
                    const AudioPacketHeader h = AudioPacketHeader::Read(d.data());
                    EXPECT_EQ(h.coding, encoder == CSessionChain::kAdpcm ? 1 : 0);
                    EXPECT_EQ(h.channels, encoder == CSessionChain::kPcmIq ? 2 : 1);
                }
                // The tone's real part comes out at its frequency and level; the filters
                // and the ADPCM predictor settle over the first 2048 samples.
                ASSERT_GT(client.real.size(), 2048u + 8192u);
                // Skips the 2048 samples of settling and measures the 8192 after them.
                const std::span<const double> settled(client.real.data() + 2048, 8192);
                const auto tone = testsupport::measureTone(settled, rateKHz * 1000);
                EXPECT_NEAR(tone.frequencyHz, kToneHz, 0.5);
                // An amplitude of 0.5 is 20·log10(0.5) ≈ −6.02 dB.
                EXPECT_NEAR(tone.levelDb, 20 * std::log10(0.5), 0.5);
            }
        }
    }
}

TEST(SessionChain, OutOfRangeModesAndIndicesChangeOnlyWhatTheyShould) {
    struct Case {
        int mode, index;
        int rate;  // rateSwitch position afterwards, -1 none
        int interp[3];
    };
    // From the start state: no rate position, every interpolator switch through (1).
    const Case kCases[] = {
        {3, 2, -1, {1, 1, 1}},  // unknown mode
        {-1, 2, -1, {1, 1, 1}},
        {1, 7, -1, {1, 1, 1}},  // index above 6: nothing on ADSL and GPRS
        {2, 9, -1, {1, 1, 1}},
        {0, 7, 2, {1, 1, 1}},    // ... and only the full-rate position on a LAN
        {0, -1, -1, {1, 1, 1}},  // a negative index changes nothing
        {2, 6, 2, {1, 1, 0}},
    };
    // Each case gets a fresh rig, so every row starts from the same state.
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " index " << c.index);
        ChainRig r;
        r.chain.SelectRatePath(c.mode, c.index);
        EXPECT_EQ(r.chain.RateSwitch().GetSelected(), c.rate);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(r.chain.InterpSwitch(k).GetSelected(), c.interp[k]);
    }
    // An unknown mode codes ADPCM, whatever the flag.
    ChainRig r;
    r.chain.SetOutputShift(5, 0, 1);
    EXPECT_EQ(r.chain.CodecSwitch().GetSelected(), CSessionChain::kAdpcm);
}

TEST(SessionChain, OutputShiftMovesTheTone) {
    ChainRig r;
    r.head.SetSampleRate(31.25);
    r.chain.SelectRatePath(0, 1);
    // Mode 0 at index 1 keeps 31.25 kS/s, so the 200 Hz tone shifted by 1500 Hz should measure
    // 1700 Hz.
    r.chain.SetOutputShift(0, 1500, 0);
    // 31250 samples at 31250 S/s is one second of tone.
    r.head.Push(testsupport::complexTone(31250, 31250, 200.0, 0.5));
    output_rig::AudioDecoder client;
    for (const auto& d : r.output.datagrams) ASSERT_TRUE(client.Decode(d));
    const std::span<const double> settled(client.real.data() + 2048, client.real.size() - 2048);
    EXPECT_NEAR(testsupport::measureTone(settled, 31250).frequencyHz, 1700.0, 0.5);
}

TEST(SessionChain, DestroyedChainLeavesTheControllerOutputUnconnected) {
    CSinCosTable table;
    dsptest::Head head{512};
    RecordingOutput output;
    {
        CSessionChain chain(table, &output, &head);
        // While the chain exists, its consumer is the head's downstream.
        EXPECT_EQ(head.GetDownstream(), chain.GetConsumer());
    }
    EXPECT_EQ(head.GetDownstream(), nullptr);
    head.SetSampleRate(31.25);
    // The test passes if this Push returns with no downstream attached.
    head.Push(testsupport::complexTone(2048, 31250, 200.0, 0.5));  // runs into nothing
}

}  // namespace
