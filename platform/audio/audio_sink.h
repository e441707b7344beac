// A sound output device as the engine sees it: opened by a part of its name at a requested
// rate, it pulls 16-bit stereo frames on its own thread until it is stopped.
//
// Frames are interleaved left, right; a frame is 4 bytes. The pull function runs on the sink's
// thread (a real-time audio thread for a sound card): it must not block, take locks the
// producer holds or allocate. When Stop or Close returns, no call of it runs or follows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

enum class AudioStatus {
    kOk,
    kNoMatchingDevice,    // no output device's name contains the text: nothing was opened
    kBadDevice,           // no such device (no default output device, a device that vanished)
    kDeviceInUse,         // the device exists but is busy: another program holds it
    kNoDriver,            // the sound system could not be started
    kNoMemory,
    kFormatNotSupported,  // 16-bit stereo at neither the requested nor the native rate
    kStreamSetupFailed,   // the device took the format but its stream or buffers failed to set up
    kFailed,              // anything else: the text says what
};

struct AudioResult {
    AudioStatus status = AudioStatus::kOk;
    std::string text;  // the sound system's own words for a failure; empty on success
    bool Ok() const { return status == AudioStatus::kOk; }
};

// Fills `frames` stereo frames (2 x frames 16-bit values) at `out`.
using AudioPull = std::function<void(int16_t* out, int frames)>;

class AudioSink {
public:
    virtual ~AudioSink() = default;

    // Opens the first output device whose name contains `nameSubstring` (the default output
    // device when it is empty), at `requestedRateHz` when the device takes that rate, else
    // at the device's native rate. The device is left stopped.
    virtual AudioResult Open(std::string_view nameSubstring, int requestedRateHz) = 0;
    // Frames per second of the open device, 0 while closed.
    virtual int GetRateHz() const = 0;
    virtual std::string GetDeviceName() const = 0;

    // Starts pulling frames through `pull` on the sink's thread.
    virtual AudioResult Start(AudioPull pull) = 0;
    // Stops pulling and discards what the device still holds. Returns once the sink's thread
    // has left `pull` for good. Does nothing when not started.
    virtual void Stop() = 0;
    // Stops and releases the device. Does nothing when not open.
    virtual void Close() = 0;
};

// The environment variable that sends the program's sound to a WAV file instead of the
// sound card: for machines without sound and for runs of the whole program that listen to
// what it plays.
constexpr char kAudioWavVariable[] = "TOLVANE_AUDIO_WAV";

// The sound card sink (PortAudio); when TOLVANE_AUDIO_WAV holds a path, a null output with
// its own clock that writes everything it plays into a 16-bit stereo WAV file there (created
// when the output opens, completed when it closes).
std::unique_ptr<AudioSink> CreateDeviceAudioSink();

}  // namespace platform
