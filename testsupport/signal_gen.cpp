/*
 * Builds test signals as sampled vectors. Every tone, the AM envelope and the FM phase take their
 * angle from tonePhase, which reduces the cycle count to a fraction before scaling it by 2 pi, so
 * long signals keep their phase. The modulated and SSB signals are built from complexTone or from
 * its phase. The noise generators draw Box-Muller pairs from a NormalSource seeded anew in each
 * call, so equal seeds give equal vectors. The functions share no state, and each returns a new
 * vector of count samples.
 */
#include "testsupport/signal_gen.h"

#include <cmath>
#include <numbers>
#include <random>

namespace testsupport {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Phase of a tone at sample n, in radians within [0, 2 pi). The cycle count is formed in
// extended precision and reduced before it becomes an angle, so a tone stays exact to about
// 1e-15 rad over millions of samples.
double tonePhase(size_t n, double rateHz, double hz, double phaseRad) {
    const long double cycles =
        static_cast<long double>(hz) * static_cast<long double>(n) /
            static_cast<long double>(rateHz) +
        static_cast<long double>(phaseRad) / (2.0L * std::numbers::pi_v<long double>);
    // Only the fraction of a cycle is kept, for negative counts too: hz 1000, rate 8000 and n 5
    // give 0.625 cycles, or 3.93 rad, and -0.25 cycles becomes 0.75, or 4.71 rad.
    return kTwoPi * static_cast<double>(cycles - std::floor(cycles));
}

// Standard normal pairs from uniform doubles in (0, 1]: 53 random bits each.
class NormalSource {
public:
    explicit NormalSource(uint64_t seed) : gen_(seed) {}
    void next(double& a, double& b) {
        // u1 takes the top 53 bits plus one, so it lies in (0, 1] and the log below never sees 0;
        // u2 lies in [0, 1).
        const double u1 = static_cast<double>((gen_() >> 11) + 1) * 0x1p-53;
        const double u2 = static_cast<double>(gen_() >> 11) * 0x1p-53;
        // Box-Muller: radius sqrt(-2 ln u1) at angle 2 pi u2 gives two independent standard normal
        // values, and u1 = 1 gives radius 0.
        const double r = std::sqrt(-2.0 * std::log(u1));
        a = r * std::cos(kTwoPi * u2);
        b = r * std::sin(kTwoPi * u2);
    }

private:
    std::mt19937_64 gen_;
};

}  // namespace

std::vector<Vsp64fc> complexTone(size_t count, double rateHz, double hz, double amplitude,
                                 double phaseRad) {
    std::vector<Vsp64fc> out(count);
    for (size_t n = 0; n < count; ++n) {
        const double p = tonePhase(n, rateHz, hz, phaseRad);
        out[n] = {amplitude * std::cos(p), amplitude * std::sin(p)};
    }
    return out;
}

std::vector<double> realTone(size_t count, double rateHz, double hz, double amplitude,
                             double phaseRad) {
    std::vector<double> out(count);
    for (size_t n = 0; n < count; ++n)
        out[n] = amplitude * std::cos(tonePhase(n, rateHz, hz, phaseRad));
    return out;
}

std::vector<Vsp64fc> amSignal(size_t count, double rateHz, double carrierHz, double audioHz,
                              double depth, double amplitude) {
    // The carrier is made at full amplitude and then scaled sample by sample; with depth 1 the
    // envelope reaches 0 where the audio cosine is -1.
    std::vector<Vsp64fc> out = complexTone(count, rateHz, carrierHz, amplitude);
    for (size_t n = 0; n < count; ++n) {
        const double envelope = 1.0 + depth * std::cos(tonePhase(n, rateHz, audioHz, 0.0));
        out[n].re *= envelope;
        out[n].im *= envelope;
    }
    return out;
}

std::vector<Vsp64fc> fmSignal(size_t count, double rateHz, double carrierHz, double audioHz,
                              double deviationHz, double amplitude) {
    // The index is the peak phase deviation in radians: 5000 Hz of deviation with 1000 Hz audio
    // gives 5 rad. audioHz must be nonzero.
    const double index = deviationHz / audioHz;
    std::vector<Vsp64fc> out(count);
    for (size_t n = 0; n < count; ++n) {
        // The two phases are reduced separately and then summed, so p may exceed 2 pi; cos and sin
        // take it as it is.
        const double p = tonePhase(n, rateHz, carrierHz, 0.0) +
                         index * std::sin(tonePhase(n, rateHz, audioHz, 0.0));
        out[n] = {amplitude * std::cos(p), amplitude * std::sin(p)};
    }
    return out;
}

std::vector<Vsp64fc> ssbSignal(size_t count, double rateHz, double carrierHz,
                               const std::vector<double>& audioHz, Sideband sideband,
                               double amplitude) {
    // Starts at zero, so an empty audioHz list gives count zero samples.
    std::vector<Vsp64fc> out(count, Vsp64fc{0.0, 0.0});
    for (double a : audioHz) {
        // Each audio frequency adds one complex tone of the full amplitude, so two tones of 0.5
        // can reach a peak of 1 where they line up.
        const double hz = sideband == Sideband::kUpper ? carrierHz + a : carrierHz - a;
        const std::vector<Vsp64fc> tone = complexTone(count, rateHz, hz, amplitude);
        for (size_t n = 0; n < count; ++n) {
            out[n].re += tone[n].re;
            out[n].im += tone[n].im;
        }
    }
    return out;
}

std::vector<Vsp64fc> complexNoise(size_t count, double rms, uint64_t seed) {
    NormalSource source(seed);
    // Each part gets rms / sqrt 2, so E|z|^2 = 2 * rms^2 / 2 = rms^2. For rms 2, re and im each
    // have sigma 1.414.
    const double sigma = rms / std::numbers::sqrt2;
    std::vector<Vsp64fc> out(count);
    for (auto& z : out) {
        source.next(z.re, z.im);
        z.re *= sigma;
        z.im *= sigma;
    }
    return out;
}

std::vector<double> realNoise(size_t count, double rms, uint64_t seed) {
    NormalSource source(seed);
    std::vector<double> out(count);
    // Each draw fills two samples, and with an odd count the last pair's second value is dropped.
    // The output for a seed is therefore a prefix of one fixed stream, whatever the count.
    for (size_t n = 0; n < count; n += 2) {
        double a, b;
        source.next(a, b);
        out[n] = rms * a;
        if (n + 1 < count) out[n + 1] = rms * b;
    }
    return out;
}

}  // namespace testsupport
