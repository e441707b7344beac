#pragma once

// The simulated receiver's sample source: the 6144-byte blocks it puts on pipe 0x82.
// A block is 1024 pairs of 24-bit little-endian I and Q. Bit 0 of the first I carries the
// overload flag: 1 only in the block after one that clipped, cleared in every other block.

#include <array>
#include <complex>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/usb/sim_scene.h"

namespace platform {

constexpr std::size_t kSimBlockSamples = 1024;
constexpr std::size_t kSimBlockBytes = 6144;

// The 3.5 dB of the ADC preamplifier (the S-meter calibration moves by the same step).
constexpr double kSimPreamplifierDb = 3.5;

// The front end as one block sees it.
struct SimFrontEnd {
    double rateHz = 125000;
    double loHz = 0;
    int attenuatorLossDb = 0;
    bool preamplifier = false;

    double Gain() const;
};

class SimSampleSource {
public:
    // Counter mode: I = sample index mod 2^23, Q = -I, so order and gaps show bit-exactly.
    SimSampleSource();

    void UseCounter();
    void UseScene(const SimScene& scene, SimSceneRendering rendering = SimSceneRendering::kLoop);
    bool IsCounter() const { return scene_ == nullptr; }

    // Back to sample 0 with no overload pending (the stream starts).
    void Restart();
    void WriteBlock(std::span<std::uint8_t, kSimBlockBytes> out, const SimFrontEnd& frontEnd);
    // A block the device had no room for: its samples are skipped.
    void SkipBlock(const SimFrontEnd& frontEnd);
    std::uint64_t NextSampleIndex() const { return index_; }

private:
    std::unique_ptr<SimSceneGenerator> scene_;
    std::array<std::complex<double>, kSimBlockSamples> work_{};
    std::uint64_t index_ = 0;
    bool overloadPending_ = false;
};

}  // namespace platform
