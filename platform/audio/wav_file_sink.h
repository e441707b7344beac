// A null output that also writes what it plays to a 16-bit stereo PCM WAV file, for
// acceptance tests that listen to the whole chain. The file is created by Open and completed
// (its sizes written) by Close; it never grows past what a RIFF size field can describe
// (the rest is left out, and Failed says so).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/audio/null_audio_sink.h"

namespace platform {

class WavFileSink final : public NullAudioSink {
public:
    WavFileSink(std::string path, Options options);
    ~WavFileSink() override;

    // Opens as the null output does, then creates the file (kFailed with the system's text
    // when it cannot).
    AudioResult Open(std::string_view nameSubstring, int requestedRateHz) override;
    // Stops, then completes and closes the file.
    void Close() override;

    // True when a write failed or the file reached its size limit since Open.
    bool Failed() const { return failed_.load(std::memory_order_relaxed); }
    uint64_t GetFramesWritten() const { return framesWritten_.load(std::memory_order_relaxed); }

protected:
    void Played(const int16_t* frames, int count) override;

private:
    const std::string path_;
    std::FILE* file_ = nullptr;
    int fileRateHz_ = 0;
    std::atomic<uint64_t> framesWritten_{0};
    std::atomic<bool> failed_{false};
};

}  // namespace platform
