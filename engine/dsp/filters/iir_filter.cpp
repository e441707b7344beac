/*
 * Runs a third-order recursion over complex samples with real taps, keeping past outputs in a
 * three-slot ring. The high-pass designs its taps from a cut-off and points the section at them,
 * and the notch wraps the same section between two rotations. Each ProcessBlock ends in
 * GuardState, which resets the ring and silences the block when the outputs stop being finite.
 */
#include "engine/dsp/filters/iir_filter.h"

#include <cmath>

#include "engine/dsp/framework/state_guard.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

}  // namespace

CDspIirCpxReal::CDspIirCpxReal(int blockLength) : CDsp(kDspType64fc, 3, blockLength) {}

void CDspIirCpxReal::Reset() {
    for (Vsp64fc& r : ring_) r = {0.0, 0.0};
    ringIndex_ = 0;
}

Vsp64fc CDspIirCpxReal::Section(const Vsp64fc* x, double offset) {
    const double* b = forward_;
    const double* a = feedback_;
    // ringIndex_ names the oldest slot: with ringIndex_ 0 the oldest is slot 0 and the newest slot
    // 2.
    const Vsp64fc& oldest = ring_[ringIndex_];
    const Vsp64fc& middle = ring_[(ringIndex_ + 1) % 3];
    const Vsp64fc& newest = ring_[(ringIndex_ + 2) % 3];
    Vsp64fc y{offset, offset};
    // x[3] is the newest input, so b0 (b[0]) multiplies x[3] and b3 the oldest, x[0].
    y.re += b[3] * x[0].re + b[2] * x[1].re + b[1] * x[2].re + b[0] * x[3].re;
    y.im += b[3] * x[0].im + b[2] * x[1].im + b[1] * x[2].im + b[0] * x[3].im;
    y.re += a[2] * oldest.re + a[1] * middle.re + a[0] * newest.re;
    y.im += a[2] * oldest.im + a[1] * middle.im + a[0] * newest.im;
    // The oldest slot is overwritten and the index moves past it, so the new output becomes the
    // newest: from index 0, slot 0 is written, and index 1 then makes slot 0 the newest ((1 + 2) %
    // 3).
    ring_[ringIndex_] = y;
    ringIndex_ = (ringIndex_ + 1) % 3;
    return y;
}

void CDspIirCpxReal::ProcessBlock(void* output, void* input, int count) {
    const Vsp64fc* x = static_cast<const Vsp64fc*>(input);
    Vsp64fc* y = static_cast<Vsp64fc*>(output);
    for (int n = 0; n < count; ++n) {
        // x + n starts the four inputs of output n, because the input buffer begins with 3 history
        // samples.
        y[n] = Section(x + n, antiDenormal_);
        antiDenormal_ = -antiDenormal_;
    }
    GuardState(y, count);
}

void CDspIirCpxReal::GuardState(Vsp64fc* y, int count) {
    if (!dspguard::AllSane(ring_, 3)) {
        Reset();
        dspguard::Silence(y, count);
    }
    dspguard::Flush(ring_, 3);
}

CDspHP3ButtCpxReal::CDspHP3ButtCpxReal(int blockLength) : CDspIirCpxReal(blockLength) {
    // The section reads its taps through these pointers, so they must be set before SetCutoff
    // fills the arrays.
    forward_ = forwardTaps_;
    feedback_ = feedbackTaps_;
    SetCutoff(0.01);
}

void CDspHP3ButtCpxReal::SetCutoff(double cutoff) {
    // Written so that a NaN lands on the lower bound.
    if (!(cutoff >= kMinCutoff)) cutoff = kMinCutoff;
    if (cutoff > kMaxCutoff) cutoff = kMaxCutoff;
    // Prewarped frequency of the bilinear transform: a cut-off of 0.01 gives w = tan(0.0314) ≈
    // 0.0314.
    const double w = std::tan(kPi * cutoff);
    const double w2 = w * w;
    const double w3 = w2 * w;
    const double d = w3 + 2.0 * w2 + 2.0 * w + 1.000001;
    // The numerator is (1 - z^-1)^3 over d, so the forward taps sum to 0 and DC is removed.
    const double b[4] = {1.0 / d, -3.0 / d, 3.0 / d, -1.0 / d};
    const double a[3] = {-(3.0 * w3 + 2.0 * w2 - 2.0 * w - 3.0) / d,
                         -(3.0 * w3 - 2.0 * w2 - 2.0 * w + 3.0) / d,
                         -(w3 - 2.0 * w2 + 2.0 * w - 1.0 - 0.000001) / d};
    // The design runs before the lock is taken; only the copy into the live taps is guarded.
    CDspLockGuard guard(GetLock());
    cutoff_ = cutoff;
    for (int i = 0; i < 4; ++i) forwardTaps_[i] = b[i];
    for (int i = 0; i < 3; ++i) feedbackTaps_[i] = a[i];
}

CDspBPFNotch::CDspBPFNotch() : CDspHP3ButtCpxReal(512), notchStep_(0.7853981633974483) {}

void CDspBPFNotch::SetFrequency(double cyclesPerSample) {
    // fmod keeps the sign, so 1.25 gives a step of pi/2 and -0.1 a step of -0.2 pi.
    if (std::isfinite(cyclesPerSample)) notchStep_ = kTwoPi * std::fmod(cyclesPerSample, 1.0);
}

// Each sample is rotated once, when it is the newest, and written back into the input
// buffer, so the history that the next block receives is already rotated.
void CDspBPFNotch::ProcessBlock(void* output, void* input, int count) {
    Vsp64fc* x = static_cast<Vsp64fc*>(input);
    Vsp64fc* y = static_cast<Vsp64fc*>(output);
    for (int n = 0; n < count; ++n) {
        const double cs = std::cos(notchPhase_);
        const double sn = std::sin(notchPhase_);
        // Only the newest of x[n..n+3] is rotated here, in place; the older ones were rotated when
        // they were newest.
        Vsp64fc& newest = x[n + 3];
        newest = {newest.re * cs + newest.im * sn, newest.im * cs - newest.re * sn};
        const Vsp64fc r = Section(x + n, 0.0);
        y[n] = {r.re * cs - r.im * sn, r.re * sn + r.im * cs};
        notchPhase_ = std::fmod(notchPhase_ + notchStep_, kTwoPi);
    }
    GuardState(y, count);
}
