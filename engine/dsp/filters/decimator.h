// Decimate-by-2 blocks: a FIR filter evaluated at every second input position. The block
// length given to the constructors and to SetBlockLength is the output block length; the
// input block is twice as long, and the output rate is half the input rate.
#pragma once

#include <cstdint>

#include "engine/dsp/filters/fir_filter.h"

class CDspDecimCpx : public CDspFirCpxReal {
public:
    // taps real coefficients, not owned.
    CDspDecimCpx(const double* coefficients, int32_t taps, int outputBlockLength);

    double GetOutputSampleRate() const override;
    // Runs the filter in pieces counted in output samples, two inputs per output, pushing
    // the downstream block whenever its buffer fills.
    void Process() override;
    // y[m] = sum over j of h[N-1-j] x[2m+j].
    void ProcessBlock(void* output, void* input, int count) override;
    // Sets the input block length to 2n: 0, or -1 with nothing changed when n is below 1 or
    // 2n exceeds the input buffer's capacity.
    int SetBlockLength(int n) override;
    const char* GetName() const override { return "CDspDecimCpx"; }

protected:
    int32_t factor_ = 2;
};

// Half-band decimator: of its N = 4K - 1 taps only the 2K + 1 non-zero ones are stored (see
// halfband_tables.h) and multiplied, 2K + 1 multiply-adds per complex output.
class CDspHBFDecimCpx : public CDspDecimCpx {
public:
    CDspHBFDecimCpx(int outputBlockLength, int32_t taps, const double* compactTable);

    void ProcessBlock(void* output, void* input, int count) override;
    const char* GetName() const override { return "CDspHBFDecimCpx"; }

private:
    int32_t sideTaps_;  // K = (N + 1) / 4
};
