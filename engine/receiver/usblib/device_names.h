#pragma once

// The name the enumeration gives a receiver, from its 12-byte EEPROM identity block
// (address 8): "Pre-production unit" when the serial number (bytes 0-1, little-endian) is
// 0xFFFF, else the serial as a signed 16-bit number in five digits and bytes 11 down to 6
// in hex, "%05hd-%02hX%02hX-%02hX%02hX-%02hX%02hX".

#include <cstdint>
#include <span>
#include <string>

namespace tolvaneusb {

std::string SlotNameFromEeprom(std::span<const std::uint8_t, 12> block);

}  // namespace tolvaneusb
