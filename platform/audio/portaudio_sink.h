// The sound card sink over PortAudio: the output device chosen by a part of its name (the
// host's default output device without one), at the requested rate when the device takes it,
// else at the device's native rate.
#pragma once

#include <string>

#include "platform/audio/audio_sink.h"

namespace platform {

class PortAudioSink final : public AudioSink {
public:
    // The status a PortAudio error of opening or starting a stream stands for: `error` is the
    // PaError; `hostError` the host API's own code (PaHostErrorInfo::errorCode) when the error
    // is paUnanticipatedHostError. A busy device (the host's EBUSY) is kDeviceInUse; what is
    // not a device, memory or format fault is a failed stream set-up.
    static AudioStatus StreamStatusOf(int error, long hostError);

    PortAudioSink() = default;
    ~PortAudioSink() override;
    PortAudioSink(const PortAudioSink&) = delete;
    PortAudioSink& operator=(const PortAudioSink&) = delete;

    AudioResult Open(std::string_view nameSubstring, int requestedRateHz) override;
    int GetRateHz() const override { return rateHz_; }
    std::string GetDeviceName() const override { return deviceName_; }
    AudioResult Start(AudioPull pull) override;
    void Stop() override;
    void Close() override;

private:
    friend struct PortAudioCallback;

    bool initialised_ = false;  // holds one reference on the library
    void* stream_ = nullptr;    // PaStream
    bool running_ = false;
    int rateHz_ = 0;
    std::string deviceName_;
    AudioPull pull_;  // set before the stream starts, read only by its callback
};

}  // namespace platform
