// The I/Q recording file: a WAV file whose format chunk is followed by an "rcvr" chunk with
// the receiver's state, so that playback can tune and label what it plays. Every value is
// little-endian. The layout of the 86-byte header:
//
//   0  "RIFF"           4  file size - 8      8  "WAVE"
//  12  "fmt "          16  16                20  1 (PCM)          22  2 channels (I, Q)
//  24  rate in Hz      28  byte rate         32  block alignment  34  bits per sample
//  36  "rcvr"          40  34 (body length)
//  44  CenterFreq Hz   48  DdcSamplingRateIdx                     52  file start, s since 1970 UTC
//  56  AttenuatorIdx (16 bits)  58  Preselector  59  AdcPreamp  60  AdcDither  61  1 (version)
//  62  down-converter LO offset, Hz (0 = none)   66  down-converter gain, dB x 1000
//  70  8 zero bytes
//  78  "data"          82  data size in bytes
//  86  frames: I then Q, each a signed 24-bit (3 bytes) or 16-bit (2 bytes) value
//
// While the file is written the sizes at 4 and 82 state the whole blocks already on the
// medium (0 at first), brought up to date about once a second; they are set when it is
// closed. A file cut off before its close thus holds whole blocks past its stated size.
#pragma once

#include <array>
#include <cstdint>

class CStatus;

constexpr int kRecordingHeaderBytes = 86;
constexpr int kRecordingSizeOffset = 4;
constexpr int kRecordingStartTimeOffset = 52;
constexpr int kRecordingDataSizeOffset = 82;
// The file size less 8 (at offset 4) exceeds the data size by this much.
constexpr int kRecordingRiffOverhead = kRecordingHeaderBytes - 8;

// A block from the receiver: 1024 frames of 24-bit I and 24-bit Q, 6144 bytes.
constexpr int kRecordingBlockFrames = 1024;
constexpr int kUsbBlockBytes = kRecordingBlockFrames * 6;

// The most sample data one file can describe: the size at offset 4 is 32 bits.
constexpr std::uint64_t kRecordingMaxDataBytes = 0xFFFFFFFFull - kRecordingRiffOverhead;

using RecordingHeader = std::array<std::uint8_t, kRecordingHeaderBytes>;

// The header of a file of `bits` (16 or 24) per value at `rateHz`, with the receiver state
// of `settings`, start time `startTime` and both sizes 0.
RecordingHeader BuildRecordingHeader(const CStatus& settings, int bits, std::uint32_t rateHz,
                                     std::int64_t startTime);

// Puts the start time (seconds since 1970-01-01 UTC, kept to its low 32 bits) into a header.
void SetRecordingStartTime(RecordingHeader& header, std::int64_t startTime);

// The 4 bytes at offset 4 (file size - 8) and at offset 82 (data size) for `dataBytes` of
// sample data (at most kRecordingMaxDataBytes).
std::array<std::uint8_t, 4> RecordingRiffSize(std::uint64_t dataBytes);
std::array<std::uint8_t, 4> RecordingDataSize(std::uint64_t dataBytes);

// Bytes of sample data per file for files of `seconds` at `rateHz` with `bytesPerFrame`:
// a whole number of 1024-frame blocks, the time halved until it fits in 32 bits.
// `currentLimit` when there is no rate yet or `seconds` is below 1.
std::uint64_t RecordingFileLimit(std::int64_t seconds, int bytesPerFrame, std::uint32_t rateHz,
                                 std::uint64_t currentLimit);
