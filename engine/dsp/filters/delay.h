// Delay line for the demodulator path (the stream delay): whole seconds, or milliseconds.
#pragma once

#include <cstdint>

#include "engine/dsp/framework/dsp_block.h"
#include "primitives/vsp_types.h"

class CDspDelay : public CDsp {
public:
    static constexpr int32_t kMaxDelaySeconds = 30;

    // Block length 512, no delay.
    CDspDelay();
    ~CDspDelay() override;

    // Delay in whole seconds, 0..30 (other values, and a delay whose ring would not fit in
    // 2^31 bytes at the current rate, are ignored). The line restarts with silence.
    void SetDelay(int32_t seconds);
    // The same in milliseconds, 0..30000 (the server's steps are not whole seconds).
    void SetDelayMs(int32_t ms);
    int64_t GetDelaySamples() const { return delaySamples_; }

    // A new rate changes the length in samples: the line is rebuilt and restarts with silence.
    // A rate that is negative or not finite, or one at which the delay would not fit, leaves
    // the line as it was.
    void OnSampleRateChanged() override;
    int GetOutputType() const override { return kDspType64fc; }
    // The output is the input delayed by floor(rate x seconds) samples, zeros until the line
    // has filled.
    void ProcessBlock(void* output, void* input, int count) override;
    const char* GetName() const override { return "CDspDelay"; }

private:
    // Sizes the ring for the current rate and delay and the largest block length, and
    // clears it, under the chain lock. False, changing nothing, for a rate or delay that
    // does not fit.
    bool Reallocate();
    // Copies count samples between the ring (from position `at`, wrapping at its end) and a
    // linear array.
    void ReadRing(int64_t at, Vsp64fc* to, int count) const;
    void WriteRing(int64_t at, const Vsp64fc* from, int count);

    Vsp64fc* ring_ = nullptr;
    // Samples: whole blocks of the input capacity, at least the delay plus one such block.
    int64_t ringLength_ = 0;
    int64_t writePos_ = 0;
    int64_t delaySamples_ = 0;
    int32_t delayMs_ = 0;
};
