// The sound output against a device clock that runs fast or slow: the loop holds the queue
// at its target, and a tone comes out at its frequency through both resampling paths.
#include "engine/receiver/wave_out.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/dsp/framework/tests/dsp_test_blocks.h"
#include "engine/dsp/demod/volume.h"
#include "engine/receiver/tests/wave_out_rig.h"
#include "testsupport/dsp_measure.h"
#include "testsupport/signal_gen.h"

namespace {

using waveouttest::kBlockSeconds;
using waveouttest::RampBlock;
using waveouttest::Rig;
using waveouttest::SimulatedDevice;

TEST(CWaveOut, HoldsTheQueueAtItsTargetAgainstADeviceClockThatRunsFastOrSlow) {
    // Over a minute a 300 ppm error moves an uncorrected queue by 18 ms, about one buffer;
    // 3000 ppm would move it by 11 buffers. The loop's integrator needs about 40 s to take
    // over from its proportional term, so the larger error is still a few buffers off its
    // target after a minute, but nothing is lost and the offset has nearly absorbed it.
    const struct {
        double ppm;
        int maxDeviation;     // buffers from the target once settled
        bool offsetAbsorbed;  // mean offset of the last 20 s within 15 % of the error
    } kCases[] = {
        {300.0, 1, false}, {-300.0, 1, false}, {3000.0, 5, true}, {-3000.0, 5, true},
    };
    const int kBlocks = static_cast<int>(60.0 / kBlockSeconds);
    const int kSettled = static_cast<int>(20.0 / kBlockSeconds);
    for (const bool takes31250 : {true, false}) {
        for (const auto& c : kCases) {
            Rig rig(SimulatedDevice(c.ppm, takes31250));
            rig.sink->keep = false;
            ASSERT_EQ(rig.out->Open(), 1);
            ASSERT_EQ(rig.out->GetDeviceRateHz(), takes31250 ? 31250 : 48000);
            rig.out->SetAdaptive(1);
            const int latency = rig.out->GetLatency();
            int droppedWhenSettled = 0, lowest = CAudioRing::kSlots, highest = 0;
            double offsetSum = 0.0;
            for (int b = 0; b < kBlocks; ++b) {
                if (b == kSettled) droppedWhenSettled = rig.out->GetDropped();
                if (b >= kSettled) {
                    // What the loop sees as the block arrives.
                    const int queued = rig.out->GetQueued();
                    lowest = std::min(lowest, queued);
                    highest = std::max(highest, queued);
                }
                const auto block = RampBlock(b);
                rig.WriteAndPlay(block.data());
                if (b >= kBlocks - kSettled) offsetSum += rig.out->GetLoop().GetRateOffset();
            }
            SCOPED_TRACE(testing::Message() << c.ppm << " ppm, device at "
                                            << rig.out->GetDeviceRateHz() << " Hz");
            EXPECT_GE(lowest, latency - c.maxDeviation);
            EXPECT_LE(highest, latency + c.maxDeviation);
            EXPECT_EQ(rig.out->GetDropped(), droppedWhenSettled);
            // A fast device (plus) needs more output per input frame: a negative offset.
            const double meanOffset = offsetSum / kSettled;
            EXPECT_LT(meanOffset * c.ppm, 0.0);
            if (c.offsetAbsorbed) {
                EXPECT_NEAR(-meanOffset, c.ppm * 1e-6, 0.15 * std::fabs(c.ppm) * 1e-6);
            }
        }
    }
}

constexpr double kToneHz = 1000.0;
constexpr double kTonePpm = 3000.0;

// Plays a 1 kHz tone at half scale through the volume control into the sound output on a
// device 3000 ppm fast, so that the loop keeps the resampler busy; returns the last 65 536
// left samples the device played, full scale 1.
std::vector<double> PlayTone(bool takes31250) {
    Rig rig(SimulatedDevice(kTonePpm, takes31250));
    dsptest::Head head(512);
    CDspVolumeCtl volume;
    head.Connect(&volume);
    volume.Connect(rig.out.get());
    head.SetSampleRate(31.25);
    EXPECT_EQ(rig.out->Open(), 1);
    rig.out->SetAdaptive(1);
    const int kBlocks = static_cast<int>(20.0 / kBlockSeconds);
    const std::vector<Vsp64fc> tone =
        testsupport::complexTone(512 * static_cast<size_t>(kBlocks), 31250.0, kToneHz, 0.5);
    for (int b = 0; b < kBlocks; ++b) {
        head.Push(tone.data() + 512 * b, 512);
        rig.sink->AdvanceClock(kBlockSeconds);
    }
    const auto& f = rig.sink->frames;
    const size_t n = 65536;
    std::vector<double> left(n);
    for (size_t i = 0; i < n; ++i) left[i] = f[f.size() - 2 * (n - i)] / 32768.0;
    volume.Disconnect();
    head.Disconnect();
    return left;
}

// The same tone taken to 48 000 frames/s by two-tap linear interpolation, as the linear
// resampler would at that ratio.
std::vector<double> LinearTo48k() {
    const double step = 31250.0 / 48000.0;  // input frames per output frame
    const std::vector<double> in = testsupport::realTone(120000, 31250.0, kToneHz, 0.5);
    std::vector<double> out(65536);
    for (size_t k = 0; k < out.size(); ++k) {
        const double x = 1000.0 + k * step;
        const auto i = static_cast<size_t>(x);
        const double p = x - i;
        out[k] = std::trunc(32767.0 * ((1.0 - p) * in[i] + p * in[i + 1])) / 32768.0;
    }
    return out;
}

// The strongest image of a 31 250 frames/s stream in a record at 48 000 frames/s whose tone
// came out at toneHz: images lie at 31 250 +- 1 kHz, scaled as the tone was, folded into
// 0..24 kHz.
double StrongestImageDbc(const std::vector<double>& x, double toneHz) {
    const double scale = toneHz / kToneHz;
    const double tone = testsupport::measureTone(x, 48000.0).levelDb;
    double worst = -400.0;
    for (const double image : {31250.0 - kToneHz, 31250.0 + kToneHz}) {
        double f = image * scale;
        if (f > 24000.0) f = 48000.0 - f;
        worst = std::max(worst, testsupport::levelAtDb(x, 48000.0, f) - tone);
    }
    return worst;
}

TEST(CWaveOut, PlaysA1kHzToneThroughTheLinearAndTheBandLimitedPath) {
    const std::vector<double> linear = PlayTone(true);
    const std::vector<double> converted = PlayTone(false);
    // Counted in the device's frames, the tone lies between 1 kHz (no correction yet) and
    // 1 kHz / (1 + 3000 ppm) (the clock error fully absorbed).
    const auto toneLinear = testsupport::measureTone(linear, 31250.0);
    const auto toneConverted = testsupport::measureTone(converted, 48000.0);
    for (const auto& t : {toneLinear, toneConverted}) {
        EXPECT_GT(t.frequencyHz, kToneHz / (1.0 + kTonePpm * 1e-6) - 0.1);
        EXPECT_LT(t.frequencyHz, kToneHz + 0.1);
        EXPECT_NEAR(t.amplitude, 0.5, 0.01);
    }
    const auto spurLinear = testsupport::strongestSpur(linear, 31250.0);
    const auto spurConverted = testsupport::strongestSpur(converted, 48000.0);
    const double imagesConverted = StrongestImageDbc(converted, toneConverted.frequencyHz);
    const double imagesLinear48k = StrongestImageDbc(LinearTo48k(), kToneHz);
    std::printf("tone %.3f Hz (31 250) and %.3f Hz (48 000); strongest spur %.1f dBc at "
                "%.1f Hz (31 250), %.1f dBc at %.1f Hz (48 000); images at 48 000 %.1f dBc, "
                "%.1f dBc by linear interpolation\n",
                toneLinear.frequencyHz, toneConverted.frequencyHz, spurLinear.levelDbc,
                spurLinear.frequencyHz, spurConverted.levelDbc, spurConverted.frequencyHz,
                imagesConverted, imagesLinear48k);
    RecordProperty("spur_dbc_31250", std::to_string(spurLinear.levelDbc));
    RecordProperty("spur_dbc_48000", std::to_string(spurConverted.levelDbc));
    RecordProperty("images_dbc_48000", std::to_string(imagesConverted));
    // Linear interpolation to 48 kHz leaves images near -60 dBc; the band-limited path
    // must keep them far below that.
    EXPECT_GT(imagesLinear48k, -65.0);
    EXPECT_LT(imagesConverted, -90.0);
    EXPECT_LT(imagesConverted, imagesLinear48k - 30.0);
    // Everything else either path adds (the interpolation's and the loop's modulation)
    // stays below -50 dBc.
    EXPECT_LT(spurLinear.levelDbc, -50.0);
    EXPECT_LT(spurConverted.levelDbc, -50.0);
}

}  // namespace
