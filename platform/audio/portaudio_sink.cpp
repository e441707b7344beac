/*
 * Drives a PortAudio output stream. Open initialises the library, picks a device by name or the
 * default, settles on a rate and opens a callback stream. Start and Stop start and abort that
 * stream, and Close undoes what Open did, in reverse order. The static callback reaches the sink
 * through its user pointer and calls pull_ directly. initialised_, stream_ and running_ record how
 * far setup got, so Close can follow a partial Open or be called twice.
 */
#include "platform/audio/portaudio_sink.h"

#include <portaudio.h>

#include <cerrno>
#include <cstring>

#include "platform/thread_name.h"

namespace platform {

namespace {

constexpr int kChannels = 2;

// The failure's text is PortAudio's own text for the code.
AudioResult Failure(AudioStatus status, PaError error) {
    return {status, Pa_GetErrorText(error)};
}

// A failure of Pa_OpenStream or Pa_StartStream, with the host's code when it has one.
AudioResult StreamFailure(PaError error) {
    // The host's code stays 0 unless PortAudio reports an unanticipated host error.
    long hostError = 0;
    if (error == paUnanticipatedHostError) {
        const PaHostErrorInfo* info = Pa_GetLastHostErrorInfo();
        if (info != nullptr) hostError = info->errorCode;
    }
    return Failure(PortAudioSink::StreamStatusOf(error, hostError), error);
}

}  // namespace

// Maps a PortAudio code, plus the host's code when there is one, to a status. Any code not listed
// counts as a stream setup failure.
AudioStatus PortAudioSink::StreamStatusOf(int error, long hostError) {
    switch (error) {
        case paNoError: return AudioStatus::kOk;
        case paInvalidDevice: return AudioStatus::kBadDevice;
        // What the hosts report for a device another program holds open.
        case paDeviceUnavailable: return AudioStatus::kDeviceInUse;
        case paUnanticipatedHostError:
            // ALSA's codes are negated errno values; others give errno itself.
            return hostError == -EBUSY || hostError == EBUSY ? AudioStatus::kDeviceInUse
                                                             : AudioStatus::kStreamSetupFailed;
        case paInsufficientMemory: return AudioStatus::kNoMemory;
        case paInvalidSampleRate:
        case paSampleFormatNotSupported:
        case paInvalidChannelCount: return AudioStatus::kFormatNotSupported;
        default: return AudioStatus::kStreamSetupFailed;
    }
}

namespace {

PaStreamParameters OutputParameters(PaDeviceIndex device) {
    PaStreamParameters p;
    // Zeroes every field first, including any not set below.
    std::memset(&p, 0, sizeof p);
    p.device = device;
    p.channelCount = kChannels;
    p.sampleFormat = paInt16;
    p.suggestedLatency = Pa_GetDeviceInfo(device)->defaultLowOutputLatency;
    p.hostApiSpecificStreamInfo = nullptr;
    return p;
}

}  // namespace

// Run has PortAudio's callback signature, so it can be passed as a plain function pointer; `user`
// is the sink that was given to Pa_OpenStream.
struct PortAudioCallback {
    static int Run(const void*, void* output, unsigned long frames,
                   const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user) {
        // The audio library starts this thread; it is named on its first period.
        [[maybe_unused]] thread_local const bool named = (NameCurrentThread("sound"), true);
        auto* sink = static_cast<PortAudioSink*>(user);
        // PortAudio may choose the frame count of each callback, since the stream is opened with
        // paFramesPerBufferUnspecified.
        sink->pull_(static_cast<int16_t*>(output), static_cast<int>(frames));
        // Returning paContinue keeps the callback coming until the stream is aborted.
        return paContinue;
    }
};

PortAudioSink::~PortAudioSink() { Close(); }

AudioResult PortAudioSink::Open(std::string_view nameSubstring, int requestedRateHz) {
    Close();
    // Each successful Pa_Initialize is matched by one Pa_Terminate in Close, which initialised_
    // tracks.
    const PaError init = Pa_Initialize();
    if (init != paNoError) return Failure(AudioStatus::kNoDriver, init);
    initialised_ = true;

    PaDeviceIndex device = paNoDevice;
    if (nameSubstring.empty()) {
        device = Pa_GetDefaultOutputDevice();
        if (device == paNoDevice) {
            Close();
            return {AudioStatus::kBadDevice, "no default output device"};
        }
    } else {
        const PaDeviceIndex count = Pa_GetDeviceCount();
        // The scan stops at the first matching index. Devices with fewer than two output channels
        // are skipped, so an input-only device never matches.
        for (PaDeviceIndex i = 0; i < count && device == paNoDevice; ++i) {
            const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
            if (info == nullptr || info->maxOutputChannels < kChannels) continue;
            if (std::string_view(info->name).find(nameSubstring) != std::string_view::npos) {
                device = i;
            }
        }
        if (device == paNoDevice) {
            Close();
            return {AudioStatus::kNoMatchingDevice, "no output device matches the name"};
        }
    }
    // The default device gets its information here too, and is checked for two channels like a
    // named one.
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    if (info == nullptr) {
        Close();
        return {AudioStatus::kBadDevice, "the output device is gone"};
    }
    if (info->maxOutputChannels < kChannels) {
        Close();
        return {AudioStatus::kFormatNotSupported, "the output device has no two channels"};
    }

    const PaStreamParameters out = OutputParameters(device);
    double rate = requestedRateHz;
    // The null input parameters ask about output only. For example, a request of 0, or 44100 on a
    // device that refuses it, falls back to the device's default rate such as 48000.
    if (requestedRateHz <= 0 || Pa_IsFormatSupported(nullptr, &out, rate) != paFormatIsSupported) {
        rate = info->defaultSampleRate;
    }
    PaStream* stream = nullptr;
    const PaError opened = Pa_OpenStream(&stream, nullptr, &out, rate,
                                         paFramesPerBufferUnspecified, paNoFlag,
                                         &PortAudioCallback::Run, this);
    if (opened != paNoError) {
        // Read before Close: terminating the library may clear the host's last error.
        const AudioResult failure = StreamFailure(opened);
        Close();
        return failure;
    }
    stream_ = stream;
    // Rounds to the nearest whole rate: 44099.6 becomes 44100.
    rateHz_ = static_cast<int>(rate + 0.5);
    deviceName_ = info->name;
    return {};
}

AudioResult PortAudioSink::Start(AudioPull pull) {
    if (stream_ == nullptr) return {AudioStatus::kBadDevice, "the output device is not open"};
    Stop();
    // Stop comes first, so no callback can run while pull_ is being replaced.
    pull_ = std::move(pull);
    const PaError started = Pa_StartStream(static_cast<PaStream*>(stream_));
    if (started != paNoError) return StreamFailure(started);
    // running_ is set only on success, so after a failed start Stop does nothing.
    running_ = true;
    return {};
}

void PortAudioSink::Stop() {
    if (!running_) return;
    // Abort rather than stop: what the device still holds is dropped, and the call returns
    // once the callback has finished.
    Pa_AbortStream(static_cast<PaStream*>(stream_));
    running_ = false;
}

void PortAudioSink::Close() {
    Stop();
    if (stream_ != nullptr) {
        // The stream is closed before the library is terminated.
        Pa_CloseStream(static_cast<PaStream*>(stream_));
        stream_ = nullptr;
    }
    if (initialised_) {
        Pa_Terminate();
        initialised_ = false;
    }
    rateHz_ = 0;
    deviceName_.clear();
}

}  // namespace platform
