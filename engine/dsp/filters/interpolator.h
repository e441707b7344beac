// Interpolate-by-2 blocks. The block length given to the constructors is the input block
// length; every input sample gives two outputs, and the output rate is twice the input rate.
#pragma once

#include <cstdint>

#include "engine/dsp/filters/fir_filter.h"

class CDspInterpCpx : public CDspFirCpxReal {
public:
    // taps real coefficients, not owned; derived blocks give the kernel.
    CDspInterpCpx(const double* coefficients, int32_t taps, int inputBlockLength);

    double GetOutputSampleRate() const override;
    // Runs the filter in pieces of an even number of outputs, one input per two outputs,
    // pushing the downstream block whenever its buffer fills.
    void Process() override;
    void ProcessBlock(void* output, void* input, int count) override = 0;
    const char* GetName() const override { return "CDspInterpCpx"; }

protected:
    int32_t factor_ = 2;
};

// Half-band interpolator over a compact table of 2K + 1 taps (see halfband_tables.h): the
// even output carries the 2K outer taps, the odd output the centre tap, and both are doubled
// to restore the gain lost to the zero inserted between input samples. 2K + 1 multiply-adds
// per pair of outputs; the history is 2K - 1 inputs.
class CDspHBFInterpCpx : public CDspInterpCpx {
public:
    CDspHBFInterpCpx(int32_t taps, int inputBlockLength, const double* compactTable);

    // count is the number of outputs, even; count / 2 inputs are consumed.
    void ProcessBlock(void* output, void* input, int count) override;
    const char* GetName() const override { return "CDspHBFinterpCpx"; }

private:
    int32_t sideTaps_;  // K = (N + 1) / 4
};
