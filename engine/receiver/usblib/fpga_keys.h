#pragma once

// The FPGA bitstreams by sample-rate index 0..4 (125, 250, 500, 1000, 2000 kS/s): file
// names (without ".sbs") and the key records that descramble them. One table for the
// acquisition object that chooses them and for the build step that writes the simulator's
// bitstream files.

#include <array>
#include <cstdint>

namespace tolvaneusb {

constexpr int kFpgaRateCount = 5;

inline constexpr std::array<const char*, kFpgaRateCount> kFpgaBitstreamNames = {
    "tolvane125k24v21", "tolvane250k24v21", "tolvane500k24v21", "tolvane1m24v21", "tolvane2m24v21"};

// 8 bytes each, in stored order; the seed is bytes 0..5 (byte 0 least significant).
inline constexpr std::array<std::array<std::uint8_t, 8>, kFpgaRateCount> kFpgaKeyRecords = {{
    {0x1f, 0x75, 0xd7, 0xf3, 0x4b, 0x0f, 0x69, 0x24},
    {0xe3, 0x5c, 0x58, 0xc1, 0x14, 0x0a, 0x26, 0x11},
    {0x79, 0xd6, 0xa8, 0x2c, 0x6d, 0xf2, 0x49, 0x87},
    {0xf6, 0x22, 0x5c, 0x0b, 0x86, 0x04, 0x98, 0x53},
    {0x2d, 0xf5, 0x19, 0x2f, 0xa7, 0x58, 0x25, 0x68},
}};

}  // namespace tolvaneusb
