/*
 * Narrows 24-bit sample values to 16 bits, choosing the SSSE3 body or the portable loop on each
 * call from the processor variant.
 */
#include "engine/receiver/recording_narrow.h"

#include "primitives/dispatch.h"

extern "C" {

void pt_NarrowTo16(const std::uint8_t* in, std::uint8_t* out, std::int32_t values) {
    for (std::int32_t i = 0; i < values; ++i, in += 3, out += 2) {
        // Bytes 1 and 2 read as a signed value keep the sign. For example, bytes 0x80, 0xFF, 0x7F
        // give 0x7FFF plus a carry of 1, which the next test holds at 0x7FFF.
        const auto top = static_cast<std::int16_t>(in[1] | (in[2] << 8));
        std::int32_t v = top + (in[0] >> 7);
        if (v > 0x7FFF) v = 0x7FFF;
        out[0] = static_cast<std::uint8_t>(v);
        out[1] = static_cast<std::uint8_t>(v >> 8);
    }
}

void NarrowTo16(const std::uint8_t* in, std::uint8_t* out, std::int32_t values) {
    // Every variant from sb on has SSSE3.
    if (ownCpuVariant() >= kVspVariantSb) {
        sb_NarrowTo16(in, out, values);
    } else {
        pt_NarrowTo16(in, out, values);
    }
}

}  // extern "C"
