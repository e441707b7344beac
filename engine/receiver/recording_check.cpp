/*
 * Reads a recording's fixed-offset little-endian header fields and refuses any header with a wrong
 * marker, rate index, channel count, width, frame size, attenuator, centre or converter offset. It
 * also works out how many data bytes to play from the stated size and the file's length.
 * CopyRecordingSettings then moves an accepted header's values into the settings.
 */
#include "engine/receiver/recording_check.h"

#include <algorithm>
#include <cstring>

#include "engine/control/status.h"
#include "engine/receiver/recording_format.h"

namespace {

std::uint32_t Get16(const std::uint8_t* h, int offset) { return h[offset] | (std::uint32_t{h[offset + 1]} << 8); }

std::uint32_t Get32(const std::uint8_t* h, int offset) {
    return h[offset] | (std::uint32_t{h[offset + 1]} << 8) | (std::uint32_t{h[offset + 2]} << 16) |
           (std::uint32_t{h[offset + 3]} << 24);
}

// Reads the 32 bits as two's complement, so negative centre, converter and gain values come back
// signed.
std::int32_t GetSigned32(const std::uint8_t* h, int offset) { return static_cast<std::int32_t>(Get32(h, offset)); }

}  // namespace

std::optional<RecordingInfo> CheckRecordingHeader(const std::uint8_t* h, std::uint64_t fileBytes) {
    // h must hold the full kRecordingHeaderBytes whatever fileBytes says; only the data-size logic
    // uses fileBytes.
    if (std::memcmp(h + 36, "rcvr", 4) != 0) return std::nullopt;
    RecordingInfo info;
    info.rateIndex = GetSigned32(h, 48);
    if (info.rateIndex < 0 || info.rateIndex > 4) return std::nullopt;
    if (Get16(h, 22) != 2) return std::nullopt;
    info.bits = static_cast<int>(Get16(h, 34));
    if (info.bits != 16 && info.bits != 24) return std::nullopt;
    if (Get16(h, 32) != static_cast<std::uint32_t>(info.FrameBytes())) return std::nullopt;

    info.centerFreqHz = GetSigned32(h, 44);
    if (info.centerFreqHz < kRecordingMinCentreHz || info.centerFreqHz > kRecordingMaxCentreHz)
        return std::nullopt;
    info.startTime = GetSigned32(h, kRecordingStartTimeOffset);
    // An index the receiver has no step for says the header is not one of ours: refused like
    // a rate index out of range, rather than played with another attenuation than recorded.
    const std::uint32_t attenuator = Get16(h, 56);
    if (attenuator > 3) return std::nullopt;
    info.attenuatorIdx = static_cast<int>(attenuator);
    // A flag byte above 1 is read as 1 instead of refused, unlike the attenuator index.
    info.preselector = std::min<int>(h[58], 1);
    info.adcPreamp = std::min<int>(h[59], 1);
    info.adcDither = std::min<int>(h[60], 1);
    // A clear bit 0 selects the alternative test, and it is never selected for 16-bit data.
    info.alternativeOverloadTest = (h[61] & 1) == 0 && info.bits != 16;
    info.converterOffsetHz = GetSigned32(h, 62);
    if (info.converterOffsetHz < -kRecordingMaxConverterHz ||
        info.converterOffsetHz > kRecordingMaxConverterHz)
        return std::nullopt;
    // The centre must be one the receiver tunes behind this converter: 1000 MHz without a
    // converter lies in the range above, yet no receiver could have recorded it.
    const std::int64_t receiverHz = ToTunerFrequency(info.centerFreqHz, info.converterOffsetHz);
    if (receiverHz < 0 || receiverHz > kAcqMaxReceiverHz) return std::nullopt;
    info.converterGainMilliDb = GetSigned32(h, 66);

    const std::int64_t inFile =
        fileBytes > kRecordingHeaderBytes ? static_cast<std::int64_t>(fileBytes - kRecordingHeaderBytes) : 0;
    // The header's size trails the data while a file is written, so a whole-block size below the
    // whole blocks present means the sizes were stale and the blocks on disk are played. Take
    // blocks of 100 bytes and 350 bytes after the header: whole is 300. A stated 0 or 400 gives
    // 300 played and 350 held, 200 gives 300 and 200, and 250 is taken as stated.
    const std::int64_t stated = Get32(h, kRecordingDataSizeOffset);
    const std::int64_t whole = inFile / info.BlockBytes() * info.BlockBytes();
    const bool behind = stated % info.BlockBytes() == 0 && stated < whole;
    info.dataBytes = (stated == 0 || stated > inFile || behind) ? whole : stated;
    info.heldBytes = (stated == 0 || stated > inFile) ? inFile : stated;
    return info;
}

// With opening false, only the tuning, start time and front-end fields are copied; opening also
// sets the rate, zeroes ExtDCOffsetIdx and takes the converter values.
void CopyRecordingSettings(const RecordingInfo& info, CStatus& settings, bool opening) {
    settings.CenterFreq = info.centerFreqHz;
    settings.DdcSamplingRateIdx = info.rateIndex;
    settings.PlaybackStartTime = info.startTime;
    settings.AttenuatorIdx = info.attenuatorIdx;
    settings.Preselector = info.preselector;
    settings.AdcPreamp = info.adcPreamp;
    settings.AdcDither = info.adcDither;
    if (!opening) return;
    settings.CurrentRateKsps = info.RateHz() / 1000.0;
    settings.ExtDCOffsetIdx = 0;
    settings.ConverterOffset = info.converterOffsetHz;
    // Milli-dB become dB: 3500 gives 3.5.
    settings.ConverterGain = info.converterGainMilliDb * 0.001;
}
