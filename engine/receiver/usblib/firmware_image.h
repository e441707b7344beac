#pragma once

// The built-in microcontroller image: records loaded one control transfer each, in stored
// order, while the CPU is held. The table is generated (tools/gen_firmware_image.py).

#include <cstdint>

#include "platform/usb/sim_device.h"

namespace tolvaneusb {

// 134 bytes, as stored: unused (always 0), RAM address, byte count 1..16, then 128 bytes of
// which the first `count` are written.
struct FirmwareRecord {
    std::uint16_t unused;
    std::uint16_t address;
    std::uint16_t count;
    std::uint8_t data[128];
};
static_assert(sizeof(FirmwareRecord) == 134);

constexpr int kBuiltInFirmwareRecords = 198;
extern const FirmwareRecord kBuiltInFirmware[kBuiltInFirmwareRecords];

// The image as the simulated receiver takes it: one segment per record.
platform::SimFirmwareImage BuiltInFirmwareSegments();

}  // namespace tolvaneusb
