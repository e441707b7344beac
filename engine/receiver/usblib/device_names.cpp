/*
 * Builds the name the enumeration shows from a receiver's 12-byte EEPROM identity block.
 */
#include "engine/receiver/usblib/device_names.h"

#include <cstdio>

namespace tolvaneusb {

std::string SlotNameFromEeprom(std::span<const std::uint8_t, 12> b) {
    const auto serial = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    // 0xFFFF is tested before the signed cast, so it never prints as -1. A serial from 0x8000 up
    // prints negative, so 0x8000 gives "-32768".
    if (serial == 0xFFFF) return "Pre-production unit";
    // The longest result, such as "-32768-FFFF-FFFF-FFFF", is 21 characters.
    char text[48];
    std::snprintf(text, sizeof text, "%05hd-%02hX%02hX-%02hX%02hX-%02hX%02hX",
                  static_cast<short>(serial), static_cast<unsigned short>(b[11]),
                  static_cast<unsigned short>(b[10]), static_cast<unsigned short>(b[9]),
                  static_cast<unsigned short>(b[8]), static_cast<unsigned short>(b[7]),
                  static_cast<unsigned short>(b[6]));
    return text;
}

}  // namespace tolvaneusb
