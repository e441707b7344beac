/*
 * Picks the sink once. A non-empty TOLVANE_AUDIO_WAV value gets a WAV file sink named "WAV file";
 * an unset or empty value gets the PortAudio sink.
 */
#include <cstdlib>

#include "platform/audio/audio_sink.h"
#include "platform/audio/portaudio_sink.h"
#include "platform/audio/wav_file_sink.h"

namespace platform {

std::unique_ptr<AudioSink> CreateDeviceAudioSink() {
    if (const char* path = std::getenv(kAudioWavVariable); path != nullptr && *path != '\0') {
        NullAudioSink::Options options;
        options.name = "WAV file";
        return std::make_unique<WavFileSink>(path, options);
    }
    return std::make_unique<PortAudioSink>();
}

}  // namespace platform
