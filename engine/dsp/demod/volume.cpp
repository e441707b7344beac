/*
 * Turns each block of interleaved complex doubles into interleaved 16-bit values. Each value is
 * limited below magnitude 0.999, then scaled by the fade factor and the gain, then saturated.
 * Muting zeroes the whole block.
 */
#include "engine/dsp/demod/volume.h"

#include <cmath>
#include <cstring>

int16_t SaturateToInt16(double v) {
    if (v >= 32767.0) return 32767;
    if (v <= -32768.0) return -32768;
    if (std::isnan(v)) return 0;
    return static_cast<int16_t>(v);
}

CDspVolumeCtl::CDspVolumeCtl() : CDsp(kDspType64fc, 0, 512) {}

// 0.05 db is db / 20, an amplitude ratio: −6 dB gives 0.501 × 32767 ≈ 16422.
void CDspVolumeCtl::SetVolume(double db) { gain_ = std::pow(10.0, 0.05 * db) * 32767.0; }

void CDspVolumeCtl::ProcessBlock(void* output, void* input, int count) {
    int16_t* out = static_cast<int16_t*>(output);
    if (muted_ != 0) {
        std::memset(out, 0, sizeof(int16_t) * 2 * static_cast<size_t>(count));
        return;
    }
    const double* in = static_cast<const double*>(input);  // re, im, re, im, ...
    for (int k = 0; k < 2 * count; ++k) {
        double v = in[k];
        // Keeps |v| below 0.999, so only a gain above full scale can leave the 16-bit range.
        const double magnitude = std::fabs(v) * 1.001;
        if (magnitude > 1.0) v = v / magnitude;
        out[k] = SaturateToInt16(fade_ * gain_ * v);
        // The fade steps once per value, so the two halves of a pair differ slightly. It ends just
        // above 1.0 and then stays there.
        if (fade_ < 1.0) fade_ = fade_ * 1.0005;
    }
}
