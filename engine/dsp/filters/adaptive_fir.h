// Adaptive FIR that tracks the strongest narrowband component of the signal (a carrier or a
// CW tone) with a unit vector over the last n samples, and either removes that component
// (automatic notch) or keeps only it (peak filter).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/dsp/filters/fir_filter.h"

class CDspVsaFir : public CDspFirCpxCpx {
public:
    // outputMode 0 removes the tracked component, 1 outputs only it. Block length 512,
    // switched off, adaptation step 0.005.
    CDspVsaFir(int32_t taps, int32_t outputMode);

    // Off, the input passes delayed by taps - 1 samples; the tracked vector is kept. This is
    // the filter's own flag: the framework's consumer flag, which this hides, stays 1 and the
    // block keeps running.
    void SetEnabled(int32_t flag) { enabled_ = flag; }
    // Adaptation step mu (0..1): how fast the vector follows the signal. Other values (and
    // NaN) are ignored.
    void SetStep(double mu);

    void ProcessBlock(void* output, void* input, int count) override;
    const char* GetName() const override { return "CDspVsaFir"; }

private:
    // The vector back to its initial direction, (1, 0, ..., 0): at construction, and at the
    // end of a block in which it stopped being finite (that block comes out silent).
    void ResetVector();

    // Unit vector; c[n-1-j] goes with the window sample x[i+j], so c[0] with the newest.
    std::unique_ptr<Vsp64fc[]> vector_;
    int32_t length_;
    int32_t outputMode_;
    int32_t enabled_ = 0;
    double step_ = 0.005;
};
