// Impulse blanker: zeroes the samples whose magnitude jumps far above a running average of the
// magnitude. Off until enabled; while off the block passes its input unchanged and the
// average keeps its last value.
#pragma once

#include <cstdint>

#include "engine/dsp/framework/dsp_block.h"

class CDspNoiseBlanker : public CDsp {
public:
    // No history. Averaging coefficient 0.0001, off, threshold ratio 1 (level 0).
    explicit CDspNoiseBlanker(int blockLength);

    // Switches the blanking on (nonzero) or off. This is the blanker's own flag: the
    // framework's consumer flag, which this hides, stays 1 and the block keeps running.
    void SetEnabled(int32_t flag) { enabled_ = flag; }
    // Threshold ratio 10^(-0.005 level): level 0 blanks everything above the average,
    // -200 only samples ten times the average. A level that gives no finite positive ratio
    // (NaN, beyond about +-60 000) is ignored.
    void SetLevel(double level);
    // Weight of each new magnitude in the running average, per sample: in (0, 1], other
    // values (0 would hold the average at 0 and blank everything) are ignored.
    void SetAverageCoeff(double coeff);
    double GetAverageCoeff() const { return averageCoeff_; }
    int32_t GetBlanking() const { return enabled_; }

    int GetOutputType() const override { return kDspType64fc; }
    void ProcessBlock(void* output, void* input, int count) override;
    const char* GetName() const override { return "CDspNoiseBlanker"; }

protected:
    CDspNoiseBlanker(int blockLength, int historyLength);

    int32_t enabled_ = 0;
    double thresholdRatio_ = 1.0;

private:
    double average_ = 0.0;
    double previousMagnitude_ = 0.0;
    double averageCoeff_ = 0.0001;
};
