// The receiver's fixed tables and frequency rules: sample rates, FPGA bitstreams and key
// records by rate index, the preselector's bands, the 5-byte control block, and the mapping
// between the frequency the user sees and the one the receiver tunes when a down-converter
// sits in front of it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "engine/receiver/usblib/fpga_keys.h"

class CStatus;

// Rate index 0..4: 125 x 2^index kS/s.
constexpr int kAcqRateCount = 5;
inline constexpr std::array<double, kAcqRateCount> kAcqRatesKsps = {125.0, 250.0, 500.0, 1000.0, 2000.0};

// One block of the receiver's stream: 1024 frames of 24-bit I then Q, 6144 bytes. A transfer
// holds 2^rate index blocks (6144 bytes at 125 kS/s up to 98304 at 2000 kS/s).
constexpr int kAcqBlockBytes = 6144;
constexpr int AcqTransferBytes(int rateIndex) { return kAcqBlockBytes << rateIndex; }

// Bitstream file names (the library adds ".sbs" and the program's folder), each in a 64-byte
// text row, and the key records that descramble them: the library's own table.
constexpr int kBitstreamNameBytes = 64;
using BitstreamName = std::array<char, kBitstreamNameBytes>;
const BitstreamName& AcqBitstreamName(int rateIndex);  // rateIndex 0..4
inline constexpr const auto& kAcqKeyRecords = tolvaneusb::kFpgaKeyRecords;

// Points the settings record's five key-record pointers at the table.
void SetFpgaKeyRecords(CStatus& settings);

// The receiver tunes 0 .. 40 000 000 Hz.
constexpr int kAcqMaxReceiverHz = 40000000;

// A frequency worked out in 64 bits, brought back into an int's range.
constexpr int ClampHzToInt(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                                      std::numeric_limits<int>::max()));
}

// Preselector band for a receiver frequency (Hz) with the preselector on: 0 below 1.7 MHz
// up to 9 below 32 MHz, then 10, the bypass that "off" sends too.
constexpr int kPreselectorBypass = 10;
constexpr int kPreselectorNone = 255;  // no band sent yet: the next update sends
int PreselectorBand(std::int64_t receiverHz, bool on);

// Down-converter with LO offset L (Hz, signed): the receiver frequency of a shown frequency
// f is f - L for L >= 0 and -f - L (= |L| - f, the band mirrored) for L < 0; the inverse is
// r + L, or -r - L. 64-bit: neither side may wrap.
constexpr std::int64_t ToTunerFrequency(std::int64_t shownHz, std::int64_t offsetHz) {
    return offsetHz >= 0 ? shownHz - offsetHz : -shownHz - offsetHz;
}
constexpr std::int64_t ToDisplayFrequency(std::int64_t receiverHz, std::int64_t offsetHz) {
    return offsetHz >= 0 ? receiverHz + offsetHz : -receiverHz - offsetHz;
}

// The control block the receiver takes with the library's Sio: a flags byte and the 32-bit
// tuning word, little-endian.
struct SioControlBlock {
    static constexpr std::uint8_t kStreaming = 1;
    static constexpr std::uint8_t kDither = 2;
    static constexpr std::uint8_t kPreamplifier = 4;

    std::uint8_t flags = 0;
    std::uint32_t tuningWord = 0;

    std::array<std::uint8_t, 5> Bytes() const {
        return {flags, static_cast<std::uint8_t>(tuningWord), static_cast<std::uint8_t>(tuningWord >> 8),
                static_cast<std::uint8_t>(tuningWord >> 16), static_cast<std::uint8_t>(tuningWord >> 24)};
    }
    void Set(std::uint8_t bit, bool on) { flags = static_cast<std::uint8_t>(on ? flags | bit : flags & ~bit); }
};

// The tuning word of a receiver frequency at the ADC clock (both Hz): r x 2^32 / clock in
// floating point, truncated toward zero to 64 bits, of which the low 32 bits count. 0 for a
// clock that is not positive.
std::uint32_t TuningWord(std::int64_t receiverHz, double adcClockHz);
