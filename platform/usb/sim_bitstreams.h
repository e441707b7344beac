#pragma once

// The five FPGA configurations the simulated receiver accepts, one per sample-rate index
// 0..4 (125 to 2000 kS/s). Each is about 4 KiB of seeded pseudo-random bytes, so a loader
// that descrambles, bit-reverses or packs them wrongly never matches by chance. These are
// the bytes that must reach the device in its 0x20 packets, in order.

#include <cstdint>
#include <span>

namespace platform {

constexpr int kSimRateCount = 5;

// The bytes for `rateIndex` (0..4); empty for any other index.
std::span<const std::uint8_t> SimBitstream(int rateIndex);

}  // namespace platform
