#include "platform/usb/sim_stream.h"

#include <cmath>

namespace platform {
namespace {

constexpr std::int32_t kFullScale = 8388608;  // 2^23
constexpr std::int32_t kMax24 = kFullScale - 1;
constexpr std::int32_t kMin24 = -kFullScale;

void Put24(std::uint8_t* p, std::int32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
}

// Rounds x (full scale 1.0) to a 24-bit value, clipping; `clipped` is set when it did.
std::int32_t Quantise(double x, bool& clipped) {
    double v = x * kFullScale;
    if (v >= kMax24) {
        clipped |= v >= kMax24 + 0.5;
        return kMax24;
    }
    if (v <= kMin24) {
        clipped |= v < kMin24 - 0.5;
        return kMin24;
    }
    // Shifted positive, truncation is floor: round half up without a library call.
    return static_cast<std::int32_t>(v + (kFullScale + 0.5)) - kFullScale;
}

}  // namespace

double SimFrontEnd::Gain() const {
    return std::pow(10.0, 0.05 * (-attenuatorLossDb + (preamplifier ? kSimPreamplifierDb : 0.0)));
}

SimSampleSource::SimSampleSource() = default;

void SimSampleSource::UseCounter() { scene_.reset(); }

void SimSampleSource::UseScene(const SimScene& scene) {
    scene_ = std::make_unique<SimSceneGenerator>(scene);
}

void SimSampleSource::Restart() {
    index_ = 0;
    overloadPending_ = false;
    if (scene_) scene_->Restart();
}

void SimSampleSource::SkipBlock(const SimFrontEnd& frontEnd) {
    if (scene_) scene_->Skip(kSimBlockSamples, frontEnd.rateHz, frontEnd.loHz);
    index_ += kSimBlockSamples;
}

void SimSampleSource::WriteBlock(std::span<std::uint8_t, kSimBlockBytes> out,
                                 const SimFrontEnd& frontEnd) {
    std::uint8_t* p = out.data();
    if (!scene_) {
        for (std::size_t i = 0; i < kSimBlockSamples; ++i, p += 6) {
            const auto v = static_cast<std::int32_t>((index_ + i) & (kFullScale - 1));
            Put24(p, v);
            Put24(p + 3, -v);
        }
        // The first index of a block is a multiple of 1024: its bit 0 is already clear.
        index_ += kSimBlockSamples;
        return;
    }
    scene_->Generate(work_, frontEnd.rateHz, frontEnd.loHz, frontEnd.Gain());
    bool clipped = false;
    for (std::size_t i = 0; i < kSimBlockSamples; ++i, p += 6) {
        Put24(p, Quantise(work_[i].real(), clipped));
        Put24(p + 3, Quantise(work_[i].imag(), clipped));
    }
    out[0] = static_cast<std::uint8_t>((out[0] & 0xFE) | (overloadPending_ ? 1 : 0));
    overloadPending_ = clipped;
    index_ += kSimBlockSamples;
}

}  // namespace platform
