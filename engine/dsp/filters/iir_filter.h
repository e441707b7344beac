// Recursive filters on complex samples with real coefficients: a third-order section, its
// third-order Butterworth high-pass design, and a notch made from that high-pass by shifting
// the notch frequency to zero, removing it and shifting back.
#pragma once

#include <cstdint>

#include "engine/dsp/framework/dsp_block.h"
#include "primitives/vsp_types.h"

// y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] + b3 x[n-3] + a0 y[n-1] + a1 y[n-2] + a2 y[n-3]; the
// feedback coefficients carry the sign with which they are added. The inputs come from the
// framework's history (3 samples), the past outputs from a ring of three.
class CDspIirCpxReal : public CDsp {
public:
    explicit CDspIirCpxReal(int blockLength);

    // Clears the past outputs; the input history is the framework's and is kept.
    void Reset();

    int GetOutputType() const override { return kDspType64fc; }
    void ProcessBlock(void* output, void* input, int count) override;
    const char* GetName() const override { return "CDspIirCpxReal"; }

protected:
    // One output from the inputs x[0..3] (x[3] the newest), started at `offset`; stores it as
    // the newest past output.
    Vsp64fc Section(const Vsp64fc* x, double offset);
    // At the end of each block: past outputs that stopped being finite are cleared and the
    // block's output is silence; tiny ones are flushed to zero (the notch has no offset that
    // keeps silence away from subnormal numbers).
    void GuardState(Vsp64fc* y, int count);

    int32_t ringIndex_ = 0;  // the oldest past output
    Vsp64fc ring_[3] = {};
    const double* forward_ = nullptr;   // b0..b3
    const double* feedback_ = nullptr;  // a0..a2

private:
    // Added to every output with its sign flipped after each one, so that silence settles
    // to a +-1e-10 alternation instead of decaying through subnormal numbers. One per block:
    // blocks of different chains run on different threads.
    double antiDenormal_ = 1e-10;
};

// Third-order Butterworth high-pass by the bilinear transform, with a small stability margin.
class CDspHP3ButtCpxReal : public CDspIirCpxReal {
public:
    // Cut-offs are clamped into this range before the design: towards 0 and towards 0.5
    // (tan(pi fc) going to 0 or to infinity) the poles reach the unit circle.
    static constexpr double kMinCutoff = 1e-6;
    static constexpr double kMaxCutoff = 0.499;

    // Designed for a cut-off of 0.01.
    explicit CDspHP3ButtCpxReal(int blockLength);

    // Cut-off as a fraction of the sample rate (-3 dB point). The coefficients are replaced
    // under the chain lock; the filter state is kept.
    void SetCutoff(double cutoff);
    double GetCutoff() const { return cutoff_; }

    const char* GetName() const override { return "CDspHP3ButtCpxReal"; }

private:
    double forwardTaps_[4] = {};
    double feedbackTaps_[3] = {};
    double cutoff_ = 0.0;
};

// Removes a narrow band around its notch frequency: each sample is rotated by e^(-j phase),
// high-passed (the width of the notch is the high-pass cut-off) and rotated back.
class CDspBPFNotch : public CDspHP3ButtCpxReal {
public:
    // Block length 512, notch at an eighth of the sample rate, cut-off 0.01.
    CDspBPFNotch();

    // Notch frequency in cycles per sample (whole cycles dropped). A value that is not
    // finite is ignored.
    void SetFrequency(double cyclesPerSample);

    void ProcessBlock(void* output, void* input, int count) override;
    const char* GetName() const override { return "CDspBPFNotch"; }

private:
    double notchStep_;         // radians per sample
    double notchPhase_ = 0.0;  // radians
};
