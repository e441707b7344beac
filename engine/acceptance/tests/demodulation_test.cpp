// Acceptance check 3: scene signals demodulated through the controller, the audio taken at
// the output shifter (31.25 kS/s) and, for one mode, from the WAV file the main sound output
// writes.
//
// The figures the checks hold the engine to, and why:
// - Frequency: the audio tone is the modulating tone (AM, SAM), the line's distance from the
//   carrier (USB, LSB) or the pitch (CW, carrier on the tuned frequency). The receiver's and
//   the scene's clocks are the same clock, so the only error is the measurement's (about
//   1e-8 of a bin): 0.05 Hz.
// - SINAD: the scene has no noise and its carrier sits at -30 dBFS, 110 dB over the 24-bit
//   quantisation; the band-pass's stopband (Kaiser, beta 13: about 127 dB) and the audio
//   low-pass (beta 8: about 80 dB) leave the AGC's gain ripple and the demodulators' own
//   distortion as the limit. 40 dB (1 % of the tone) is what a listener's ear and a decoder
//   need and is far below each of those limits.
// - Opposite sideband: a line of equal level on the other side of the carrier lies at least
//   1300 Hz outside the 2400 Hz passband (USB: the line at -1700 Hz against the edge at
//   +300 Hz; LSB: the line at +1000 Hz against the edge at -300 Hz), and a 256-tap Kaiser band-pass with beta 13 at the class-2 IF
//   (15.625 kS/s) has a transition of (127 - 7.95) / (2.285 x 255) rad, about 510 Hz, and a
//   stopband about 127 dB down (beta = 0.1102 (A - 8.7)). 100 dB is asked for: the design's
//   depth less margin for rounding; a leak through the filter or a wrong output shift shows
//   at 0 dB (both lines pass with no passband set).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <unistd.h>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "engine/acceptance/tests/acceptance_rig.h"
#include "engine/dsp/demod/demodulator.h"
#include "testsupport/dsp_measure.h"

namespace acceptance {
namespace {

constexpr int kTunedHz = 14000000;
constexpr double kAudioRateHz = 31250.0;
constexpr std::size_t kMeasured = 8192;  // the last audio samples measured (0.26 s)
constexpr double kFrequencyTolHz = 0.05;
constexpr double kSinadDb = 40.0;
constexpr double kRejectionDb = 100.0;

platform::SimCarrier Line(platform::SimModulation m, double toneHz) {
    platform::SimCarrier c;
    c.frequencyHz = kTunedHz;
    c.levelDbfs = -30.0;
    c.modulation = m;
    c.toneHz = toneHz;
    c.amDepth = 0.5;
    c.cwPeriodS = 1000.0;  // keyed on for the whole check
    return c;
}

struct Audio {
    std::vector<double> samples;
    std::span<const double> Last() const { return std::span<const double>(samples).last(kMeasured); }
};

// One second of signal (the long form: ten) through the harness in `mode` at class t.
Audio Demodulate(const platform::SimScene& scene, int mode, int t, int widthHz) {
    AcceptanceRig rig(&scene);
    HarnessSetup setup;
    setup.centerHz = kTunedHz;
    setup.mode = mode;
    setup.bandwidthIndex = t;
    setup.filterTaps = 256;
    setup.passbandWidthHz = widthHz;
    EXPECT_EQ(rig.harness->Start(setup), 1) << rig.harness->FailedStep();
    const auto wanted = static_cast<std::size_t>(SignalSeconds(1.0, 10.0) * kAudioRateHz);
    EXPECT_TRUE(rig.harness->WaitForAudio(wanted));
    rig.harness->Shutdown();
    return {rig.harness->Audio()};
}

struct ModeCase {
    const char* name;
    int mode;
    int t;
    int widthHz;  // the passband, centred on the middle of the IF
    std::vector<platform::SimCarrier> lines;
    double audioHz;     // the wanted tone
    double rejectedHz;  // the opposite sideband's tone, 0: none
};

TEST(Demodulation, ModesGiveTheirToneCleanAndRejectTheOppositeSideband) {
    using M = platform::SimModulation;
    const ModeCase cases[] = {
        {"AM", CDspDemodulator::kAm, 2, 6000, {Line(M::kAm, 1000)}, 1000, 0},
        {"SAM", CDspDemodulator::kSam, 2, 6000, {Line(M::kAm, 1000)}, 1000, 0},
        {"USB", CDspDemodulator::kUsb, 2, 2400, {Line(M::kUsbTone, 1000), Line(M::kLsbTone, 1700)}, 1000, 1700},
        {"LSB", CDspDemodulator::kLsb, 2, 2400, {Line(M::kUsbTone, 1000), Line(M::kLsbTone, 1700)}, 1700, 1000},
        {"CW", CDspDemodulator::kCw, 5, 500, {Line(M::kCw, 0)}, 700, 0},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        platform::SimScene scene;
        scene.carriers = c.lines;
        const Audio audio = Demodulate(scene, c.mode, c.t, c.widthHz);
        ASSERT_GE(audio.samples.size(), kMeasured);
        const auto tone = testsupport::measureTone(audio.Last(), kAudioRateHz);
        EXPECT_NEAR(tone.frequencyHz, c.audioHz, kFrequencyTolHz);
        const double sinad = testsupport::sinadDb(audio.Last());
        EXPECT_GT(sinad, kSinadDb);
        RecordProperty(std::string(c.name) + "_sinad_db", std::to_string(sinad));
        if (c.rejectedHz > 0) {
            const double other = testsupport::levelAtDb(audio.Last(), kAudioRateHz, c.rejectedHz);
            EXPECT_LT(other - tone.levelDb, -kRejectionDb);
            RecordProperty(std::string(c.name) + "_rejection_db", std::to_string(tone.levelDb - other));
        }
    }
}

}  // namespace
}  // namespace acceptance

namespace acceptance {
namespace {

// The samples of the left channel of a 16-bit stereo WAV file, scaled to +-1; empty when the
// file is not one.
std::vector<double> ReadWavLeft(const std::filesystem::path& path, int& rateHz) {
    std::vector<double> left;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return left;
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    const auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
    };
    if (bytes.size() < 12 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF") return left;
    int channels = 0;
    int bits = 0;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id(bytes.begin() + at, bytes.begin() + at + 4);
        const std::size_t size = u32(at + 4);
        const std::size_t body = at + 8;
        if (body + size > bytes.size()) break;
        if (id == "fmt " && size >= 16) {
            channels = bytes[body + 2] | bytes[body + 3] << 8;
            rateHz = static_cast<int>(u32(body + 4));
            bits = bytes[body + 14] | bytes[body + 15] << 8;
        } else if (id == "data" && channels == 2 && bits == 16) {
            for (std::size_t k = body; k + 4 <= body + size; k += 4)
                left.push_back(static_cast<std::int16_t>(bytes[k] | bytes[k + 1] << 8) / 32768.0);
        }
        at = body + size + (size & 1);
    }
    return left;
}

// The USB tone through the output stage in real time (paced receiver), its main output a WAV
// file: 31 250 frames/s, and the last 0.26 s hold the 1000 Hz tone as at the shifter. The
// adaptive resampler follows a sink clock that is the receiver's own clock here, so its ratio
// stays within the loop's reach of 1 (well under 300 ppm): 0.3 Hz at 1 kHz. 16-bit samples
// bound the SINAD near 90 dB for a tone near full scale; 40 dB is asked for as at the shifter.
TEST(Demodulation, UpperSidebandToneReachesTheWavSink) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("tolvane_acceptance_" + std::to_string(::getpid()) + ".wav");
    {
        platform::SimScene scene;
        scene.carriers = {Line(platform::SimModulation::kUsbTone, 1000)};
        HarnessOptions options;
        options.audio = HarnessAudio::kWavSink;
        options.wavPath = path;
        AcceptanceRig rig(&scene, options, /*paced=*/true);
        HarnessSetup setup;
        setup.centerHz = kTunedHz;
        setup.mode = CDspDemodulator::kUsb;
        setup.filterTaps = 256;
        ASSERT_EQ(rig.harness->Start(setup), 1) << rig.harness->FailedStep();
        // Until the file holds 2.5 s of audio (the long form: ten), so that the measured end
        // lies past the sound output's prefill and its rate loop's first second, looking at
        // each main spectrum frame (about every 20 ms); a minute at most.
        const auto frames = static_cast<std::uint64_t>(SignalSeconds(2.5, 10.0) * kAudioRateHz);
        platform::WavFileSink* wav = rig.harness->WavSink();
        ASSERT_NE(wav, nullptr);
        for (int frame = 1; wav->GetFramesWritten() < frames && frame < 3000; ++frame)
            ASSERT_TRUE(rig.harness->WaitForMainSpectra(frame));
        EXPECT_GE(wav->GetFramesWritten(), frames);
        EXPECT_FALSE(wav->Failed());
        rig.harness->Shutdown();  // the sink completes the file's header
    }
    int rateHz = 0;
    const std::vector<double> left = ReadWavLeft(path, rateHz);
    std::filesystem::remove(path);
    EXPECT_EQ(rateHz, 31250);
    ASSERT_GE(left.size(), kMeasured);
    const auto last = std::span<const double>(left).last(kMeasured);
    EXPECT_NEAR(testsupport::measureTone(last, kAudioRateHz).frequencyHz, 1000.0, 0.3);
    const double sinad = testsupport::sinadDb(last);
    EXPECT_GT(sinad, kSinadDb);
    RecordProperty("WAV_sinad_db", std::to_string(sinad));
}

}  // namespace
}  // namespace acceptance
