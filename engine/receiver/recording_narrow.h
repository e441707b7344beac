// Narrowing of the receiver's 24-bit values to the 16 bits of a 16-bit recording.
#pragma once

#include <cstdint>

extern "C" {

// Narrows `values` signed 24-bit little-endian values (3 bytes each) to signed 16-bit
// little-endian values (2 bytes each): the top 16 bits, rounded half up by the top bit of
// the low byte, and held at 0x7FFF where the rounding would pass it. `in` and `out` do not
// overlap. Runs the SSSE3 body once the processor variant selected has SSSE3.
void NarrowTo16(const std::uint8_t* in, std::uint8_t* out, std::int32_t values);

// The bodies: portable, and SSSE3 (only on a processor that has it).
void pt_NarrowTo16(const std::uint8_t* in, std::uint8_t* out, std::int32_t values);
void sb_NarrowTo16(const std::uint8_t* in, std::uint8_t* out, std::int32_t values);

}  // extern "C"
