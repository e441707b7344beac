#include "platform/usb/sim_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "testsupport/dsp_measure.h"

namespace platform {
namespace {

using Block = std::array<std::uint8_t, kSimBlockBytes>;

// Sign-extends 24 bits: bytes FF FF FF give 16777215, which is at least 2^23, so the result is -1.
std::int32_t Get24(const std::uint8_t* p) {
    const std::int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
    return v >= (1 << 23) ? v - (1 << 24) : v;
}

// `blocks` blocks of the source as complex samples, full scale 1.0.
std::vector<Vsp64fc> Record(SimSampleSource& source, const SimFrontEnd& fe, int blocks) {
    std::vector<Vsp64fc> x;
    Block block;
    for (int b = 0; b < blocks; ++b) {
        source.WriteBlock(block, fe);
        for (std::size_t i = 0; i < kSimBlockSamples; ++i)
            x.push_back({Get24(&block[6 * i]) / 8388608.0, Get24(&block[6 * i + 3]) / 8388608.0});
    }
    return x;
}

SimScene OneCarrier(double hz, double dbfs, SimModulation modulation = SimModulation::kNone) {
    SimScene scene;
    SimCarrier c;
    c.frequencyHz = hz;
    c.levelDbfs = dbfs;
    c.modulation = modulation;
    scene.carriers = {c};
    return scene;
}

TEST(SimSampleSource, CounterIsBitExactAndWrapsAt2To23) {
    // With no scene the source writes the counter, I = i and Q = -i.
    SimSampleSource source;
    SimFrontEnd fe;
    Block block;
    source.WriteBlock(block, fe);
    for (std::size_t i = 0; i < kSimBlockSamples; ++i) {
        ASSERT_EQ(Get24(&block[6 * i]), static_cast<std::int32_t>(i));
        ASSERT_EQ(Get24(&block[6 * i + 3]), -static_cast<std::int32_t>(i));
    }
    // A skipped block leaves a gap of 1024; 8192 blocks later the index wraps to 0.
    source.SkipBlock(fe);
    source.WriteBlock(block, fe);
    EXPECT_EQ(Get24(&block[0]), 2048);
    // Blocks 3 to 8191 are skipped, so the block written next is block 8192. Its index 8192 * 1024
    // = 2^23 wraps the 24-bit value to 0, while NextSampleIndex keeps counting to 8193 * 1024.
    for (int b = 3; b < 8192; ++b) source.SkipBlock(fe);
    source.WriteBlock(block, fe);
    EXPECT_EQ(Get24(&block[0]), 0);
    EXPECT_EQ(Get24(&block[6 * 1023 + 3]), -1023);
    EXPECT_EQ(source.NextSampleIndex(), 8193u * 1024u);
    // Restart puts the counter back to 0.
    source.Restart();
    source.WriteBlock(block, fe);
    EXPECT_EQ(Get24(&block[6 * 5]), 5);
}

struct CarrierCase {
    double rateHz, loHz, carrierHz, dbfs;
};

// Each carrier's offset from the LO lies inside half the rate, for example -100 kHz at 250 kS/s
// and 912 kHz at 2 MS/s.
const CarrierCase kCarriers[] = {
    {125000, 14000000, 14012345.6, -20},
    {250000, 7100000, 7000000, -40},
    {500000, 14000000, 14200000, -6},
    {1000000, 30000000, 29700000, -60},
    {2000000, 1000000, 1912000, -3},
};

TEST(SimSampleSource, CarrierLandsAtItsOffsetAndLevel) {
    constexpr int kBlocks = 16;
    for (const auto& c : kCarriers) {
        SimSampleSource source;
        source.UseScene(OneCarrier(c.carrierHz, c.dbfs));
        const auto x = Record(source, {c.rateHz, c.loHz, 0, false}, kBlocks);
        // At 125 kS/s, 16 blocks of 1024 samples give bins of about 7.6 Hz, and the frequency must
        // hold to a hundredth of that.
        const double bin = c.rateHz / x.size();
        const auto tone = testsupport::measureTone(x, c.rateHz);
        EXPECT_NEAR(tone.frequencyHz, c.carrierHz - c.loHz, 0.01 * bin) << c.carrierHz;
        EXPECT_NEAR(tone.levelDb, c.dbfs, 0.1) << c.carrierHz;
    }
}

TEST(SimSampleSource, OnlyWhatFallsInsideTheBandIsKept) {
    SimSampleSource source;
    source.UseScene(OneCarrier(14100000, -10));
    // A 100 kHz offset lies outside the ±62.5 kHz band at 125 kS/s. The result must be exactly
    // zero, with nothing folding in.
    const auto x = Record(source, {125000, 14000000, 0, false}, 4);
    EXPECT_EQ(testsupport::rms(x), 0.0);
}

TEST(SimSampleSource, AttenuatorStepsAreTenDbAndThePreamplifierAddsItsStep) {
    struct GainCase {
        int lossDb;
        bool preamplifier;
        double levelDb;
    };
    // Each 10 dB of attenuation lowers -20 dBFS by 10 dB, and the preamplifier raises it by 3.5 dB
    // (-20 to -16.5).
    const GainCase kCases[] = {{0, false, -20}, {10, false, -30}, {20, false, -40},
                               {30, false, -50}, {0, true, -16.5}, {30, true, -46.5}};
    for (const auto& c : kCases) {
        SimSampleSource source;
        source.UseScene(OneCarrier(10010000, -20));
        const auto x = Record(source, {250000, 10000000, c.lossDb, c.preamplifier}, 8);
        EXPECT_NEAR(testsupport::measureTone(x, 250000).levelDb, c.levelDb, 0.01) << c.lossDb;
    }
}

TEST(SimSampleSource, ModulationsPutTheirLinesWhereTheyBelong) {
    constexpr double kRate = 125000, kLo = 5000000, kF = 5020000, kL = -30;
    struct Line {
        double offsetHz;  // from the carrier
        double levelDb;   // relative to kL; below -100: must be absent
    };
    struct ModulationCase {
        SimModulation modulation;
        std::vector<Line> lines;
    };
    // Tone 1 kHz; AM depth 0.5 puts each sideband at 0.25; FM with beta 3 puts J0(3) on the
    // carrier and J1(3) on the first pair.
    const double j0 = 20 * std::log10(std::fabs(std::cyl_bessel_j(0.0, 3.0)));
    const double j1 = 20 * std::log10(std::fabs(std::cyl_bessel_j(1.0, 3.0)));
    const ModulationCase kCases[] = {
        {SimModulation::kAm, {{0, 0}, {1000, 20 * std::log10(0.25)}, {-1000, 20 * std::log10(0.25)}}},
        {SimModulation::kUsbTone, {{1000, 0}, {-1000, -120}, {0, -120}}},
        {SimModulation::kLsbTone, {{-1000, 0}, {1000, -120}, {0, -120}}},
        {SimModulation::kFm, {{0, j0}, {1000, j1}, {-1000, j1}}},
    };
    for (const auto& c : kCases) {
        SimSampleSource source;
        source.UseScene(OneCarrier(kF, kL, c.modulation));
        const auto x = Record(source, {kRate, kLo, 0, false}, 32);
        for (const auto& line : c.lines) {
            const double level = testsupport::levelAtDb(x, kRate, kF - kLo + line.offsetHz);
            // A line that must be absent has to be more than 100 dB below the carrier level kL.
            if (line.levelDb < -100) EXPECT_LT(level, kL - 100) << static_cast<int>(c.modulation);
            else EXPECT_NEAR(level, kL + line.levelDb, 0.1) << static_cast<int>(c.modulation) << " " << line.offsetHz;
        }
    }

    // CW: keyed on for half of each period.
    SimSampleSource source;
    SimScene scene = OneCarrier(kF, -10, SimModulation::kCw);
    scene.carriers[0].cwPeriodS = 0.016384;  // two blocks on, two off at 125 kS/s
    source.UseScene(scene);
    const auto x = Record(source, {kRate, kLo, 0, false}, 8);
    int on = 0;
    // At 125 kS/s the 0.016384 s period is 2048 samples, so 8 blocks of 1024 hold four periods,
    // each on for 1024 samples. The 0.1 threshold lies well below the -10 dBFS amplitude of about
    // 0.32.
    for (const auto& v : x) on += std::hypot(v.re, v.im) > 0.1;
    EXPECT_EQ(on, 4 * 1024);
}

TEST(SimSampleSource, NoiseHasItsDensity) {
    SimScene scene;
    scene.noiseDbfsPerHz = -140;
    for (double rate : {125000.0, 2000000.0}) {
        SimSampleSource source;
        source.UseScene(scene);
        const auto x = Record(source, {rate, 0, 0, false}, 32);
        // The density summed over the band: at 125 kS/s, -140 + 51 gives about -89 dBFS RMS.
        EXPECT_NEAR(20 * std::log10(testsupport::rms(x)), -140 + 10 * std::log10(rate), 0.2) << rate;
    }
}

TEST(SimSampleSource, ClippingFlagsTheNextBlockOnly) {
    SimSampleSource source;
    source.UseScene(OneCarrier(1000, 5));  // +5 dBFS clips unless attenuated
    const int lossDb[] = {30, 0, 30, 30, 0, 0, 30, 30};
    // Blocks 1, 4 and 5 clip at 0 dB, so blocks 2, 5 and 6 carry the flag in the lowest bit of
    // their first byte. Block 0 has no block before it and carries none.
    const int flag[] = {0, 0, 1, 0, 0, 1, 1, 0};
    Block block;
    for (std::size_t b = 0; b < std::size(lossDb); ++b) {
        source.WriteBlock(block, {125000, 0, lossDb[b], false});
        EXPECT_EQ(block[0] & 1, flag[b]) << b;
    }
}

}  // namespace
}  // namespace platform
