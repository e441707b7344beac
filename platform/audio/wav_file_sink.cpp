/*
 * Records a null sink's output as a WAV file. Open opens the null sink first, then creates the
 * file and writes a header with zero sizes. The null sink calls Played for each block it plays,
 * which appends the frames as raw little-endian samples and counts them in framesWritten_. Close
 * closes the null sink first, so no Played call overlaps it, then seeks back and rewrites the
 * header with the counted sizes. A failed write, or reaching the size limit, sets failed_, and
 * Played then writes nothing more, so the file keeps only what came before.
 */
#include "platform/audio/wav_file_sink.h"

#include <bit>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

constexpr int kHeaderBytes = 44;
constexpr uint32_t kFrameBytes = 4;  // 16-bit left and right
// The RIFF size (file size - 8) must fit in 32 bits.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - (kHeaderBytes - 8);

// Little-endian order, as the WAV format requires, whatever the host's order.
void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}

// The canonical 44-byte header of 16-bit stereo PCM at rateHz with dataBytes of samples.
void FillHeader(uint8_t* h, int rateHz, uint32_t dataBytes) {
    std::memcpy(h, "RIFF", 4);
    // The RIFF size counts everything after its own field: 36 header bytes plus the data, for
    // example 9216 + 36 = 9252 for 2304 frames.
    Put32(h + 4, dataBytes + kHeaderBytes - 8);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);  // fmt chunk size
    Put16(h + 20, 1);   // PCM
    Put16(h + 22, 2);   // channels
    Put32(h + 24, static_cast<uint32_t>(rateHz));
    Put32(h + 28, static_cast<uint32_t>(rateHz) * kFrameBytes);  // bytes per second
    Put16(h + 32, kFrameBytes);                                  // block alignment
    Put16(h + 34, 16);                                           // bits per sample
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, dataBytes);
}

}  // namespace

WavFileSink::WavFileSink(std::string path, Options options)
    : NullAudioSink(std::move(options)), path_(std::move(path)) {}

WavFileSink::~WavFileSink() { Close(); }

AudioResult WavFileSink::Open(std::string_view nameSubstring, int requestedRateHz) {
    // Closing first completes any file from an earlier Open before this one is replaced.
    Close();
    AudioResult result = NullAudioSink::Open(nameSubstring, requestedRateHz);
    if (!result.Ok()) return result;
    file_ = std::fopen(path_.c_str(), "wb");
    if (file_ == nullptr) {
        // errno is read at once, before the null sink's Close can change it.
        const std::string why = std::strerror(errno);
        // Undoing the null open leaves the rate at 0, as the test of an uncreatable file expects.
        NullAudioSink::Close();
        return {AudioStatus::kFailed, path_ + ": " + why};
    }
    uint8_t header[kHeaderBytes];
    FillHeader(header, GetRateHz(), 0);
    if (std::fwrite(header, 1, kHeaderBytes, file_) != kHeaderBytes) {
        const std::string why = std::strerror(errno);
        std::fclose(file_);
        file_ = nullptr;
        NullAudioSink::Close();
        return {AudioStatus::kFailed, path_ + ": " + why};
    }
    // Close writes the final header only after closing the null sink, so the rate is kept here
    // instead of being read back then.
    fileRateHz_ = GetRateHz();
    framesWritten_.store(0, std::memory_order_relaxed);
    failed_.store(false, std::memory_order_relaxed);
    return {};
}

void WavFileSink::Played(const int16_t* frames, int count) {
    // Once failed, the file keeps only what came before and nothing more is appended.
    if (file_ == nullptr || failed_.load(std::memory_order_relaxed)) return;
    const uint64_t written = framesWritten_.load(std::memory_order_relaxed);
    // With 64-bit counts the sum cannot overflow. A block that would pass the limit is left out
    // whole and marks the file failed.
    if ((written + static_cast<uint64_t>(count)) * kFrameBytes > kMaxDataBytes) {
        failed_.store(true, std::memory_order_relaxed);
        return;
    }
    // The file is little-endian, like every host this builds for.
    static_assert(std::endian::native == std::endian::little);
    // fwrite counts whole 4-byte frames, so a short write still yields a frame count.
    const size_t put = std::fwrite(frames, kFrameBytes, static_cast<size_t>(count), file_);
    // The count covers the frames that did go out, so the header stays true to the file after a
    // short write.
    framesWritten_.store(written + put, std::memory_order_relaxed);
    if (put != static_cast<size_t>(count)) failed_.store(true, std::memory_order_relaxed);
}

void WavFileSink::Close() {
    NullAudioSink::Close();  // no Played call runs after this
    if (file_ == nullptr) return;
    uint8_t header[kHeaderBytes];
    // Played never lets this pass kMaxDataBytes, so the 32-bit cast below loses nothing.
    const uint64_t dataBytes = framesWritten_.load(std::memory_order_relaxed) * kFrameBytes;
    FillHeader(header, fileRateHz_, static_cast<uint32_t>(dataBytes));
    if (std::fseek(file_, 0, SEEK_SET) != 0 ||
        std::fwrite(header, 1, kHeaderBytes, file_) != kHeaderBytes) {
        failed_.store(true, std::memory_order_relaxed);
    }
    // fclose flushes buffered frames, so a failure here also means the file is incomplete.
    if (std::fclose(file_) != 0) failed_.store(true, std::memory_order_relaxed);
    file_ = nullptr;
}

}  // namespace platform
