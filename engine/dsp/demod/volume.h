// The last block of the output stage: scales the audio and turns each complex sample into a
// pair of 16-bit samples (real part left, imaginary part right) for the sound output.
#pragma once

#include <cstdint>

#include "engine/dsp/framework/dsp_block.h"

// Nearest 16-bit value of v truncated toward zero: values beyond the range give its ends
// instead of wrapping, and NaN gives 0.
int16_t SaturateToInt16(double v);

class CDspVolumeCtl : public CDsp {
public:
    // Block length 512 complex samples in, one 32-bit element (a stereo pair) out per sample.
    // Full scale (0 dB), not muted, fading in from 0.0001.
    CDspVolumeCtl();

    // Gain in dB relative to full scale: 0 dB maps an input of 0.999 to 32734.
    void SetVolume(double db);
    // Starts the output almost silent (x 0.0001) and raises it by 1.0005 per 16-bit value
    // until it reaches full gain: 18 400 values, 0.29 s of stereo at 31.25 kS/s.
    void StartFadeIn() { fade_ = 0.0001; }
    // Nonzero: the output is silence.
    void SetMuted(int32_t muted) { muted_ = muted; }

    int GetOutputType() const override { return kDspType32s; }
    // `output` receives count stereo pairs: 2 count 16-bit values, left (real part) first.
    void ProcessBlock(void* output, void* input, int count) override;
    const char* GetName() const override { return "CDspVolumeCtl"; }

private:
    double fade_ = 0.0001;
    int32_t muted_ = 0;
    double gain_ = 32767.0;
};
