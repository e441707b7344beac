/*
 * Designs Kaiser low-pass taps into a spare array and copies them into the live array under the
 * chain lock. The low-pass block filters real parts with those taps. The band-pass block rotates
 * each sample down by its passband centre, low-passes, and rotates the result back. The phase used
 * for each sample is held in a ring of taps / 2 entries until the output that sample reaches needs
 * it.
 */
#include "engine/dsp/filters/kaiser_filter.h"

#include <cmath>

#include "engine/dsp/filters/fir_kernels.h"
#include "engine/dsp/filters/fir_kernels_va.h"
#include "engine/dsp/filters/kaiser_design.h"
#include "primitives/copy.h"
#include "primitives/dispatch.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

}  // namespace

// The base receives the address of activeTaps_; the window is computed once and reused by every
// redesign.
CDspKaiserLPFFir::CDspKaiserLPFFir() : CDspFirCpxReal(1024, kTaps, activeTaps_) {
    KaiserWindow(kaiserWindow_, kTaps, kBeta);
    Recompute();
}

void CDspKaiserLPFFir::SetCutoff(double x) {
    // Written so that a NaN lands on the lower bound.
    if (!(x >= kMinCutoff)) x = kMinCutoff;
    if (x > 1.0) x = 1.0;
    // Stored in radians per sample: x = 0.6 gives 0.6 pi.
    cutoff_ = kPi * x;
    Recompute();
}

void CDspKaiserLPFFir::Recompute() {
    KaiserLowPass(designTaps_, kaiserWindow_, kTaps, cutoff_);
    CDspLockGuard guard(GetLock());
    vspCopy_64f(designTaps_, activeTaps_, kTaps);
}

void CDspKaiserLPFFir::ProcessBlock(void* output, void* input, int count) {
    firkernel::SymmetricTapsRealPart(static_cast<Vsp64fc*>(output),
                                     static_cast<const Vsp64fc*>(input), activeTaps_, kTaps, count);
}

CDspKaiserBPFFir::CDspKaiserBPFFir(int32_t taps)
    : CDspFirCpxReal(512, taps, nullptr),
      activeTaps_(std::make_unique<double[]>(taps)),
      designTaps_(std::make_unique<double[]>(taps)),
      kaiserWindow_(std::make_unique<double[]>(taps)),
      ringLength_(taps / 2),
      cosRing_(std::make_unique<double[]>(taps / 2)),
      sinRing_(std::make_unique<double[]>(taps / 2)) {
    // The base was built with no taps and gets the live array once it exists.
    coefficients_ = activeTaps_.get();
    // make_unique zeroes sinRing_, so until the ring fills, outputs are rotated back by e^(j0),
    // that is, not at all.
    for (int32_t i = 0; i < ringLength_; ++i) cosRing_[i] = 1.0;
    KaiserWindow(kaiserWindow_.get(), taps_, kBeta);
    Recompute();
}

// The design runs outside the lock; the new taps and the new rotation reach the kernel
// together.
void CDspKaiserBPFFir::SetPassband(double low, double high) {
    // A NaN edge would design NaN taps and rotate by a NaN phase for good.
    if (!std::isfinite(low) || !std::isfinite(high) || !(high > low) || high - low > 1.0) return;
    const double width = kPi * (high - low);
    KaiserLowPass(designTaps_.get(), kaiserWindow_.get(), taps_, width);
    CDspLockGuard guard(GetLock());
    width_ = width;
    // Example: low -0.1 and high 0.3 give width_ 0.4 pi (a cut-off of 0.2 cycles, half the
    // 0.4-cycle passband) and rotationStep_ 0.2 pi, the centre at 0.1 cycles.
    rotationStep_ = kPi * (low + high);
    vspCopy_64f(designTaps_.get(), activeTaps_.get(), taps_);
}

void CDspKaiserBPFFir::Recompute() {
    KaiserLowPass(designTaps_.get(), kaiserWindow_.get(), taps_, width_);
    CDspLockGuard guard(GetLock());
    vspCopy_64f(designTaps_.get(), activeTaps_.get(), taps_);
}

// In pieces of up to kChunk outputs: rotate the newest sample of each output down (in place,
// so the history of later outputs and blocks holds rotated samples), filter, rotate back.
void CDspKaiserBPFFir::ProcessBlock(void* output, void* input, int count) {
    constexpr int kChunk = 64;
    Vsp64fc* x = static_cast<Vsp64fc*>(input);
    Vsp64fc* y = static_cast<Vsp64fc*>(output);
    double cosPhase[kChunk];
    double sinPhase[kChunk];
    // The kernel variant is chosen once per block from the CPU variant.
    const bool wide = ownCpuVariant() >= kVspVariantVa;
    for (int start = 0; start < count; start += kChunk) {
        const int n = count - start < kChunk ? count - start : kChunk;
        // The input begins with taps - 1 history samples, so the newest input of output start + i
        // sits at newest[i].
        Vsp64fc* newest = x + start + taps_ - 1;
        for (int i = 0; i < n; ++i) {
            const double cs = std::cos(rotationPhase_);
            const double sn = std::sin(rotationPhase_);
            newest[i] = {newest[i].re * cs + newest[i].im * sn,
                         newest[i].im * cs - newest[i].re * sn};
            cosPhase[i] = cs;
            sinPhase[i] = sn;
            rotationPhase_ = std::fmod(rotationPhase_ + rotationStep_, kTwoPi);
        }
        if (wide) {
            va_FirSymmetricTaps(y + start, x + start, activeTaps_.get(), taps_, n);
        } else {
            firkernel::SymmetricTaps(y + start, x + start, activeTaps_.get(), taps_, n);
        }
        for (int i = 0; i < n; ++i) {
            // This slot was written ringLength_ outputs ago, so the output is rotated back by the
            // phase its input was rotated down by, half the filter length earlier.
            const double c = cosRing_[ringIndex_];
            const double s = sinRing_[ringIndex_];
            const Vsp64fc v = y[start + i];
            y[start + i] = {v.re * c - v.im * s, v.re * s + v.im * c};
            // The current sample's phase takes the slot, to be used ringLength_ outputs later.
            cosRing_[ringIndex_] = cosPhase[i];
            sinRing_[ringIndex_] = sinPhase[i];
            if (++ringIndex_ == ringLength_) ringIndex_ = 0;
        }
    }
}
