// The server builds its chain from the receiver program's blocks: the AGC and the recorder
// read the server's settings record through the record they share.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/control/agc_calibration.h"
#include "engine/receiver/dsp_recorder.h"
#include "engine/receiver/tests/recorder_test_support.h"
#include "platform/tests/config_home_fixture.h"
#include "server/status.h"

namespace {

using platform::testing::ScopedConfigHome;
using platform::testing::WriteFile;

// A server record loaded from a settings file of the given "[v2.0a]" lines.
std::unique_ptr<server::CStatus> LoadServerRecord(const std::string& lines) {
    ScopedConfigHome home;
    WriteFile(home.Path() / "Quillmarsh s.r.l." / "Tolvanesvr.ini",
              "[v2.0a]\nServerPort=8014\n" + lines);
    auto s = std::make_unique<server::CStatus>(server::MinimumHashLimits());
    EXPECT_EQ(s->Load(1920, 1080), 0);
    return s;
}

TEST(ServerEngineVariants, MutedAgcCalibrationComesFromTheServerRecord) {
    struct Case {
        const char* lines;
        int preselectorBand;  // run-time state, set by the acquisition
        CDspAgcCalibration expected;
    };
    const Case kCases[] = {
        // The server's defaults: attenuator step 3 and the preselector on.
        {"", 0, {-4.0, 3, 0.0, 1, 0}},
        {"AdcPreamp=1\nAttenuatorIdx=1\nPreselector=0\nExtDCFreq=-106000000\nExtDCGain=-15500\n",
         10, {-7.5, 1, -15.5, 0, 10}},
        {"AttenuatorIdx=2\nExtDCGain=12250\n", 4, {-4.0, 2, 12.25, 1, 4}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.lines);
        auto s = LoadServerRecord(c.lines);
        s->PreselectorBand = c.preselectorBand;
        const CDspAgcCalibration got = AgcCalibrationOf(*s);
        EXPECT_EQ(got.smeterCalOffsetDb, c.expected.smeterCalOffsetDb);
        EXPECT_EQ(got.attenuatorIdx, c.expected.attenuatorIdx);
        EXPECT_EQ(got.converterGainDb, c.expected.converterGainDb);
        EXPECT_EQ(got.preselector, c.expected.preselector);
        EXPECT_EQ(got.preselectorBand, c.expected.preselectorBand);

        CDspAgcCtlMuted agc;
        agc.SetCalibration(got);
        EXPECT_EQ(agc.GetCalibration().converterGainDb, c.expected.converterGainDb);
    }
}

// An underscore in a folder name is part of the folder: the server names its files with the
// receiver program's rule and never writes one level up.
TEST(ServerEngineVariants, RecorderNamesFilesAndCountsBytesWithTheSharedRule) {
    auto s = LoadServerRecord(
        "CenterFreq=7100000\nDdcSamplingRateIdx=3\nExtDCFreq=106000000\nExtDCGain=-15500\n");
    const recorder_test::ScratchFolder scratch;
    const std::filesystem::path folder = scratch.path() / "my_rec";
    std::filesystem::create_directory(folder);

    CDspRecorder recorder(s.get());
    recorder.SetSampleRate(1000.0);
    ASSERT_EQ(recorder.Start(folder / "band.wav"), 1);
    const auto blocks = recorder_test::RandomBlocks(3, 7);
    for (const auto& b : blocks) recorder.PutUsbBlock(b.data());
    ASSERT_EQ(recorder.Stop(), 1);

    EXPECT_EQ(recorder.GetFileName(), folder / "band_000.wav");
    EXPECT_EQ(recorder.GetDataBytes(), 3u * kUsbBlockBytes);
    EXPECT_EQ(scratch.Names(), std::vector<std::string>{"my_rec"});
    const std::vector<std::uint8_t> file = recorder_test::ReadAll(folder / "band_000.wav");
    ASSERT_EQ(file.size(), kRecordingHeaderBytes + 3u * kUsbBlockBytes);
    // The header carries the server's tuning and its one down-converter.
    EXPECT_EQ(recorder_test::Le32(file, 44), 7100000u);
    EXPECT_EQ(recorder_test::Le32(file, 48), 3u);
    EXPECT_EQ(recorder_test::Le32(file, 62), 106000000u);
    EXPECT_EQ(static_cast<std::int32_t>(recorder_test::Le32(file, 66)), -15500);
}

}  // namespace
