#include "platform/usb/sim_scene.h"

#include <cmath>
#include <numbers>

namespace platform {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// The FM table spans the sine of the modulating tone, -1..1, in this many steps; linear
// interpolation keeps its error near beta^2 * 5e-7 (below -100 dB for beta up to 3).
constexpr int kFmTableSteps = 1024;
// Standard deviation of the sum of four uniform signed 16-bit values: 2 * 65536 / sqrt(12).
constexpr double kNoiseSumSigma = 37837.22679;

double Frac(double x) { return x - std::floor(x); }

// Plain complex product: the library operator also checks for infinities on every call.
inline std::complex<double> Mul(std::complex<double> a, std::complex<double> b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

std::uint64_t NextNoise(std::uint64_t& x) {
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    return x * 0x2545F4914F6CDD1Dull;
}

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

SimSceneGenerator::SimSceneGenerator(const SimScene& scene)
    : noiseDbfsPerHz_(scene.noiseDbfsPerHz), seed_(scene.seed | 1) {
    for (const auto& c : scene.carriers) {
        Line line;
        line.carrier = c;
        if (c.modulation == SimModulation::kUsbTone) line.offsetHz = c.toneHz;
        if (c.modulation == SimModulation::kLsbTone) line.offsetHz = -c.toneHz;
        if (c.modulation == SimModulation::kFm) {
            const double beta = c.fmDeviationHz / c.toneHz;
            line.fmTable.resize(kFmTableSteps + 2);
            for (int i = 0; i <= kFmTableSteps + 1; ++i)
                line.fmTable[i] = std::polar(1.0, beta * (2.0 * i / kFmTableSteps - 1.0));
        }
        lines_.push_back(std::move(line));
    }
    Restart();
}

void SimSceneGenerator::Restart() {
    for (auto& line : lines_) line.phase = line.tonePhase = line.keyPhase = 0;
    noiseState_ = seed_;
}

void SimSceneGenerator::Advance(Line& line, std::uint64_t count, double rateHz, double loHz) const {
    const double n = static_cast<double>(count);
    const double offset = line.carrier.frequencyHz + line.offsetHz - loHz;
    line.phase = Frac(line.phase + Frac(offset / rateHz * n));
    line.tonePhase = Frac(line.tonePhase + Frac(line.carrier.toneHz / rateHz * n));
    if (line.carrier.cwPeriodS > 0)
        line.keyPhase = Frac(line.keyPhase + Frac(n / (line.carrier.cwPeriodS * rateHz)));
}

void SimSceneGenerator::Skip(std::uint64_t count, double rateHz, double loHz) {
    for (auto& line : lines_) Advance(line, count, rateHz, loHz);
}

void SimSceneGenerator::Generate(std::span<std::complex<double>> out, double rateHz, double loHz,
                                 double gain) {
    for (auto& v : out) v = 0;
    const std::size_t n = out.size();
    for (auto& line : lines_) {
        const SimCarrier& c = line.carrier;
        const double offset = c.frequencyHz + line.offsetHz - loHz;
        if (std::fabs(offset) < 0.5 * rateHz) {
            std::complex<double> z = std::polar(gain * std::pow(10.0, 0.05 * c.levelDbfs),
                                                kTwoPi * line.phase);
            const std::complex<double> w = std::polar(1.0, kTwoPi * offset / rateHz);
            std::complex<double> t = std::polar(1.0, kTwoPi * line.tonePhase);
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
                    int k = static_cast<int>(x);
                    k = k < 0 ? 0 : (k > kFmTableSteps ? kFmTableSteps : k);
                    const double f = x - k;
                    out[i] += Mul(z, line.fmTable[k] + f * (line.fmTable[k + 1] - line.fmTable[k]));
                }
                break;
            case SimModulation::kCw: {
                double key = line.keyPhase;
                const double keyStep = c.cwPeriodS > 0 ? 1.0 / (c.cwPeriodS * rateHz) : 0.0;
                for (std::size_t i = 0; i < n; ++i, z = Mul(z, w)) {
                    if (key < 0.5) out[i] += z;
                    key += keyStep;
                    if (key >= 1.0) key -= 1.0;
                }
                break;
            }
            }
        }
        Advance(line, n, rateHz, loHz);
    }
    if (std::isfinite(noiseDbfsPerHz_))
        AddNoise(out, gain * std::pow(10.0, 0.05 * noiseDbfsPerHz_) * std::sqrt(rateHz));
}

void SimSceneGenerator::AddNoise(std::span<std::complex<double>> out, double rms) {
    // Each component carries half the power of the complex noise.
    const double scale = rms / std::numbers::sqrt2 / kNoiseSumSigma;
    std::uint64_t s = noiseState_;
    for (auto& v : out) {
        const double i = SumOfFour(NextNoise(s));
        const double q = SumOfFour(NextNoise(s));
        v += std::complex<double>(scale * i, scale * q);
    }
    noiseState_ = s;
}

}  // namespace platform
