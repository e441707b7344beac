// A sound output without sound: it plays frames by its own clock, which runs `errorPpm` fast
// (positive) or slow (negative) against true time, like a sound card's crystal. For machines
// without sound and for tests, which can also have it fail to open or to start.
//
// In real time a thread of its own pulls one period of frames whenever the clock has played
// one. On a simulated clock nothing moves until AdvanceClock, which pulls every period due
// meanwhile on the calling thread, standing in for the device's thread; a clock never
// advanced is a stalled device.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_sink.h"

namespace platform {

class NullAudioSink : public AudioSink {
public:
    struct Options {
        std::string name = "Null output";
        int nativeRateHz = 48000;
        // False makes a device that refuses any rate but its native one.
        bool acceptsAnyRate = true;
        double errorPpm = 0.0;
        bool simulatedClock = false;
        int periodFrames = 256;
        // A device that fails as a sound card can: Open or Start returns this status (with
        // a text of the null output's own) when it is not kOk, and opens or starts nothing.
        AudioStatus openFailure = AudioStatus::kOk;
        AudioStatus startFailure = AudioStatus::kOk;
    };

    NullAudioSink() : NullAudioSink(Options{}) {}
    explicit NullAudioSink(Options options);
    ~NullAudioSink() override;
    NullAudioSink(const NullAudioSink&) = delete;
    NullAudioSink& operator=(const NullAudioSink&) = delete;

    // kNoMatchingDevice when a non-empty text is not part of the name.
    AudioResult Open(std::string_view nameSubstring, int requestedRateHz) override;
    int GetRateHz() const override { return rateHz_; }
    std::string GetDeviceName() const override { return options_.name; }
    AudioResult Start(AudioPull pull) override;
    void Stop() override;
    void Close() override;

    // The clock's error from now on, in parts per million (plus: plays faster).
    void SetErrorPpm(double ppm) { errorPpm_.store(ppm, std::memory_order_relaxed); }
    // Simulated clock only: `seconds` of true time pass. Pulls, on the calling thread, the
    // whole periods the device plays meanwhile (none while stopped).
    void AdvanceClock(double seconds);
    // Frames pulled since Open.
    uint64_t GetFramesPlayed() const { return framesPlayed_.load(std::memory_order_relaxed); }

protected:
    // Sees each period as it is played, on the pulling thread.
    virtual void Played(const int16_t* /*frames*/, int /*count*/) {}

private:
    void PlayPeriod();
    void RealTimeLoop();

    const Options options_;
    std::atomic<double> errorPpm_;
    int rateHz_ = 0;
    std::vector<int16_t> period_;  // one period of stereo frames
    AudioPull pull_;
    std::atomic<uint64_t> framesPlayed_{0};

    // Simulated clock: frames the clock has played since Open, whole periods pulled or not.
    // Guarded by mutex_, which AdvanceClock holds while it pulls so that Stop waits for it.
    double clockFrames_ = 0.0;
    double pulledFrames_ = 0.0;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool running_ = false;  // guarded by mutex_
    std::thread thread_;    // real time only
};

}  // namespace platform
