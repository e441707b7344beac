#include "platform/usb/sim_scene.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// The FM table spans the sine of the modulating tone, -1..1, in this many steps; linear
// interpolation keeps its error near beta^2 * 5e-7 (below -100 dB for beta up to 3).
constexpr int kFmTableSteps = 1024;
// The noise table: 2^17 complex samples (1 MiB), 65 ms at 2000 kS/s. Each chunk starts at a
// random place in it, so what a listener hears never repeats.
constexpr int kNoiseTableBits = 17;
constexpr std::size_t kNoiseTableSamples = std::size_t{1} << kNoiseTableBits;
// Where a loop joins its start, each line's phase may step by at most what a frequency error
// of 1 microhertz builds up over the loop: far below what any measurement resolves.
constexpr double kLoopJoinHz = 1e-6;

double Frac(double x) { return x - std::floor(x); }

// Cycles per sample of a line at hz, folded into [0, 1) as sampling at rateHz folds it; the
// remainder is exact, so a line at 14 MHz keeps every digit of its offset.
double Cycles(double hz, double rateHz) { return Frac(std::fmod(hz, rateHz) / rateHz); }

// Plain complex product: the library operator also checks for infinities on every call.
inline std::complex<double> Mul(std::complex<double> a, std::complex<double> b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// One complex value in an SSE2 register: real part low, imaginary part high.
inline __m128d Load(const std::complex<double>& v) { return _mm_loadu_pd(reinterpret_cast<const double*>(&v)); }
inline __m128d Load(const std::complex<float>& v) {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&v))));
}

// Mul in SSE2, to the bit: the real part is xr yr + -(xi yi), the imaginary xi yr + xr yi.
inline __m128d Mul(__m128d x, __m128d y) {
    const __m128d negateReal = _mm_set_pd(0.0, -0.0);
    const __m128d straight = _mm_mul_pd(x, _mm_unpacklo_pd(y, y));
    const __m128d crossed = _mm_mul_pd(_mm_shuffle_pd(x, x, 1), _mm_unpackhi_pd(y, y));
    return _mm_add_pd(straight, _mm_xor_pd(crossed, negateReal));
}

// out[i] = from[i] z + rms hiss[i]: a stretch of the turned loop, given the oscillator's
// phase and the gain, and its noise. SSE2, which every x86-64 processor has: the compiler
// keeps complex products scalar.
void PlaceAndAddNoise(const std::complex<float>* from, std::complex<double> z,
                      const std::complex<float>* hiss, double rms, std::span<std::complex<double>> out) {
    const __m128d zz = Load(z);
    const __m128d scale = _mm_set1_pd(rms);
    auto* to = reinterpret_cast<double*>(out.data());
    for (std::size_t i = 0; i < out.size(); ++i)
        _mm_storeu_pd(to + 2 * i, _mm_add_pd(Mul(Load(from[i]), zz), _mm_mul_pd(scale, Load(hiss[i]))));
}

std::uint64_t NextNoise(std::uint64_t& x) {
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    return x * 0x2545F4914F6CDD1Dull;
}

// The sum of four uniform signed 16-bit values: near normal, bounded at 3.5 sigma.
double SumOfFour(std::uint64_t r) {
    return static_cast<double>(static_cast<std::int16_t>(r) + static_cast<std::int16_t>(r >> 16) +
                               static_cast<std::int16_t>(r >> 32) +
                               static_cast<std::int16_t>(r >> 48));
}

}  // namespace

SimScene DefaultSimScene() {
    SimScene scene;
    SimCarrier am{13980000.0, -40.0, SimModulation::kAm};
    SimCarrier usb{14010000.0, -55.0, SimModulation::kUsbTone};
    SimCarrier cw{14030000.0, -70.0, SimModulation::kCw};
    scene.carriers = {am, usb, cw};
    scene.noiseDbfsPerHz = -150.0;
    scene.seed = 0x5eed;
    return scene;
}

SimSceneGenerator::SimSceneGenerator(const SimScene& scene, SimSceneRendering rendering)
    : rendering_(rendering), scratch_(kSimSceneChunkSamples), seed_(scene.seed | 1) {
    for (const auto& c : scene.carriers) {
        Line line;
        line.carrier = c;
        line.lineHz = c.frequencyHz;
        if (c.modulation == SimModulation::kUsbTone) line.lineHz += c.toneHz;
        if (c.modulation == SimModulation::kLsbTone) line.lineHz -= c.toneHz;
        line.amplitude = std::pow(10.0, 0.05 * c.levelDbfs);
        if (c.modulation == SimModulation::kFm) {
            const double beta = c.fmDeviationHz / c.toneHz;
            line.fmTable.resize(kFmTableSteps + 2);
            for (int i = 0; i <= kFmTableSteps + 1; ++i)
                line.fmTable[i] = std::polar(1.0, beta * (2.0 * i / kFmTableSteps - 1.0));
        }
        lines_.push_back(std::move(line));
    }
    states_.resize(lines_.size());
    inBand_.resize(lines_.size());
    if (!std::isfinite(scene.noiseDbfsPerHz)) {
        // A table of zeros, so every chunk takes the same path.
        noise_.resize(kSimSceneChunkSamples);
    } else {
        // Scaled to unit rms over the whole table, so the density is exact on average.
        noiseAmplitude_ = std::pow(10.0, 0.05 * scene.noiseDbfsPerHz);
        noise_.resize(kNoiseTableSamples + kSimSceneChunkSamples);
        std::vector<std::complex<double>> values(kNoiseTableSamples);
        std::uint64_t s = seed_;
        double power = 0;
        for (auto& v : values) {
            const double i = SumOfFour(NextNoise(s));
            const double q = SumOfFour(NextNoise(s));
            v = {i, q};
            power += i * i + q * q;
        }
        const double scale = 1.0 / std::sqrt(power / kNoiseTableSamples);
        for (std::size_t k = 0; k < noise_.size(); ++k) {
            const auto& v = values[k % kNoiseTableSamples];
            noise_[k] = {static_cast<float>(v.real() * scale), static_cast<float>(v.imag() * scale)};
        }
    }
    Restart();
}

void SimSceneGenerator::Restart() {
    std::fill(states_.begin(), states_.end(), LineState{});
    loPhase_ = 0;
    noiseState_ = seed_;
    // The loop was made from the lines' phases of its time: the next chunk makes it anew.
    loopMade_ = false;
    usedLoop_ = false;
}

void SimSceneGenerator::Advance(std::span<LineState> states, std::uint64_t count, double rateHz) const {
    const double n = static_cast<double>(count);
    for (std::size_t k = 0; k < lines_.size(); ++k) {
        const SimCarrier& c = lines_[k].carrier;
        LineState& s = states[k];
        s.phase = Frac(s.phase + Frac(Cycles(lines_[k].lineHz, rateHz) * n));
        s.tonePhase = Frac(s.tonePhase + Frac(c.toneHz / rateHz * n));
        if (c.cwPeriodS > 0) s.keyPhase = Frac(s.keyPhase + Frac(n / (c.cwPeriodS * rateHz)));
    }
}

void SimSceneGenerator::Skip(std::uint64_t count, double rateHz, double loHz) {
    Advance(states_, count, rateHz);
    loPhase_ = Frac(loPhase_ + Frac(Cycles(loHz, rateHz) * static_cast<double>(count)));
    if (loopSamples_ > 0) loopPosition_ = (loopPosition_ + count % loopSamples_) % loopSamples_;
}

void SimSceneGenerator::Generate(std::span<std::complex<double>> out, double rateHz, double loHz,
                                 double gain) {
    for (std::size_t at = 0; at < out.size(); at += kSimSceneChunkSamples)
        GenerateChunk(out.subspan(at, std::min(kSimSceneChunkSamples, out.size() - at)), rateHz, loHz, gain);
}

void SimSceneGenerator::GenerateChunk(std::span<std::complex<double>> out, double rateHz,
                                      double loHz, double gain) {
    const std::size_t n = out.size();
    bool any = false;
    for (std::size_t k = 0; k < lines_.size(); ++k) {
        inBand_[k] = std::fabs(lines_[k].lineHz - loHz) < 0.5 * rateHz;
        any |= inBand_[k] != 0;
    }
    if (any && rendering_ == SimSceneRendering::kLoop &&
        (!loopMade_ || rateHz != loopRateHz_ || inBand_ != loopLines_))
        MakeLoop(rateHz);
    usedLoop_ = any && rendering_ == SimSceneRendering::kLoop && loopSamples_ > 0;
    const double noiseRms = gain * noiseAmplitude_ * std::sqrt(rateHz);
    if (usedLoop_) {
        // Sample i of the chunk is the turned loop at p = loopPosition_ + i (less L past the
        // end) times exp(-j 2 pi (loPhase_ + c i - c p)) and the gain: one factor for each
        // stretch up to the loop's end. No product depends on the one before, so they go
        // side by side, and the noise joins them in the same pass.
        const double cycles = Cycles(loHz, rateHz);
        if (!turnedMade_ || cycles != turnedCycles_) TurnLoop(cycles);
        const std::complex<float>* hiss = NoiseChunk();
        std::size_t position = loopPosition_;
        for (std::size_t i = 0; i < n;) {
            const std::size_t stretch = std::min(n - i, loopSamples_ - position);
            const double phase = loPhase_ + Frac(cycles * static_cast<double>(i)) -
                                 Frac(cycles * static_cast<double>(position));
            PlaceAndAddNoise(turned_.data() + position, std::polar(gain, -kTwoPi * Frac(phase)), hiss + i,
                             noiseRms, out.subspan(i, stretch));
            i += stretch;
            position = 0;
        }
    } else {
        std::fill(out.begin(), out.end(), std::complex<double>{});
        if (any) Render(states_, inBand_, out, rateHz, loHz, loPhase_, gain);
        const std::complex<float>* hiss = NoiseChunk();
        for (std::size_t i = 0; i < n; ++i)
            out[i] = {out[i].real() + noiseRms * hiss[i].real(), out[i].imag() + noiseRms * hiss[i].imag()};
    }
    Skip(n, rateHz, loHz);
}

void SimSceneGenerator::Render(std::span<LineState> states, const std::vector<char>& lines,
                               std::span<std::complex<double>> out, double rateHz, double mixHz,
                               double mixPhase, double gain) const {
    const std::size_t n = out.size();
    const double mixCycles = Cycles(mixHz, rateHz);
    for (std::size_t k = 0; k < lines_.size(); ++k) {
        if (!lines[k]) continue;
        const Line& line = lines_[k];
        const LineState& s = states[k];
        const SimCarrier& c = line.carrier;
        double step = Cycles(line.lineHz, rateHz) - mixCycles;
        step -= std::nearbyint(step);
        std::complex<double> z = std::polar(gain * line.amplitude, kTwoPi * Frac(s.phase - mixPhase));
        const std::complex<double> w = std::polar(1.0, kTwoPi * step);
        std::complex<double> t = std::polar(1.0, kTwoPi * s.tonePhase);
        const std::complex<double> wt = std::polar(1.0, kTwoPi * c.toneHz / rateHz);
        switch (c.modulation) {
        case SimModulation::kNone:
        case SimModulation::kUsbTone:
        case SimModulation::kLsbTone:
            for (std::size_t i = 0; i < n; ++i, z = Mul(z, w)) out[i] += z;
            break;
        case SimModulation::kAm:
            for (std::size_t i = 0; i < n; ++i, z = Mul(z, w), t = Mul(t, wt))
                out[i] += z * (1.0 + c.amDepth * t.real());
            break;
        case SimModulation::kFm:
            for (std::size_t i = 0; i < n; ++i, z = Mul(z, w), t = Mul(t, wt)) {
                const double x = (t.imag() + 1.0) * (0.5 * kFmTableSteps);
                int j = static_cast<int>(x);
                j = j < 0 ? 0 : (j > kFmTableSteps ? kFmTableSteps : j);
                const double f = x - j;
                out[i] += Mul(z, line.fmTable[j] + f * (line.fmTable[j + 1] - line.fmTable[j]));
            }
            break;
        case SimModulation::kCw: {
            // Read a quarter of a sample late, so that a key edge falling on a sample is
            // decided the same way however the phase was accumulated (off at half a period).
            const double keyStep = c.cwPeriodS > 0 ? 1.0 / (c.cwPeriodS * rateHz) : 0.0;
            double key = Frac(s.keyPhase + 0.25 * keyStep);
            for (std::size_t i = 0; i < n; ++i, z = Mul(z, w)) {
                if (key < 0.5) out[i] += z;
                key += keyStep;
                if (key >= 1.0) key -= 1.0;
            }
            break;
        }
        }
    }
}

std::size_t SimSceneGenerator::LoopLength(double rateHz) const {
    // Cycles per sample of everything that must come back to its start: each line, each
    // modulating tone, each CW keying.
    std::vector<double> cycles;
    for (std::size_t k = 0; k < lines_.size(); ++k) {
        if (!inBand_[k]) continue;
        const SimCarrier& c = lines_[k].carrier;
        cycles.push_back(Cycles(lines_[k].lineHz, rateHz));
        if (c.modulation == SimModulation::kAm || c.modulation == SimModulation::kFm)
            cycles.push_back(Cycles(c.toneHz, rateHz));
        if (c.modulation == SimModulation::kCw && c.cwPeriodS > 0)
            cycles.push_back(Frac(1.0 / (c.cwPeriodS * rateHz)));
    }
    // The shortest length over which each turns a whole number of times.
    for (std::size_t length = 1; length <= kSimMaxLoopSamples; ++length) {
        const double n = static_cast<double>(length);
        const double tolerance = kLoopJoinHz * n / rateHz;
        const bool whole = std::all_of(cycles.begin(), cycles.end(), [&](double c) {
            const double turns = c * n;
            return std::fabs(turns - std::nearbyint(turns)) <= tolerance;
        });
        if (whole) return length;
    }
    return 0;
}

void SimSceneGenerator::MakeLoop(double rateHz) {
    loopMade_ = true;
    loopRateHz_ = rateHz;
    loopLines_ = inBand_;
    loopPosition_ = 0;
    loopSamples_ = LoopLength(rateHz);
    turnedMade_ = false;
    if (loopSamples_ == 0) {
        loop_ = {};
        turned_ = {};
        return;
    }
    // From where the lines stand now, so the loop's first sample is the next one.
    std::vector<LineState> states = states_;
    loop_.resize(loopSamples_);
    for (std::size_t at = 0; at < loopSamples_; at += kSimSceneChunkSamples) {
        const std::span<std::complex<double>> part(scratch_.data(),
                                                   std::min(kSimSceneChunkSamples, loopSamples_ - at));
        std::fill(part.begin(), part.end(), std::complex<double>{});
        Render(states, loopLines_, part, rateHz, 0.0, 0.0, 1.0);
        Advance(states, part.size(), rateHz);
        for (std::size_t i = 0; i < part.size(); ++i)
            loop_[at + i] = {static_cast<float>(part[i].real()), static_cast<float>(part[i].imag())};
    }
}

void SimSceneGenerator::TurnLoop(double cycles) {
    // A recursive oscillator restarted from the exact phase at every chunk, as in Render.
    turned_.resize(loopSamples_);
    const std::complex<double> w = std::polar(1.0, -kTwoPi * cycles);
    for (std::size_t at = 0; at < loopSamples_; at += kSimSceneChunkSamples) {
        std::complex<double> z = std::polar(1.0, -kTwoPi * Frac(cycles * static_cast<double>(at)));
        const std::size_t end = std::min(loopSamples_, at + kSimSceneChunkSamples);
        for (std::size_t k = at; k < end; ++k, z = Mul(z, w)) {
            const std::complex<double> v = Mul({loop_[k].real(), loop_[k].imag()}, z);
            turned_[k] = {static_cast<float>(v.real()), static_cast<float>(v.imag())};
        }
    }
    turnedCycles_ = cycles;
    turnedMade_ = true;
}

const std::complex<float>* SimSceneGenerator::NoiseChunk() {
    if (noiseAmplitude_ == 0) return noise_.data();
    const std::size_t offset = static_cast<std::size_t>(NextNoise(noiseState_) >> (64 - kNoiseTableBits));
    return noise_.data() + offset;
}

}  // namespace platform
