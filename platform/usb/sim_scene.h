#pragma once

// What the simulated receiver hears: carriers at absolute frequencies with their modulation,
// over white noise. The generator mixes them down by the local oscillator as the FPGA does
// and keeps only what falls inside +-rate/2. Output is complex, full scale 1.0.
//
// Speed: no per-sample sine. Each carrier and modulating tone is a recursive complex
// oscillator restarted from its phase accumulator at every call (so rounding never builds
// up over more than one block); FM looks its phase term up in a small interpolated table;
// the noise is a xorshift generator whose 16-bit pieces are summed four at a time.

#include <complex>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace platform {

enum class SimModulation {
    kNone,     // plain carrier
    kAm,       // amplitude modulated by a tone, depth amDepth
    kFm,       // frequency modulated by a tone, peak deviation fmDeviationHz
    kUsbTone,  // a single upper sideband tone: one line at frequency + toneHz
    kLsbTone,  // a single lower sideband tone: one line at frequency - toneHz
    kCw,       // carrier keyed on and off, half of each cwPeriodS on
};

struct SimCarrier {
    double frequencyHz = 0;
    double levelDbfs = -40;  // carrier amplitude (of the complex line) at 0 dB attenuation
    SimModulation modulation = SimModulation::kNone;
    double toneHz = 1000;
    double amDepth = 0.5;
    double fmDeviationHz = 3000;
    double cwPeriodS = 0.12;
};

struct SimScene {
    std::vector<SimCarrier> carriers;
    // Noise density; the rms of the complex noise is this + 10 log10(rate). -inf: none.
    double noiseDbfsPerHz = -std::numeric_limits<double>::infinity();
    std::uint64_t seed = 1;
};

// The scene a simulator plays when nothing else is chosen: an AM station, an upper-sideband
// tone and a keyed CW carrier within +-62.5 kHz of 14 MHz (seen at every rate when tuned
// there), over a weak noise floor.
SimScene DefaultSimScene();

class SimSceneGenerator {
public:
    explicit SimSceneGenerator(const SimScene& scene);

    // Writes out.size() samples at rateHz, mixed by loHz, every amplitude times `gain`,
    // continuing where the previous call (or Skip) ended.
    void Generate(std::span<std::complex<double>> out, double rateHz, double loHz, double gain);
    // Moves on by `count` samples without producing them (noise is not advanced: it is white).
    void Skip(std::uint64_t count, double rateHz, double loHz);
    // Back to the first sample.
    void Restart();

private:
    struct Line {
        SimCarrier carrier;
        double offsetHz = 0;     // of the line from the carrier frequency (sideband tones)
        double phase = 0;        // carrier phase, cycles in [0, 1)
        double tonePhase = 0;    // modulating tone, cycles
        double keyPhase = 0;     // CW keying, cycles of cwPeriodS
        std::vector<std::complex<double>> fmTable;  // exp(j beta s) for s in [-1, 1]
    };

    void Advance(Line& line, std::uint64_t count, double rateHz, double loHz) const;
    void AddNoise(std::span<std::complex<double>> out, double rms);

    std::vector<Line> lines_;
    double noiseDbfsPerHz_;
    std::uint64_t seed_;
    std::uint64_t noiseState_;
};

}  // namespace platform
