/*
 * Converts a 100-byte bank record to and from its fields and answers what callers ask of a record.
 * Decode and Encode use the same fixed offsets as the header's layout through little-endian
 * helpers, so a record read and written back keeps every byte, reserved bytes included. IsUsable,
 * Description and SetDescription guard fields that may hold anything a file gave. The ui helpers
 * map a demodulator number to its listing abbreviation and settings group.
 */
#include "ui/db/memory_record.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/control/status.h"

namespace {

std::uint32_t GetU32(const std::uint8_t* p) {
    // Bytes are assembled least significant first whatever the host order: 01 00 00 00 reads as 1.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Signed fields are read as unsigned and reinterpreted, so FF FF FF FF gives -1.
std::int32_t GetI32(const std::uint8_t* p) { return static_cast<std::int32_t>(GetU32(p)); }

void PutU32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

void PutI32(std::uint8_t* p, std::int32_t v) { PutU32(p, static_cast<std::uint32_t>(v)); }

}  // namespace

MemoryRecord MemoryRecord::Decode(const std::uint8_t* b) {
    MemoryRecord r;
    r.used = GetI32(b + 0);
    r.frequency = GetU32(b + 4);
    r.demodulator = GetI32(b + 8);
    r.bandwidthIndex = GetI32(b + 12);
    r.filterBw = GetI32(b + 16);
    r.filterFc = GetI32(b + 20);
    r.modified = GetI32(b + 24);
    r.formatMarker = b[28];
    std::memcpy(r.reserved.data(), b + 29, r.reserved.size());
    // The description is copied as stored and may lack a terminator, which Description tolerates.
    std::memcpy(r.description.data(), b + 36, r.description.size());
    return r;
}

void MemoryRecord::Encode(std::uint8_t* b) const {
    PutI32(b + 0, used);
    PutU32(b + 4, frequency);
    PutI32(b + 8, demodulator);
    PutI32(b + 12, bandwidthIndex);
    PutI32(b + 16, filterBw);
    PutI32(b + 20, filterFc);
    PutI32(b + 24, modified);
    b[28] = formatMarker;
    std::memcpy(b + 29, reserved.data(), reserved.size());
    std::memcpy(b + 36, description.data(), description.size());
}

bool MemoryRecord::IsUsable() const {
    // Bounding demodulator and bandwidth index matters because ModeAbbreviation and
    // DemodulatorGroup index tables by demodulator. A record marked used with demodulator 9 counts
    // as empty.
    return used != 0 && demodulator >= 0 && demodulator < CStatus::kDemodulators &&
           bandwidthIndex >= 0 && bandwidthIndex < CStatus::kBandwidthIndices;
}

std::string_view MemoryRecord::Description() const {
    const char* text = description.data();
    // strnlen stops at 64 bytes, so an unterminated field gives all 64 characters.
    return std::string_view(text, strnlen(text, description.size()));
}

void MemoryRecord::SetDescription(std::string_view text) {
    // Zeroing first keeps the last byte NUL: a 70-byte text keeps 63 bytes and a terminator.
    description.fill('\0');
    std::memcpy(description.data(), text.data(), std::min(text.size(), description.size() - 1));
}

namespace ui {

const char* ModeAbbreviation(int demodulator) {
    static const char* const kNames[CStatus::kDemodulators] = {" AM", "SAM", " CW", "RTY", "USB",
                                                               "LSB", " FM", "DRM", "USR"};
    assert(demodulator >= 0 && demodulator < CStatus::kDemodulators);
    return kNames[demodulator];
}

int DemodulatorGroup(int demodulator) {
    // Pairs share a group: AM and SAM map to 0, and USB and LSB map to 3, so seven groups cover
    // nine demodulators.
    static const int kGroups[CStatus::kDemodulators] = {0, 0, 1, 2, 3, 3, 4, 5, 6};
    assert(demodulator >= 0 && demodulator < CStatus::kDemodulators);
    return kGroups[demodulator];
}

}  // namespace ui
