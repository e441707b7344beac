// The program's choice of sound output: a WAV file when the environment names one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/audio/audio_sink.h"

namespace {

using platform::AudioStatus;

TEST(DeviceAudioSink, PlaysIntoTheWavFileTheEnvironmentNames) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("tolvane_device_sink_" + std::to_string(::getpid()) + ".wav");
    ASSERT_EQ(::setenv(platform::kAudioWavVariable, path.c_str(), 1), 0);
    {
        const auto sink = platform::CreateDeviceAudioSink();
        // A second output looks for a cable device by name; the file is no such device and
        // stays untouched.
        EXPECT_EQ(sink->Open("Cable", 31250).status, AudioStatus::kNoMatchingDevice);
        EXPECT_FALSE(std::filesystem::exists(path));
        ASSERT_TRUE(sink->Open("", 31250).Ok());
        EXPECT_EQ(sink->GetRateHz(), 31250);
        EXPECT_TRUE(std::filesystem::exists(path));
        sink->Close();
    }
    ::unsetenv(platform::kAudioWavVariable);
    EXPECT_EQ(std::filesystem::file_size(path), 44u);  // a complete header, no frames
    std::filesystem::remove(path);
}

}  // namespace
