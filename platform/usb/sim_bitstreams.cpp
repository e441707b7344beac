#include "platform/usb/sim_bitstreams.h"

#include <array>
#include <vector>

namespace platform {
namespace {

// Lengths differ per rate and are no multiple of the 63 data bytes of a packet, so the last
// packet of every load is a short one.
constexpr std::size_t kBaseBytes = 4096;
constexpr std::size_t kBytesPerRate = 61;

std::vector<std::uint8_t> Generate(int rateIndex) {
    std::vector<std::uint8_t> bytes(kBaseBytes + kBytesPerRate * rateIndex + 17);
    // splitmix64: a good spread from a small seed, cheap and the same on every platform.
    std::uint64_t state = 0x7d3b1f5a90c6e248ull + static_cast<std::uint64_t>(rateIndex);
    for (auto& b : bytes) {
        state += 0x9e3779b97f4a7c15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        b = static_cast<std::uint8_t>((z ^ (z >> 31)) >> 56);
    }
    return bytes;
}

}  // namespace

std::span<const std::uint8_t> SimBitstream(int rateIndex) {
    static const std::array<std::vector<std::uint8_t>, kSimRateCount> kStreams = {
        Generate(0), Generate(1), Generate(2), Generate(3), Generate(4)};
    if (rateIndex < 0 || rateIndex >= kSimRateCount) return {};
    return kStreams[rateIndex];
}

}  // namespace platform
