// Noise reduction of the demodulated audio by an adaptive line enhancer: a leaky normalised
// LMS filter predicts each sample from older ones and its prediction is the output, so what
// is predictable (voice, tones) passes and white noise, which cannot be predicted, is shed.
// The audio is the real part of each sample; the result goes to both components.
#pragma once

#include <cstdint>
#include <random>

#include "engine/dsp/filters/fir_filter.h"

class CDspLMSNoiseRed : public CDspFirCpxReal {
public:
    static constexpr int kWeights = 128;

    // Block length 256; 128 samples of history, all of which feed the prediction. Weights 0,
    // adaptation step 0.01.
    CDspLMSNoiseRed();

    // Adaptation step 10^(-x): larger x adapts more slowly and sheds more noise. A level
    // that gives no step in (0, 2), where the filter converges (NaN, below -0.30, or so
    // large that the step is 0), is ignored.
    void SetLevel(double x);
    // Under the chain lock: all weights 0. Weights that stopped being finite are reset the
    // same way at the end of the block, which then comes out silent.
    void Reset();

    void ProcessBlock(void* output, void* input, int count) override;
    const char* GetName() const override { return "CDspLMSNoiseRed"; }

protected:
    // The initial weights, without the lock (the chain holds it around ProcessBlock).
    virtual void ResetWeights();
    // At the end of each block: weights that are no longer finite reset (the block's output
    // silenced), tiny ones flushed to zero.
    void GuardWeights(Vsp64fc* out, int count);

    // weights_[127 - k] goes with the k-th of the reference samples, oldest first.
    double weights_[kWeights] = {};
    // The newest sample is predicted from samples at least this much older.
    int32_t predictionDelay_ = 1;
    double step_ = 0.01;
};

// The same over the same span from every fourth sample: 32 weights instead of 128.
class CDspLMSNoiseRedSubSampled : public CDspLMSNoiseRed {
public:
    static constexpr int kStride = 4;
    static constexpr int kUsedWeights = 32;

    CDspLMSNoiseRedSubSampled();

    void ProcessBlock(void* output, void* input, int count) override;
    const char* GetName() const override { return "CDspLMSNoiseRedSubSampled"; }

private:
    // Each of the 32 weights uniform in [-1/64, 1/64], from a generator of this block that
    // starts from the same seed in every run.
    void ResetWeights() override;

    int32_t stride_ = kStride;
    int32_t weightCount_ = kUsedWeights;
    std::mt19937 random_;
};
