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

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <numbers>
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

constexpr int kDemodTunedHz = 14000000;
constexpr double kAudioRateHz = 31250.0;
constexpr std::size_t kMeasured = 8192;  // the last audio samples measured (0.26 s)
constexpr double kFrequencyTolHz = 0.05;
constexpr double kSinadDb = 40.0;
constexpr double kRejectionDb = 100.0;

platform::SimCarrier Line(platform::SimModulation m, double toneHz) {
    platform::SimCarrier c;
    c.frequencyHz = kDemodTunedHz;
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
    setup.centerHz = kDemodTunedHz;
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

// Narrow FM at class 1: a 1 kHz tone at 3 kHz peak deviation (beta = 3), the band-pass
// 20 kHz wide, the discriminator at the IF rate fs = 31 250 S/s with the FM gain of classes 0
// and 1, 0.5, and the audio leaving at that rate without further filtering.
// - Level. The line's phase is beta sin(2 pi f n / fs); the discriminator's output is its
//   difference per sample over pi, a tone of amplitude (2 beta / pi) sin(pi f / fs) (the
//   difference of samples, not the derivative: 0.17 % below 2 D / fs), times the FM gain,
//   times the de-emphasis one-pole's gain |(1 - a) / (1 - a e^(-j 2 pi f / fs))|, a from the
//   bilinear transform of the time constant's corner. The chain's filters before it only
//   trim sidebands: the band-pass keeps 9 of them (to 9 kHz, clear of its 510 Hz transition
//   at 256 taps) and what it cuts, J10(3) = 1.3e-5 and beyond, moves the level by under
//   1e-4 dB; the half-band decimators are flat to 1e-7, and the measurement reads a level to
//   about 1e-4 dB. 0.001 dB is asked for.
// - Frequency: as for the other modes, 0.05 Hz.
// - SINAD: a sideband pair the chain loses leaves distortion at about its Bessel amplitude:
//   losing the 8th (J8(3) = 4.9e-4) about -66 dB, the 7th (2.5e-3) -52 dB, a passband of
//   Carson's 8 kHz about -27 dB. 60 dB is asked for: every pair to the 8th, 8 kHz from the
//   carrier, reaches the discriminator intact.
double DeemphasisGain(int microseconds, double toneHz, double rateHz) {
    if (microseconds == 0) return 1.0;
    const double corner = 1e6 / (2.0 * std::numbers::pi * microseconds);
    const double d = std::tan(std::numbers::pi * corner / rateHz);
    const double a = (1.0 - d) / (1.0 + d);
    const double w = 2.0 * std::numbers::pi * toneHz / rateHz;
    return (1.0 - a) / std::abs(1.0 - a * std::polar(1.0, -w));
}

TEST(Demodulation, NarrowFmGivesTheToneAtTheLevelItsDeviationImplies) {
    constexpr double kToneHz = 1000.0;
    constexpr double kDeviationHz = 3000.0;
    constexpr double kIfRateHz = 31250.0;
    constexpr double kFmGain = 0.5;
    for (const int deemphasisUs : {0, 50, 75}) {
        SCOPED_TRACE(testing::Message() << "de-emphasis " << deemphasisUs << " us");
        platform::SimScene scene;
        platform::SimCarrier fm = Line(platform::SimModulation::kFm, kToneHz);
        fm.fmDeviationHz = kDeviationHz;
        scene.carriers = {fm};
        AcceptanceRig rig(&scene);
        HarnessSetup setup;
        setup.centerHz = kDemodTunedHz;
        setup.mode = CDspDemodulator::kFm;
        setup.bandwidthIndex = 1;
        setup.filterTaps = 256;
        setup.passbandWidthHz = 20000;
        setup.fmDeemphasisUs = deemphasisUs;
        ASSERT_EQ(rig.harness->Start(setup), 1) << rig.harness->FailedStep();
        ASSERT_TRUE(rig.harness->WaitForAudio(static_cast<std::size_t>(SignalSeconds(1.0, 10.0) * kAudioRateHz)));
        rig.harness->Shutdown();
        const std::vector<double> audio = rig.harness->Audio();
        ASSERT_GE(audio.size(), kMeasured);
        const auto last = std::span<const double>(audio).last(kMeasured);

        const double beta = kDeviationHz / kToneHz;
        const double expected = kFmGain * 2.0 * beta / std::numbers::pi *
                                std::sin(std::numbers::pi * kToneHz / kIfRateHz) *
                                DeemphasisGain(deemphasisUs, kToneHz, kIfRateHz);
        const auto tone = testsupport::measureTone(last, kAudioRateHz);
        EXPECT_NEAR(tone.frequencyHz, kToneHz, kFrequencyTolHz);
        EXPECT_NEAR(tone.levelDb, 20.0 * std::log10(expected), 0.001);
        const double sinad = testsupport::sinadDb(last);
        EXPECT_GT(sinad, 60.0);
        RecordProperty("FM_" + std::to_string(deemphasisUs) + "us_sinad_db", std::to_string(sinad));
        RecordProperty("FM_" + std::to_string(deemphasisUs) + "us_level_error_db",
                       std::to_string(tone.levelDb - 20.0 * std::log10(expected)));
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

// The USB tone through the output stage, its main output a WAV file: 31 250 frames/s, and the
// last 0.26 s hold the 1000 Hz tone as at the shifter. The receiver and the sound output run
// on simulated clocks in lockstep, so the file holds exactly what the device played, whatever
// the machine's load (on real clocks a busy machine lets the device play silence past the
// stopped stream, into the measured end). The adaptive resampler follows a sink clock that is
// the receiver's own clock here; its rate offset is the loop's proportional answer to the
// queue's quantisation, one buffer (16.384 ms) at most: 4 tan(pi x 0.0016384) x 0.016384 =
// 3.4e-4, so 0.34 Hz at 1 kHz. 16-bit samples bound the SINAD near 90 dB for a tone near full
// scale; 40 dB is asked for as at the shifter.
TEST(Demodulation, UpperSidebandToneReachesTheWavSink) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("tolvane_acceptance_" + std::to_string(::getpid()) + ".wav");
    const double seconds = SignalSeconds(2.5, 10.0);
    {
        platform::SimScene scene;
        scene.carriers = {Line(platform::SimModulation::kUsbTone, 1000)};
        HarnessOptions options;
        options.audio = HarnessAudio::kWavSink;
        options.wavPath = path;
        AcceptanceRig rig(&scene, options, RigClock::kSimulated);
        HarnessSetup setup;
        setup.centerHz = kDemodTunedHz;
        setup.mode = CDspDemodulator::kUsb;
        setup.filterTaps = 256;
        ASSERT_EQ(rig.harness->Start(setup), 1) << rig.harness->FailedStep();
        // 2.5 s of signal (the long form: ten), so that the measured end lies past the sound
        // output's prefill and its rate loop's first second.
        ASSERT_TRUE(rig.RunSignal(seconds));
        platform::WavFileSink* wav = rig.harness->WavSink();
        ASSERT_NE(wav, nullptr);
        // The device starts with the first audio block, which leaves the output shifter
        // within the first 0.1 s of signal (a few blocks of each stage).
        EXPECT_GE(wav->GetFramesWritten(), static_cast<std::uint64_t>((seconds - 0.1) * kAudioRateHz));
        EXPECT_EQ(rig.harness->Out()->GetWaveOut()->GetDropped(), 0);
        EXPECT_FALSE(wav->Failed());
        rig.harness->Shutdown();  // the sink completes the file's header
    }
    int rateHz = 0;
    const std::vector<double> left = ReadWavLeft(path, rateHz);
    std::filesystem::remove(path);
    EXPECT_EQ(rateHz, 31250);
    ASSERT_GE(left.size(), kMeasured);
    const auto last = std::span<const double>(left).last(kMeasured);
    const double frequencyHz = testsupport::measureTone(last, kAudioRateHz).frequencyHz;
    EXPECT_NEAR(frequencyHz, 1000.0, 0.34);
    RecordProperty("WAV_frequency_error_hz", std::to_string(frequencyHz - 1000.0));
    const double sinad = testsupport::sinadDb(last);
    EXPECT_GT(sinad, kSinadDb);
    RecordProperty("WAV_sinad_db", std::to_string(sinad));
}

}  // namespace
}  // namespace acceptance
