// Window blanker: replaces every sample that strays too far from the mean of the 48-sample
// window around it by that mean. Enabled, it delays the signal by 24 samples (the window's
// middle); off, it passes the newest samples without delay.
#pragma once

#include "engine/dsp/noise/noise_blanker.h"

class CDspNoiseBlankerVS : public CDspNoiseBlanker {
public:
    static constexpr int kWindowLength = 48;
    // The sample under test: the window's x[24] of x[0..47].
    static constexpr int kMiddle = kWindowLength / 2;
    // Samples from the sample under test to the newest input, which follows the window.
    static constexpr int kDelay = kWindowLength - kMiddle;

    // Block length 512, 48 samples of history. Only the enable flag and the threshold ratio
    // of the base are used.
    CDspNoiseBlankerVS();

    void ProcessBlock(void* output, void* input, int count) override;
    const char* GetName() const override { return "CDspNoiseBlankerVS"; }
};
