/*
 * Runs the null output in one of two modes chosen by its options: a real-time thread that waits
 * one period per loop, or a simulated clock that AdvanceClock drives. Both modes end in
 * PlayPeriod, which pulls into the one period buffer, hands the buffer to Played and counts the
 * frames. mutex_ guards running_ and the simulated counters. Open must come before Start, since
 * Start refuses while rateHz_ is zero.
 */
#include "platform/audio/null_audio_sink.h"

#include <chrono>

#include "platform/thread_name.h"

namespace platform {

NullAudioSink::NullAudioSink(Options options)
    : options_(std::move(options)), errorPpm_(options_.errorPpm) {}

NullAudioSink::~NullAudioSink() { NullAudioSink::Close(); }

AudioResult NullAudioSink::Open(std::string_view nameSubstring, int requestedRateHz) {
    Close();
    // An empty substring matches any name, as an empty name picks the default device on a sound
    // card.
    if (!nameSubstring.empty() && options_.name.find(nameSubstring) == std::string::npos) {
        return {AudioStatus::kNoMatchingDevice, "no output device matches the name"};
    }
    if (options_.periodFrames < 1 || options_.nativeRateHz < 1) {
        return {AudioStatus::kFormatNotSupported, "the null output has no usable format"};
    }
    if (options_.openFailure != AudioStatus::kOk) {
        return {options_.openFailure, "the null output fails to open"};
    }
    // For example, a request of 44100 on a device that accepts any rate gives 44100, while a
    // request of 0, or any request on a refusing device, gives nativeRateHz (48000 by default).
    rateHz_ = options_.acceptsAnyRate && requestedRateHz > 0 ? requestedRateHz
                                                              : options_.nativeRateHz;
    // Holds two int16 values per stereo frame: the default 256 frames take 512 values.
    period_.assign(2 * static_cast<size_t>(options_.periodFrames), 0);
    framesPlayed_.store(0, std::memory_order_relaxed);
    clockFrames_ = 0.0;
    pulledFrames_ = 0.0;
    return {};
}

AudioResult NullAudioSink::Start(AudioPull pull) {
    // rateHz_ is zero only while closed.
    if (rateHz_ == 0) return {AudioStatus::kBadDevice, "the null output is not open"};
    Stop();
    if (options_.startFailure != AudioStatus::kOk) {
        return {options_.startFailure, "the null output fails to start"};
    }
    pull_ = std::move(pull);
    // The thread is started while the lock is held, so its first check of running_ cannot run
    // before running_ is true.
    std::lock_guard<std::mutex> hold(mutex_);
    running_ = true;
    if (!options_.simulatedClock) thread_ = std::thread([this] { RealTimeLoop(); });
    return {};
}

void NullAudioSink::Stop() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        running_ = false;
    }
    wake_.notify_all();
    // On a simulated clock no thread was ever created, so there is nothing to join.
    if (thread_.joinable()) thread_.join();
}

void NullAudioSink::Close() {
    Stop();
    rateHz_ = 0;
}

void NullAudioSink::PlayPeriod() {
    pull_(period_.data(), options_.periodFrames);
    Played(period_.data(), options_.periodFrames);
    framesPlayed_.fetch_add(static_cast<uint64_t>(options_.periodFrames),
                            std::memory_order_relaxed);
}

void NullAudioSink::AdvanceClock(double seconds) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!running_ || !options_.simulatedClock) return;
    const double ppm = errorPpm_.load(std::memory_order_relaxed);
    // For example, 0.01 s at 48000 Hz with +100 ppm adds 480.048 frames.
    clockFrames_ += seconds * rateHz_ * (1.0 + ppm * 1e-6);
    // A clock advanced by exactly a period's time plays that period despite rounding.
    while (clockFrames_ - pulledFrames_ >= options_.periodFrames - 1e-6) {
        PlayPeriod();
        pulledFrames_ += options_.periodFrames;
    }
}

void NullAudioSink::RealTimeLoop() {
    NameCurrentThread("sound");
    using Clock = std::chrono::steady_clock;
    // Each deadline is the previous one plus a period, not now plus a period, so a late wake-up
    // does not push every later period back.
    auto due = Clock::now();
    std::unique_lock<std::mutex> hold(mutex_);
    while (running_) {
        const double ppm = errorPpm_.load(std::memory_order_relaxed);
        // Recomputed on every loop, so SetErrorPpm takes effect from the next period: 256 frames
        // at 48000 Hz with 0 ppm wait about 5.33 ms.
        const double periodSeconds = options_.periodFrames / (rateHz_ * (1.0 + ppm * 1e-6));
        due += std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(periodSeconds));
        // wait_until returns the predicate's value, so true means Stop cleared running_ during the
        // wait.
        if (wake_.wait_until(hold, due, [this] { return !running_; })) break;
        // A period is played: pull it without the lock, so that Stop is never held up by
        // more than the pull in progress.
        hold.unlock();
        PlayPeriod();
        hold.lock();
    }
}

}  // namespace platform
