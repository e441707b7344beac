// The sound output: the last consumer of the audio chain. It takes blocks of 512 stereo
// frames of 16-bit samples at 31 250 frames/s and queues them for a sound device.
//
// The receiver's sample clock and the sound card's clock are independent. In adaptive mode
// every block is resampled at a ratio that a control loop (CWaveOutLoop) trims to keep the
// queue at the configured latency: by two-tap linear interpolation when the device runs at
// 31 250 frames/s, and by a band-limited converter at (device rate / 31 250) / (1 + offset)
// when the device only takes its own rate, since linear interpolation to such a rate images
// audibly. Without adaptive mode blocks are queued as they are (converted at the fixed ratio
// on a device at another rate).
//
// Threads. Write (and Consume) run on the thread that pushes the chain, holding the chain's
// lock; Stop and Close take that lock too. The device's thread only reads the queue (a ring
// of 40 buffers, CAudioRing), counts and tells the listener: it never takes the chain lock,
// so the audio side never waits on the DSP. Latency, adaptive mode, listener and its switch
// may be set from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/dsp/framework/dsp_block.h"
#include "engine/receiver/audio_ring.h"
#include "engine/receiver/notifier.h"
#include "engine/receiver/wave_out_loop.h"
#include "platform/audio/audio_sink.h"
#include "platform/audio/sample_rate_converter.h"

// Told, while a recording plays back, the latency the sound output keeps, which the
// playback uses as its pre-buffer. Called on the sound device's thread after each buffer the
// device has played: an implementation stores the value atomically and returns at once.
class CWaveOutListener {
public:
    virtual ~CWaveOutListener() = default;
    virtual int SetPlaybackPreBuffer(double seconds) = 0;
};

class CWaveOut : public CDspConsumer {
public:
    static constexpr int kRateHz = 31250;
    static constexpr int kBlockFrames = 512;
    static constexpr int kMinLatency = 3;
    static constexpr int kMaxLatency = 20;
    static constexpr int kDefaultLatency = 15;

    // On the sound card, with failures told to nobody.
    CWaveOut();
    // On `sink` (the sound card when null); failures the user must see go to `notifier`.
    CWaveOut(CNotifier& notifier, std::unique_ptr<platform::AudioSink> sink);
    // Closes: the device's thread has ended when it returns.
    ~CWaveOut() override;

    // Opens the first output device whose name contains `deviceName` (the default device
    // when it is empty) at 31 250 frames/s, or at the device's own rate when it refuses that.
    // 1, or 0 when it fails: a name that matches no device opens nothing and says nothing;
    // other failures are told to the notifier (caption "WaveOut"). The device stays stopped
    // until the first block.
    int Open(const std::string& deviceName = std::string());
    // Prefills and starts the device: 1, or 0 after telling the notifier and closing.
    int Start();
    // Empties the queue, queues latency buffers of silence, resets the resampler and the loop
    // and starts the device: 1, or 0 when the device does not start.
    int Prefill();
    // Stops the device (its thread joined) and releases it; later blocks are ignored until
    // Open.
    void Close();
    // Stops the device and drops what is queued; the next block starts it again.
    void Stop();

    // Buffers of latency, clamped to 3..20; returns the value kept.
    int SetLatency(int buffers);
    void SetAdaptive(int adaptive) { adaptive_.store(adaptive, std::memory_order_relaxed); }
    void SetListener(CWaveOutListener* listener) {
        listener_.store(listener, std::memory_order_release);
    }
    // Nonzero: the listener is told after each played buffer (while a recording plays back).
    void SetListenerEnabled(int enabled) {
        listenerEnabled_.store(enabled, std::memory_order_relaxed);
    }

    void OnSampleRateChanged() override {}
    // Writes the block, then empties the input buffer.
    void Consume() override;
    const char* GetName() const override { return "CWaveOut"; }

    // One block: 512 frames, 1024 16-bit values, left first. Starts the device at the first
    // block after Open or Stop.
    void Write(const int16_t* block);
    // The linear resampler at the current rate offset; the fractional position and the
    // previous frame carry over to the next block. A block that finds no free buffer loses
    // its tail and counts in `dropped`.
    void WriteResampled(const int16_t* block);

    // Buffers queued and not yet played (any thread).
    int GetQueued() const { return ring_.Queued(); }
    // Blocks, or tails of blocks, lost because the queue was full, since the last start.
    int GetDropped() const { return dropped_.load(std::memory_order_relaxed); }
    int GetLatency() const { return latencyBuffers_.load(std::memory_order_relaxed); }
    double GetTargetSeconds() const { return targetSeconds_.load(std::memory_order_relaxed); }
    // The device's rate, 0 while closed.
    int GetDeviceRateHz() const { return deviceRateHz_; }
    // The loop's state (the producer's thread, or while no block arrives).
    const CWaveOutLoop& GetLoop() const { return loop_; }

private:
    void CloseDevice();
    void StopDevice();
    // The device's thread: plays from the queue, silence when it runs dry.
    void Pull(int16_t* out, int frames);
    // The current buffer to fill, taking a free one when none is; null when none is free.
    int16_t* CurrentBuffer();
    // Appends `frames` converted frames, losing the tail when the queue is full.
    void Append(const int16_t* frames, int count);
    // Through the band-limited converter at `ratio` output frames per input frame.
    void WriteConverted(const int16_t* block, double ratio);
    void WriteWhole(const int16_t* block);
    void Notify(platform::AudioStatus status, const std::string& libraryText);

    CNotifier& notifier_;
    std::unique_ptr<platform::AudioSink> sink_;
    CAudioRing ring_;
    platform::SampleRateConverter converter_;
    CWaveOutLoop loop_;

    // Set by Open and Close, read by the producer: all under the chain lock.
    bool open_ = false;
    bool started_ = false;
    int deviceRateHz_ = 0;
    // Output frames per input frame at a zero rate offset: device rate / 31 250.
    double nominalRatio_ = 1.0;

    // Resampler state, the producer's alone: the buffer being filled and its fill, the
    // fractional read position (in [0, 2) between blocks) and the last input frame.
    int16_t* current_ = nullptr;
    int framesInCurrent_ = 0;
    double position_ = 0.0;
    int16_t previousLeft_ = 0;
    int16_t previousRight_ = 0;

    std::atomic<int> dropped_{0};
    std::atomic<int> latencyBuffers_{kDefaultLatency};
    std::atomic<double> targetSeconds_{kDefaultLatency * CWaveOutLoop::kBufferSeconds};
    std::atomic<int> adaptive_{0};
    std::atomic<int> listenerEnabled_{0};
    std::atomic<CWaveOutListener*> listener_{nullptr};
};
