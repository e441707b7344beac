/*
 * Builds the recording header byte by byte in little-endian order, computes the size fields that
 * go at offsets 4 and 82, and sizes each file of a series. BuildRecordingHeader starts from a
 * zeroed header, so the reserved bytes and both sizes are 0 until the writer patches in the size
 * fields with RecordingRiffSize and RecordingDataSize. SetRecordingStartTime rewrites only the
 * start time in a header that is already built.
 */
#include "engine/receiver/recording_format.h"

#include <cassert>
#include <cstring>

#include "engine/control/status.h"

namespace {

void Put16(RecordingHeader& h, int offset, std::uint32_t v) {
    h[offset] = static_cast<std::uint8_t>(v);
    h[offset + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

void Put32(RecordingHeader& h, int offset, std::uint32_t v) { Put32(h.data() + offset, v); }

void PutTag(RecordingHeader& h, int offset, const char (&tag)[5]) {
    std::memcpy(h.data() + offset, tag, 4);
}

}  // namespace

RecordingHeader BuildRecordingHeader(const CStatus& settings, int bits, std::uint32_t rateHz,
                                     std::int64_t startTime) {
    assert(bits == 16 || bits == 24);
    constexpr int kChannels = 2;
    // Bytes per frame: 6 at 24 bits (3 for I, 3 for Q), 4 at 16.
    const std::uint32_t blockAlign = static_cast<std::uint32_t>(bits / 8 * kChannels);
    RecordingHeader h{};
    PutTag(h, 0, "RIFF");
    PutTag(h, 8, "WAVE");
    PutTag(h, 12, "fmt ");
    Put32(h, 16, 16);
    Put16(h, 20, 1);
    Put16(h, 22, kChannels);
    Put32(h, 24, rateHz);
    // Byte rate in 32 bits: at 1000000 Hz and 6 bytes per frame, 6000000.
    Put32(h, 28, rateHz * blockAlign);
    Put16(h, 32, blockAlign);
    Put16(h, 34, static_cast<std::uint32_t>(bits));
    PutTag(h, 36, "rcvr");
    Put32(h, 40, 34);
    // A negative centre, possible through a converter, is stored as its two's-complement bit
    // pattern.
    Put32(h, 44, static_cast<std::uint32_t>(settings.CenterFreq));
    Put32(h, 48, static_cast<std::uint32_t>(settings.DdcSamplingRateIdx));
    SetRecordingStartTime(h, startTime);
    Put16(h, 56, static_cast<std::uint32_t>(settings.AttenuatorIdx));
    h[58] = static_cast<std::uint8_t>(settings.Preselector);
    h[59] = static_cast<std::uint8_t>(settings.AdcPreamp);
    h[60] = static_cast<std::uint8_t>(settings.AdcDither);
    h[61] = 1;
    Put32(h, 62, static_cast<std::uint32_t>(settings.ConverterOffset));
    // Thousandths of a dB, truncated toward zero as the playback side expects.
    Put32(h, 66, static_cast<std::uint32_t>(static_cast<std::int32_t>(settings.ConverterGain * 1000.0)));
    PutTag(h, 78, "data");
    return h;
}

void SetRecordingStartTime(RecordingHeader& header, std::int64_t startTime) {
    Put32(header, kRecordingStartTimeOffset, static_cast<std::uint32_t>(startTime));
}

std::array<std::uint8_t, 4> RecordingRiffSize(std::uint64_t dataBytes) {
    assert(dataBytes <= kRecordingMaxDataBytes);
    std::array<std::uint8_t, 4> b{};
    // The header's 86 bytes less 8 are added, so 1000 data bytes give 1078.
    Put32(b.data(), static_cast<std::uint32_t>(dataBytes + kRecordingRiffOverhead));
    return b;
}

std::array<std::uint8_t, 4> RecordingDataSize(std::uint64_t dataBytes) {
    assert(dataBytes <= kRecordingMaxDataBytes);
    std::array<std::uint8_t, 4> b{};
    Put32(b.data(), static_cast<std::uint32_t>(dataBytes));
    return b;
}

std::uint64_t RecordingFileLimit(std::int64_t seconds, int bytesPerFrame, std::uint32_t rateHz,
                                 std::uint64_t currentLimit) {
    if (rateHz == 0 || seconds < 1 || bytesPerFrame < 1) return currentLimit;
    // The most whole seconds whose data fits in 32 bits: at 2000000 Hz and 6 bytes per frame,
    // 4294967295 / 6 / 2000000 = 357.
    const std::uint64_t fitting = 0xFFFFFFFFull / static_cast<std::uint64_t>(bytesPerFrame) / rateHz;
    auto s = static_cast<std::uint64_t>(seconds);
    while (s > fitting) s >>= 1;
    // Only whole blocks are kept: 125000 Hz for 1 s gives 122 blocks (124928 frames), dropping 72
    // frames.
    const std::uint64_t blocks = rateHz * s / kRecordingBlockFrames;
    // At 6 bytes per frame those 122 blocks come to 749568 bytes.
    return static_cast<std::uint64_t>(bytesPerFrame) * blocks * kRecordingBlockFrames;
}
