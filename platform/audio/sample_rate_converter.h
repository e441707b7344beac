// Band-limited conversion of 16-bit stereo blocks to another rate (libsamplerate's fastest
// windowed-sinc converter: images and aliases more than 90 dB down, passband to about 80 %
// of the lower Nyquist frequency). The ratio may change from block to block; the converter
// glides from the previous ratio to the new one across the block, so a control loop that
// trims it causes no steps in the output.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

class SampleRateConverter {
public:
    SampleRateConverter() = default;
    ~SampleRateConverter();
    SampleRateConverter(const SampleRateConverter&) = delete;
    SampleRateConverter& operator=(const SampleRateConverter&) = delete;

    // Room for blocks of up to `maxInputFrames` frames at ratios (output rate / input rate)
    // up to `maxRatio`, and the converter's history cleared. False when the sizes are out of
    // range or the converter cannot be created. Allocates; call it before streaming.
    bool Init(int maxInputFrames, double maxRatio);
    // Clears the history: the next block starts from silence.
    void Reset();

    // Converts `frames` stereo frames (up to maxInputFrames) at `ratio` (output frames per
    // input frame, at most maxRatio). Returns the number of output frames now at Output(),
    // or -1 when the converter is not ready or refuses the ratio. Allocates nothing.
    int Process(const int16_t* in, int frames, double ratio);
    const int16_t* Output() const { return out16_.data(); }

private:
    void* state_ = nullptr;  // SRC_STATE
    int maxInputFrames_ = 0;
    int maxOutputFrames_ = 0;
    double maxRatio_ = 0.0;
    bool ratioSet_ = false;  // false until the first block after Init or Reset
    std::vector<float> inFloat_;
    std::vector<float> outFloat_;
    std::vector<int16_t> out16_;
};

}  // namespace platform
