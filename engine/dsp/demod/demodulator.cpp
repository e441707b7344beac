#include "engine/dsp/demod/demodulator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/dsp/framework/state_guard.h"
#include "primitives/copy.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Loop gains of the SAM loop for w = tan(pi * 100 Hz / fs): a second-order loop whose
// bandwidth is set by 100 Hz.
double SamIntegralGain(double w) { return 4.0 * w * w; }
double SamProportionalGain(double w) { return 5.656 * w; }

// The loop's phase detector saturates here. The AGC ahead holds the carrier near 0.5, so a
// locked loop (and noise around it) hardly reaches it; an impulse 10^3..10^5 times the carrier
// would otherwise kick the integrator by as many radians per sample, far beyond the loop's
// pull-in range, and it would never relock. Limited, one impulse moves it by 50 Hz at most
// (at 15.625 kS/s).
constexpr double kSamMaxError = 4.0;
// Largest step the integrator holds: half the sample rate, in radians per sample.
constexpr double kSamMaxStep = kPi;

// A part of a sample below kFlushBelow counts as zero (of its sign) in the discriminator, as
// the blocks flush their leaky states: it is far below any signal the receiver delivers, the
// phase of a subnormal number costs several times that of a normal one where
// denormals-are-zero is not set, and where it is set a subnormal part already reads as zero.
// So the discriminator gives the same phase, at the same cost, on threads with and without it.
double FlushedPart(double v) { return std::fabs(v) < dspguard::kFlushBelow ? std::copysign(0.0, v) : v; }

}  // namespace

void CDspDemodulator::SetFmGain(double gain) {
    if (std::isfinite(gain)) fmGain_ = gain;
}

void CDspDemodulator::RestartState() {
    pllPhase_ = 0.0;
    pllPrevError_ = pllErrorPair_ = pllIntegrator_ = 0.0;
    lockI_ = lockQ_ = 0.0;
    lockCounter_ = 0;
    locked_ = 0;
    fmPrevPhase_ = 0.0;
    fmDeemphasisOut_ = 0.0;
    afcEstimate_ = 0.0;
}

CDspDemodulator::CDspDemodulator() : CDsp(kDspType64fc, 0, 1024) {
    // The gains until SAM is first selected at a known rate.
    const double w = std::tan(kPi / 120.0);
    pllIntegralGain_ = SamIntegralGain(w);
    pllProportionalGain_ = SamProportionalGain(w);
}

void CDspDemodulator::SetMode(int32_t mode) {
    mode_ = mode;
    Recompute();
}

void CDspDemodulator::SetAfc(int32_t flag) {
    afcEnabled_ = flag;
    afcEstimate_ = 0.0;
}

void CDspDemodulator::SetDeemphasis(int32_t microseconds) {
    fmDeemphasisTau_ = microseconds;
    Recompute();
}

void CDspDemodulator::ResetLock() {
    lockCounter_ = 0;
    locked_ = 0;
}

void CDspDemodulator::OnSampleRateChanged() {
    Recompute();
    CDsp::OnSampleRateChanged();
}

void CDspDemodulator::Recompute() {
    const double fs = GetSampleRate() * 1000.0;
    afcEstimate_ = 0.0;
    locked_ = 0;
    if (mode_ == kSam) {
        lockCounter_ = 0;
        lockI_ = lockQ_ = 0.0;
        pllPhase_ = 0.0;
        pllPrevError_ = pllErrorPair_ = pllIntegrator_ = 0.0;
        // Without a rate the gains would be NaN and would poison the loop's phase for good;
        // they wait for the rate instead.
        if (fs != 0.0) {
            const double w = std::tan(kPi * 100.0 / fs);
            pllIntegralGain_ = SamIntegralGain(w);
            pllProportionalGain_ = SamProportionalGain(w);
        }
    } else if (mode_ == kFm) {
        fmDeemphasisCoeff_ = 0.0;
        if (fmDeemphasisTau_ != 0 && fs != 0.0) {
            const double fc = 1e6 / (kTwoPi * fmDeemphasisTau_);
            // d < 1 needs a corner below a quarter of the rate. The tangent repeats every
            // half rate, so a corner beyond it (a time constant of a few microseconds) is
            // turned away here rather than taken for a lower one.
            if (fc < fs / 2.0) {
                const double d = std::tan(kPi * fc / fs);
                if (d > 0.0 && d < 1.0) fmDeemphasisCoeff_ = (1.0 - d) / (1.0 + d);
            }
        }
        fmDeemphasisOut_ = 0.0;
    }
}

void CDspDemodulator::ProcessBlock(void* output, void* input, int count) {
    const Vsp64fc* x = static_cast<const Vsp64fc*>(input);
    Vsp64fc* y = static_cast<Vsp64fc*>(output);
    switch (mode_) {
        case kAm: Am(x, y, count); break;
        case kSam: Sam(x, y, count); break;
        case kFm: Fm(x, y, count); break;
        default: vspCopy_64fc(x, y, count); return;
    }
    if (!dspguard::AllSaneValues(pllPhase_, pllPrevError_, pllErrorPair_, pllIntegrator_, lockI_,
                                 lockQ_, fmPrevPhase_, fmDeemphasisOut_, afcEstimate_)) {
        RestartState();
        dspguard::Silence(y, count);
    }
    // Leaky states that decay through exact silence.
    dspguard::Flush(lockI_);
    dspguard::Flush(lockQ_);
    dspguard::Flush(fmDeemphasisOut_);
    dspguard::Flush(afcEstimate_);
}

void CDspDemodulator::Am(const Vsp64fc* x, Vsp64fc* y, int count) const {
    for (int n = 0; n < count; ++n) {
        // Twice the envelope: a carrier of amplitude A modulated to depth m gives audio of
        // amplitude m A on a mean of 2 A.
        const double v = 2.0 * std::sqrt(x[n].re * x[n].re + x[n].im * x[n].im) + 1e-6;
        y[n] = {v, v};
    }
}

void CDspDemodulator::Sam(const Vsp64fc* x, Vsp64fc* y, int count) {
    double phase = pllPhase_;
    for (int n = 0; n < count; ++n) {
        const double c = std::cos(phase), s = std::sin(phase);
        // x e^(j phase) = i - j q: i is the part in phase with the loop's carrier.
        const double i = x[n].re * c - x[n].im * s;
        const double q = -(x[n].re * s + x[n].im * c);
        y[n] = {2.0 * i, 2.0 * i};

        // Locked while the averaged carrier lies within 45 degrees of the in-phase axis.
        lockI_ = i + 0.999 * lockI_;
        lockQ_ = q + 0.999 * lockQ_;
        if (lockQ_ < lockI_ && lockQ_ > -lockI_) {
            if (lockCounter_ < kLockCounterMax) ++lockCounter_;
        } else {
            if (lockCounter_ > 0) --lockCounter_;
        }

        // The error is q itself, not normalised: the AGC ahead holds the carrier's level.
        // Limited, so that an impulse cannot wind the integrator beyond recovery.
        const double e = std::clamp(q, -kSamMaxError, kSamMaxError);
        pllIntegrator_ += pllIntegralGain_ * (pllErrorPair_ + pllPrevError_ + e);
        pllIntegrator_ = std::clamp(pllIntegrator_, -kSamMaxStep, kSamMaxStep);
        phase =
            std::fmod(phase + pllIntegrator_ + pllProportionalGain_ * (pllPrevError_ + e), kTwoPi);
        pllErrorPair_ = pllPrevError_ + e;
        pllPrevError_ = e;
    }
    pllPhase_ = phase;
    locked_ = lockCounter_ > kLockThreshold ? 1 : 0;
}

void CDspDemodulator::Fm(const Vsp64fc* x, Vsp64fc* y, int count) {
    // A block that starts with eight zero samples is taken for no signal at all (an input
    // held or restarted): silence, and the AFC and de-emphasis start afresh. A part that is
    // not a number is not zero.
    bool silent = count > 0;
    for (int n = 0; n < count && n < 8; ++n) {
        if (FlushedPart(x[n].re) != 0.0 || FlushedPart(x[n].im) != 0.0) silent = false;
    }
    if (silent) {
        for (int n = 0; n < count; ++n) y[n] = {0.0, 0.0};
        afcEstimate_ = 0.0;
        fmDeemphasisOut_ = 0.0;
        return;
    }
    const double alpha = fmDeemphasisCoeff_;
    for (int n = 0; n < count; ++n) {
        const double a = std::atan2(FlushedPart(x[n].im), FlushedPart(x[n].re));
        // Phase step as a fraction of pi, brought into (-1, 1): 2 f / fs for a carrier at f.
        double d = (a - fmPrevPhase_) / kPi;
        if (d >= 1.0) {
            d -= 2.0;
        } else if (d <= -1.0) {
            d += 2.0;
        }
        double m = d * fmGain_;
        if (alpha > 0.0) {
            m = m * (1.0 - alpha) + alpha * fmDeemphasisOut_;
            fmDeemphasisOut_ = m;
        }
        y[n] = {m, m};
        afcEstimate_ = afcEnabled_ == 1 ? 0.99 * afcEstimate_ + 0.02 * d : 0.0;
        fmPrevPhase_ = a;
    }
}
