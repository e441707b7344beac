#include "platform/audio/sample_rate_converter.h"

#include <samplerate.h>

#include <cmath>

namespace platform {

namespace {

constexpr int kChannels = 2;

SRC_STATE* State(void* p) { return static_cast<SRC_STATE*>(p); }

}  // namespace

SampleRateConverter::~SampleRateConverter() {
    if (state_ != nullptr) src_delete(State(state_));
}

bool SampleRateConverter::Init(int maxInputFrames, double maxRatio) {
    if (maxInputFrames < 1 || maxInputFrames > (1 << 20) || !(maxRatio > 0.0) ||
        src_is_valid_ratio(maxRatio) == 0) {
        return false;
    }
    if (state_ == nullptr) {
        int error = 0;
        state_ = src_new(SRC_SINC_FASTEST, kChannels, &error);
        if (state_ == nullptr) return false;
    }
    maxInputFrames_ = maxInputFrames;
    maxRatio_ = maxRatio;
    // The converter may hand out a few frames more than frames x ratio in one call as its
    // filter fills and the ratio glides; 64 frames is far more than that.
    maxOutputFrames_ = static_cast<int>(std::ceil(maxInputFrames * maxRatio)) + 64;
    inFloat_.assign(static_cast<size_t>(kChannels) * maxInputFrames_, 0.0f);
    outFloat_.assign(static_cast<size_t>(kChannels) * maxOutputFrames_, 0.0f);
    out16_.assign(static_cast<size_t>(kChannels) * maxOutputFrames_, 0);
    Reset();
    return true;
}

void SampleRateConverter::Reset() {
    if (state_ != nullptr) src_reset(State(state_));
    ratioSet_ = false;
}

int SampleRateConverter::Process(const int16_t* in, int frames, double ratio) {
    if (state_ == nullptr || frames < 0 || frames > maxInputFrames_ || !(ratio > 0.0) ||
        ratio > maxRatio_ || src_is_valid_ratio(ratio) == 0) {
        return -1;
    }
    // The first block after a reset starts at its ratio instead of gliding from an old one.
    if (!ratioSet_) {
        if (src_set_ratio(State(state_), ratio) != 0) return -1;
        ratioSet_ = true;
    }
    src_short_to_float_array(in, inFloat_.data(), kChannels * frames);
    SRC_DATA data{};
    data.data_in = inFloat_.data();
    data.input_frames = frames;
    data.src_ratio = ratio;
    data.end_of_input = 0;
    int produced = 0;
    // One call normally takes the whole block; the loop only guards against a converter
    // that stops early because its output room ran out.
    while (data.input_frames > 0 && produced < maxOutputFrames_) {
        data.data_out = outFloat_.data() + kChannels * produced;
        data.output_frames = maxOutputFrames_ - produced;
        if (src_process(State(state_), &data) != 0) return -1;
        produced += static_cast<int>(data.output_frames_gen);
        data.data_in += kChannels * data.input_frames_used;
        data.input_frames -= data.input_frames_used;
        if (data.input_frames_used == 0 && data.output_frames_gen == 0) break;
    }
    src_float_to_short_array(outFloat_.data(), out16_.data(), kChannels * produced);
    return produced;
}

}  // namespace platform
