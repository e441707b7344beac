// Reading the header of a recording to play it (see recording_format.h): what the file
// says is checked here, before any of it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/receiver/acq_board_tables.h"

class CStatus;

struct RecordingInfo {
    int centerFreqHz = 0;
    int rateIndex = 0;  // 0..4: 125 x 2^index kS/s
    std::int64_t startTime = 0;  // seconds since 1970-01-01 UTC
    int attenuatorIdx = 0;  // 0..3
    int preselector = 0;    // the three switches brought into 0..1
    int adcPreamp = 0;
    int adcDither = 0;
    int converterOffsetHz = 0;
    int converterGainMilliDb = 0;
    int bits = 24;           // 16 or 24
    bool alternativeOverloadTest = false;
    // Bytes of sample data to play: the header's size, or what the file holds in whole blocks
    // when that size is 0, passes the end of the file, or is a whole number of blocks behind
    // more whole blocks in the file (a recording cut off before its close, whose header
    // follows what was written once a second).
    std::int64_t dataBytes = 0;
    // Bytes of sample data the file holds by its header: the stated size, or all that follows
    // the header when that size is 0 or passes the end of the file. Not cut to whole blocks:
    // what a file refused for want of a whole block is said to hold.
    std::int64_t heldBytes = 0;

    int FrameBytes() const { return bits / 8 * 2; }
    // One block of 1024 frames as stored: 6144 bytes at 24 bits, 4096 at 16.
    int BlockBytes() const { return FrameBytes() * 1024; }
    // Playback reads whole blocks only: a file without one (a bare header, or less than a
    // block behind it, as a kill right after a part change leaves) has nothing to play.
    bool HoldsABlock() const { return dataBytes >= BlockBytes(); }
    double RateHz() const { return 125000.0 * (1 << rateIndex); }
};

// What a receiver can write into a header's frequencies, Hz. A down-converter's LO offset is
// at most 960 MHz either way (negative when the LO is above the signal), and the receiver
// tunes 0..40 MHz behind it, so a centre shown through a converter lies within -40 MHz (an
// LO above the signal and below 40 MHz mirrors the band below zero) and 1000 MHz.
constexpr int kRecordingMaxConverterHz = 960000000;
constexpr int kRecordingMinCentreHz = -kAcqMaxReceiverHz;
constexpr int kRecordingMaxCentreHz = kRecordingMaxConverterHz + kAcqMaxReceiverHz;

// The header's values, or nothing when the file is not one the player can use: no "rcvr"
// chunk at 36, a rate index outside 0..4, an attenuator index outside 0..3, not 2 channels,
// bits other than 16 and 24 with their block alignment (4 or 6), or a centre frequency or
// converter LO offset no receiver could have written (above), or a centre the receiver
// cannot tune (0..40 MHz) behind the header's converter. `header` holds
// kRecordingHeaderBytes; `fileBytes` is the file's length.
std::optional<RecordingInfo> CheckRecordingHeader(const std::uint8_t* header, std::uint64_t fileBytes);

// Copies the recording's receiver state into the settings record: the whole state when a
// file is opened (`opening`), the state that the next file of a series may change otherwise.
void CopyRecordingSettings(const RecordingInfo& info, CStatus& settings, bool opening);
