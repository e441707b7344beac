/*
 * Builds a key-stream seed from a key record, and a table built on first use that reverses a
 * byte's bit order.
 */
#include "engine/receiver/usblib/keygen48.h"

namespace tolvaneusb {

std::uint64_t CKeygen48::SeedOf(std::span<const std::uint8_t, 8> keyRecord) {
    std::uint64_t seed = 0;
    // Byte 5 enters first and is shifted furthest up, so a record starting 01 02 03 04 05 06 gives
    // 0x060504030201.
    for (int i = 5; i >= 0; --i) seed = (seed << 8) | keyRecord[i];
    return seed;
}

const std::array<std::uint8_t, 256>& BitReversalTable() {
    static const std::array<std::uint8_t, 256> kTable = [] {
        std::array<std::uint8_t, 256> t{};
        for (int i = 0; i < 256; ++i) {
            int r = 0;
            for (int bit = 0; bit < 8; ++bit)
                if (i & (1 << bit)) r |= 0x80 >> bit;
            t[i] = static_cast<std::uint8_t>(r);
        }
        return t;
    }();
    return kTable;
}

}  // namespace tolvaneusb
