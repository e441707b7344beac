// What the sound card sink makes of the sound library's failures to open or start a stream.
#include "platform/audio/portaudio_sink.h"

#include <gtest/gtest.h>
#include <portaudio.h>

#include <cerrno>

namespace {

using platform::AudioStatus;
using platform::PortAudioSink;

// Each PaError, with a host code where it has one, maps to a status. EBUSY counts as busy with
// either sign, while another host code such as -EIO, and errors that are no device, memory or
// format fault, become a failed stream set-up.
TEST(PortAudioSink, TellsABusyDeviceAndAFailedStreamSetUpApart) {
    const struct {
        const char* what;
        PaError error;
        long hostError;
        AudioStatus status;
    } kCases[] = {
        {"opened", paNoError, 0, AudioStatus::kOk},
        {"no such device", paInvalidDevice, 0, AudioStatus::kBadDevice},
        // ALSA reports a device another program holds as unavailable, or as its -EBUSY.
        {"device unavailable", paDeviceUnavailable, 0, AudioStatus::kDeviceInUse},
        {"host busy, negated", paUnanticipatedHostError, -EBUSY, AudioStatus::kDeviceInUse},
        {"host busy", paUnanticipatedHostError, EBUSY, AudioStatus::kDeviceInUse},
        {"other host error", paUnanticipatedHostError, -EIO, AudioStatus::kStreamSetupFailed},
        {"no memory", paInsufficientMemory, 0, AudioStatus::kNoMemory},
        {"rate", paInvalidSampleRate, 0, AudioStatus::kFormatNotSupported},
        {"sample format", paSampleFormatNotSupported, 0, AudioStatus::kFormatNotSupported},
        {"channels", paInvalidChannelCount, 0, AudioStatus::kFormatNotSupported},
        {"internal", paInternalError, 0, AudioStatus::kStreamSetupFailed},
        {"timed out", paTimedOut, 0, AudioStatus::kStreamSetupFailed},
        {"bad combination", paBadIODeviceCombination, 0, AudioStatus::kStreamSetupFailed},
    };
    // The `what` label names the failing case in the test output.
    for (const auto& c : kCases) {
        EXPECT_EQ(PortAudioSink::StreamStatusOf(c.error, c.hostError), c.status) << c.what;
    }
}

}  // namespace
