#pragma once

// One user memory as the bank files hold it: 100 bytes, little-endian, no padding.
//   0 int32 used (1 in use, 0 empty)      4 uint32 frequency (Hz)
//   8 int32 demodulator 0..8              12 int32 bandwidth index 0..6 of its group
//  16 int32 passband width (Hz)           20 int32 passband centre (Hz)
//  24 int32 last change (s since 1970 UTC) 28 uint8 format marker (1)
//  29 7 bytes reserved (0)                36 char[64] description, NUL-terminated

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct MemoryRecord {
    static constexpr std::size_t kBytes = 100;
    static constexpr std::size_t kDescriptionBytes = 64;

    std::int32_t used = 0;
    std::uint32_t frequency = 0;
    std::int32_t demodulator = 0;
    std::int32_t bandwidthIndex = 0;
    std::int32_t filterBw = 0;
    std::int32_t filterFc = 0;
    std::int32_t modified = 0;
    std::uint8_t formatMarker = 0;
    std::array<std::uint8_t, 7> reserved{};
    std::array<char, kDescriptionBytes> description{};

    static MemoryRecord Decode(const std::uint8_t* bytes);
    void Encode(std::uint8_t* bytes) const;

    // In use with a demodulator and a bandwidth index that exist. Any other record is
    // listed, sorted and exported as empty and cannot be recalled.
    bool IsUsable() const;
    // The text up to its terminator (at most 64 bytes).
    std::string_view Description() const;
    // Replaces the text, cut to 63 bytes, and zeroes the rest of the field.
    void SetDescription(std::string_view text);
};

static_assert(sizeof(MemoryRecord) == MemoryRecord::kBytes);

namespace ui {

// Listing abbreviation of demodulator 0..8: " AM", "SAM", " CW", "RTY", "USB", "LSB",
// " FM", "DRM", "USR".
const char* ModeAbbreviation(int demodulator);

// Group 0..6 of demodulator 0..8 (AM and SAM, CW, RTTY, USB and LSB, FM, DRM, USER), the
// index of the settings record's per-group tables.
int DemodulatorGroup(int demodulator);

}  // namespace ui
