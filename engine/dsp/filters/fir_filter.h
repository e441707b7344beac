// FIR filters on complex samples: output i is computed from the history-based input positions
// i .. i + taps - 1 (the newest last), y[i] = sum over j of h[taps-1-j] x[i+j]. The framework
// keeps taps - 1 samples of history in front of each block, so the filter state is just the
// input buffer. The coefficients are not owned: a derived block or a static table holds them.
#pragma once

#include <cstdint>

#include "engine/dsp/framework/dsp_block.h"
#include "primitives/vsp_types.h"

// Complex taps.
class CDspFirCpxCpx : public CDsp {
public:
    // Block length 512; the coefficients are set by a derived block.
    explicit CDspFirCpxCpx(int32_t taps);

    int GetOutputType() const override { return kDspType64fc; }
    void ProcessBlock(void* output, void* input, int count) override;
    const char* GetName() const override { return "CDspFirCpxCpx"; }

protected:
    int32_t taps_;
    const Vsp64fc* coefficients_ = nullptr;
};

// Real taps, applied to both components.
class CDspFirCpxReal : public CDsp {
public:
    CDspFirCpxReal(int blockLength, int32_t taps, const double* coefficients);

    int GetOutputType() const override { return kDspType64fc; }
    void ProcessBlock(void* output, void* input, int count) override;
    const char* GetName() const override { return "CDspFirCpxReal"; }

protected:
    int32_t taps_;
    const double* coefficients_;
};
