// Cancels an interfering AM station: a phase-locked loop locks to the interferer's carrier and
// the block keeps only what lies in quadrature with it. An AM signal is wholly in phase with
// its carrier, so the interferer (carrier and sidebands) goes; a wanted signal elsewhere
// passes at its own level, with a mirror image about the interferer's carrier.
#pragma once

#include "engine/dsp/framework/dsp_block.h"
#include "primitives/vsp_types.h"

class CDspAMSplatterRej : public CDsp {
public:
    // Block length 512, no history; interferer at the centre (offset 0).
    CDspAMSplatterRej();

    // The interferer's carrier relative to the block's centre, in cycles per sample; the
    // loop restarts there. A value that is not finite is ignored.
    void SetParam(double cyclesPerSample);
    // Restarts the loop at the interferer's frequency with phase 0 and empty lock filters; so
    // does a block whose state stopped being finite, and it comes out silent.
    void Reset();

    // Loop gains for the new rate, then the framework's reset and announcement.
    void OnSampleRateChanged() override;
    int GetOutputType() const override { return kDspType64fc; }
    void ProcessBlock(void* output, void* input, int count) override;
    const char* GetName() const override { return "CDspAMSplatterRej"; }

private:
    // Third-order Butterworth low-pass at 0.03 of the sample rate, run on the in-phase and
    // the quadrature component at once (re and im of one complex value).
    struct LockFilter {
        Vsp64fc in[3] = {};   // x[n-1], x[n-2], x[n-3]
        Vsp64fc out[3] = {};  // y[n-1], y[n-2], y[n-3]
        Vsp64fc Step(Vsp64fc x, const double* b, const double* a);
    };

    // Loop gains for the input rate (kept while it is 0), lock-filter coefficients, Reset.
    void Design();

    double carrierOffset_ = 0.0;  // cycles per sample
    double pllPhase_ = 0.0;       // radians
    double pllStep_ = 0.0;        // radians per sample
    double pllPrevError_ = 0.0;   // e[n-1]
    double pllErrorPair_ = 0.0;   // e[n-2] + e[n-1]
    double pllIntegrator_ = 0.0;
    double pllIntegralGain_ = 0.0;
    double pllProportionalGain_ = 0.0;
    LockFilter lock_;
    double forward_[4] = {};   // for x[n], x[n-1], x[n-2], x[n-3]
    double feedback_[3] = {};  // added, for y[n-1], y[n-2], y[n-3]
};
