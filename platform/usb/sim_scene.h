#pragma once

// What the simulated receiver hears: carriers at absolute frequencies with their modulation,
// over white noise. The generator mixes them down by the local oscillator as the FPGA does
// and keeps only what falls inside +-rate/2. Output is complex, full scale 1.0.
//
// Speed: the scene is made once, into a loop. When every line in the band, every modulating
// tone and the CW keying come back to where they started within kSimMaxLoopSamples samples,
// the lines are rendered once at their absolute frequencies (before mixing) into a loop of
// that many samples, and a copy of it is turned by the local oscillator sample by sample
// (again when the tuning moves). A block is then read from the turned loop at a moving
// position, times one factor per stretch up to the loop's end, which carries the gain and
// puts the oscillator's phase right where the loop starts over: one complex product per
// sample, whatever the number of lines, and exact at any tuning, off every loop's grid. The
// noise comes from a long table, read at a new random offset for every block of
// kSimSceneChunkSamples, so it never repeats with the loop. The loop is remade when the rate
// or the set of lines in the band changes, and at a restart.
//
// A scene that does not repeat that soon (a CW period of minutes, a line whose offset has no
// short period) is computed directly, as is every scene with SimSceneRendering::kDirect: each
// carrier and modulating tone is a recursive complex oscillator restarted from its phase
// accumulator at every block (so rounding never builds up over more than one block); FM
// looks its phase term up in a small interpolated table.

#include <complex>
#include <cstddef>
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
// there), over a weak noise floor. It repeats after 0.12 s, the CW period.
SimScene DefaultSimScene();

// The longest loop, 2 MiB of complex floats (twice: as made and as turned): the default
// scene's 0.12 s at 2000 kS/s (240 000 samples) fits.
constexpr std::size_t kSimMaxLoopSamples = std::size_t{1} << 18;
// Generation works in pieces of this many samples (one block of the receiver's stream).
constexpr std::size_t kSimSceneChunkSamples = 1024;

enum class SimSceneRendering {
    kLoop,    // from a loop made once, where the scene repeats soon enough
    kDirect,  // every sample computed
};

class SimSceneGenerator {
public:
    explicit SimSceneGenerator(const SimScene& scene,
                               SimSceneRendering rendering = SimSceneRendering::kLoop);

    // Writes out.size() samples at rateHz, mixed by loHz, every amplitude times `gain`,
    // continuing where the previous call (or Skip) ended.
    void Generate(std::span<std::complex<double>> out, double rateHz, double loHz, double gain);
    // Moves on by `count` samples without producing them (noise is not advanced: it is white).
    void Skip(std::uint64_t count, double rateHz, double loHz);
    // Back to the first sample.
    void Restart();

    // Samples of the loop the last Generate read its lines from; 0 when it computed them
    // (or had none in the band).
    std::size_t LoopSamples() const { return usedLoop_ ? loopSamples_ : 0; }

private:
    struct Line {
        SimCarrier carrier;
        double lineHz = 0;     // where the line sits: the carrier, or its sideband tone
        double amplitude = 0;  // of the carrier at 0 dB attenuation
        std::vector<std::complex<double>> fmTable;  // exp(j beta s) for s in [-1, 1]
    };
    // Where a line stands, independently of the local oscillator.
    struct LineState {
        double phase = 0;      // of the line at lineHz, cycles in [0, 1)
        double tonePhase = 0;  // modulating tone, cycles
        double keyPhase = 0;   // CW keying, cycles of cwPeriodS
    };

    void GenerateChunk(std::span<std::complex<double>> out, double rateHz, double loHz, double gain);
    // Adds the lines marked in `lines`, mixed by mixHz from mixPhase (cycles), from where
    // `states` stand (the caller moves them on).
    void Render(std::span<LineState> states, const std::vector<char>& lines,
                std::span<std::complex<double>> out, double rateHz, double mixHz, double mixPhase,
                double gain) const;
    void Advance(std::span<LineState> states, std::uint64_t count, double rateHz) const;
    // Makes the loop for the lines marked in inBand_ at rateHz, when the scene repeats.
    void MakeLoop(double rateHz);
    std::size_t LoopLength(double rateHz) const;
    // turned_[k] = loop_[k] exp(-j 2 pi k cycles): the loop as the local oscillator at
    // `cycles` per sample turns it, made again only when the tuning moves (0.5 ms or so for
    // the default scene at 2000 kS/s).
    void TurnLoop(double cycles);
    // The next chunk's noise: unit rms, from a new random place in the table.
    const std::complex<float>* NoiseChunk();

    std::vector<Line> lines_;
    std::vector<LineState> states_;
    double loPhase_ = 0;  // cycles the local oscillator has turned since the first sample
    std::vector<char> inBand_;  // per line, at the rate and tuning of the current chunk

    SimSceneRendering rendering_;
    bool loopMade_ = false;    // for loopRateHz_ and loopLines_ (made or found impossible)
    double loopRateHz_ = 0;
    std::vector<char> loopLines_;
    std::vector<std::complex<float>> loop_;  // loopSamples_ of the lines at their own frequencies
    std::size_t loopSamples_ = 0;            // 0: the scene does not repeat soon enough
    std::size_t loopPosition_ = 0;
    bool usedLoop_ = false;
    std::vector<std::complex<float>> turned_;  // loop_ turned by the local oscillator
    bool turnedMade_ = false;
    double turnedCycles_ = 0;  // of the oscillator per sample, that turned_ was made for
    std::vector<std::complex<double>> scratch_;

    // Unit rms, plus one chunk repeating its start; one chunk of zeros for a scene without noise.
    std::vector<std::complex<float>> noise_;
    double noiseAmplitude_ = 0;  // per root hertz
    std::uint64_t seed_;
    std::uint64_t noiseState_;
};

}  // namespace platform
