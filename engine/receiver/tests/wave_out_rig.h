// A sound output on a null device whose clock the test drives, keeping what it plays.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/receiver/notifier.h"
#include "engine/receiver/wave_out.h"
#include "platform/audio/null_audio_sink.h"

namespace waveouttest {

// Seconds of one block of 512 frames at 31 250 frames/s.
constexpr double kBlockSeconds = 0.016384;

// A null device that keeps every frame it plays (left, right, ...) while `keep` is set.
class CaptureSink : public platform::NullAudioSink {
public:
    using NullAudioSink::NullAudioSink;
    std::vector<int16_t> frames;
    bool keep = true;

protected:
    void Played(const int16_t* f, int count) override {
        if (keep) frames.insert(frames.end(), f, f + 2 * count);
    }
};

inline platform::NullAudioSink::Options SimulatedDevice(double ppm = 0.0,
                                                        bool takes31250 = true) {
    platform::NullAudioSink::Options o;
    o.simulatedClock = true;
    o.errorPpm = ppm;
    o.acceptsAnyRate = takes31250;
    o.nativeRateHz = 48000;
    return o;
}

struct Rig {
    explicit Rig(platform::NullAudioSink::Options options) {
        auto s = std::make_unique<CaptureSink>(options);
        sink = s.get();
        out = std::make_unique<CWaveOut>(notifier, std::move(s));
    }

    // One block in, then the block's time passes on the device's clock.
    void WriteAndPlay(const int16_t* block) {
        out->Write(block);
        sink->AdvanceClock(kBlockSeconds);
    }

    CRecordingNotifier notifier;
    CaptureSink* sink = nullptr;  // owned by `out`
    std::unique_ptr<CWaveOut> out;
};

// Block b of a stereo ramp: left 512 b + i, right its negative (wrapping in 16 bits).
inline std::vector<int16_t> RampBlock(int b) {
    std::vector<int16_t> block(2 * CWaveOut::kBlockFrames);
    for (int i = 0; i < CWaveOut::kBlockFrames; ++i) {
        const auto v = static_cast<int16_t>(CWaveOut::kBlockFrames * b + i);
        block[2 * i] = v;
        block[2 * i + 1] = static_cast<int16_t>(-v);
    }
    return block;
}

}  // namespace waveouttest
