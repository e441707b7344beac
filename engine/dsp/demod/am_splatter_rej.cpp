#include "engine/dsp/demod/am_splatter_rej.h"

#include <cmath>
#include <numbers>

#include "engine/dsp/framework/state_guard.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

}  // namespace

CDspAMSplatterRej::CDspAMSplatterRej() : CDsp(kDspType64fc, 0, 512) { Design(); }

void CDspAMSplatterRej::SetParam(double cyclesPerSample) {
    if (!std::isfinite(cyclesPerSample)) return;
    carrierOffset_ = cyclesPerSample;
    Reset();
}

void CDspAMSplatterRej::Reset() {
    pllStep_ = kTwoPi * carrierOffset_;
    pllPhase_ = 0.0;
    pllPrevError_ = pllErrorPair_ = pllIntegrator_ = 0.0;
    for (Vsp64fc& v : lock_.in) v = {0.0, 0.0};
    for (Vsp64fc& v : lock_.out) v = {0.0, 0.0};
}

void CDspAMSplatterRej::OnSampleRateChanged() {
    Design();
    CDsp::OnSampleRateChanged();
}

void CDspAMSplatterRej::Design() {
    const double fs = GetSampleRate() * 1000.0;
    if (fs != 0.0) {
        // A second-order loop whose bandwidth is set by 50 Hz.
        const double w = std::tan(std::numbers::pi * 50.0 / fs);
        pllIntegralGain_ = w * w;
        pllProportionalGain_ = 1.616 * w;
    }
    // Bilinear transform of the third-order Butterworth low-pass.
    const double v = std::tan(0.03 * std::numbers::pi);
    const double v2 = v * v, v3 = v2 * v;
    const double d = v3 + 2.0 * v2 + 2.0 * v + 1.0;
    forward_[0] = v3 / d;
    forward_[1] = 3.0 * v3 / d;
    forward_[2] = 3.0 * v3 / d;
    forward_[3] = v3 / d;
    feedback_[0] = -(3.0 * v3 + 2.0 * v2 - 2.0 * v - 3.0) / d;
    feedback_[1] = -(3.0 * v3 - 2.0 * v2 - 2.0 * v + 3.0) / d;
    feedback_[2] = -(v3 - 2.0 * v2 + 2.0 * v - 1.0) / d;
    Reset();
}

Vsp64fc CDspAMSplatterRej::LockFilter::Step(Vsp64fc x, const double* b, const double* a) {
    // Oldest terms first, the forward part before the feedback.
    double re = b[3] * in[2].re + b[2] * in[1].re + b[1] * in[0].re + b[0] * x.re;
    double im = b[3] * in[2].im + b[2] * in[1].im + b[1] * in[0].im + b[0] * x.im;
    re += a[2] * out[2].re + a[1] * out[1].re + a[0] * out[0].re;
    im += a[2] * out[2].im + a[1] * out[1].im + a[0] * out[0].im;
    in[2] = in[1];
    in[1] = in[0];
    in[0] = x;
    out[2] = out[1];
    out[1] = out[0];
    out[0] = {re, im};
    return out[0];
}

void CDspAMSplatterRej::ProcessBlock(void* output, void* input, int count) {
    const Vsp64fc* x = static_cast<const Vsp64fc*>(input);
    Vsp64fc* y = static_cast<Vsp64fc*>(output);
    double phase = pllPhase_;
    for (int n = 0; n < count; ++n) {
        const double c = std::cos(phase), s = std::sin(phase);
        // x e^(-j phase): the interferer's carrier turns into a constant I + jQ.
        const double i = x[n].re * c + x[n].im * s;
        const double q = x[n].im * c - x[n].re * s;
        const Vsp64fc l = lock_.Step({i, q}, forward_, feedback_);
        // Only the quadrature part goes out, turned back: the carrier and everything in
        // phase with it are gone.
        y[n] = {2.0 * q * c, 2.0 * q * s};

        // Phase error normalised by the carrier's level, so the loop behaves the same at
        // every level.
        const double e = l.im / std::sqrt(l.re * l.re + l.im * l.im + 1e-40);
        pllIntegrator_ += pllIntegralGain_ * (pllErrorPair_ + pllPrevError_ + e);
        phase = std::fmod(
            phase + pllIntegrator_ + pllProportionalGain_ * (pllPrevError_ + e) + pllStep_, kTwoPi);
        pllErrorPair_ = pllPrevError_ + e;
        pllPrevError_ = e;
    }
    pllPhase_ = phase;
    if (!dspguard::AllSaneValues(pllPhase_, pllIntegrator_, pllPrevError_, pllErrorPair_) ||
        !dspguard::AllSane(lock_.in, 3) || !dspguard::AllSane(lock_.out, 3)) {
        Reset();
        dspguard::Silence(y, count);
    }
    // The lock filter decays through exact silence towards subnormal numbers.
    dspguard::Flush(lock_.in, 3);
    dspguard::Flush(lock_.out, 3);
}
