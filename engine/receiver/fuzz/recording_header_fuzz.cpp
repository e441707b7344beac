// Feeds any bytes to the playback's header check as a recording's first 86 bytes, the input
// length standing for the file's. Whatever it accepts must be playable: a rate index of 0..4,
// 16 or 24 bits, front-end values in range, a data size that fits the file in whole frames,
// and a centre and converter offset a receiver can write, the centre one the receiver tunes
// behind that converter.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/receiver/recording_check.h"
#include "engine/receiver/recording_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input may come without a buffer: nothing is copied from it then.
    std::uint8_t header[kRecordingHeaderBytes] = {};
    if (size > 0) std::memcpy(header, data, size < sizeof header ? size : sizeof header);
    const auto info = CheckRecordingHeader(header, size);
    if (!info) return 0;
    const std::int64_t inFile = size > sizeof header ? static_cast<std::int64_t>(size - sizeof header) : 0;
    if (info->rateIndex < 0 || info->rateIndex > 4) std::abort();
    if (info->bits != 16 && info->bits != 24) std::abort();
    if (info->attenuatorIdx < 0 || info->attenuatorIdx > 3) std::abort();
    if (info->preselector > 1 || info->adcPreamp > 1 || info->adcDither > 1) std::abort();
    if (info->dataBytes < 0 || info->dataBytes > inFile) std::abort();
    if (info->centerFreqHz < kRecordingMinCentreHz || info->centerFreqHz > kRecordingMaxCentreHz) std::abort();
    if (std::abs(std::int64_t{info->converterOffsetHz}) > kRecordingMaxConverterHz) std::abort();
    const std::int64_t receiverHz = ToTunerFrequency(info->centerFreqHz, info->converterOffsetHz);
    if (receiverHz < 0 || receiverHz > kAcqMaxReceiverHz) std::abort();
    if (std::memcmp(header + 36, "rcvr", 4) != 0) std::abort();
    return 0;
}
