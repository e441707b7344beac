// The receiver program as a service manager or a desktop session stops it: the real program
// in a process of its own, tuned and recording through its control port, ends on a stop
// signal through its exit, which saves the settings and closes the recording whole.
#include <signal.h>

#include <cstdint>

#include "engine/receiver/recording_check.h"
#include "engine/receiver/recording_format.h"
#include "testsupport/program_process.h"
#include "ui/app/tests/app_fixture.h"

namespace ui::app::testing {
namespace {

namespace bench = platform::gui::bench;

// The stated size at a header offset (little-endian).
std::uint32_t StatedBytes(const std::string& file, int offset) {
    std::uint32_t v = 0;
    for (int b = 3; b >= 0; --b)
        v = v << 8 | static_cast<std::uint8_t>(file[static_cast<std::size_t>(offset + b)]);
    return v;
}

int SavedInt(const std::string& settings, const std::string& name) {
    const std::size_t at = settings.find("\n" + name + "=");
    return at == std::string::npos ? -1 : std::stoi(settings.substr(at + name.size() + 2));
}

TEST(TolvaneProgramProcess, AStopSignalSavesTheSettingsAndClosesTheRecordingWhole) {
    testsupport::ProgramProcess program(TOLVANE_RECEIVER_PROGRAM);
    ASSERT_TRUE(program.Launch({"TOLVANE_AUDIO_WAV=" + (program.Root() / "sound.wav").string()}))
        << program.Failure();
    // The control port is published during the start-up, before the event loop runs.
    const fs::path link = program.RuntimeFolder() / "tolvane-vcom10";
    ASSERT_TRUE(bench::PumpUntil([&] { return fs::exists(link) || !program.Alive(); }, 60000))
        << program.Output();
    CivLine civ(link);
    ASSERT_TRUE(civ.IsOpen()) << program.Output();

    CivLine::Bytes tune{0x05};
    for (const std::uint8_t b : CivLine::Frequency(7050000)) tune.push_back(b);
    ASSERT_EQ(civ.Ask(tune), CivLine::Bytes{0xFB});
    CivLine::Bytes record{0x70, 0x02};
    for (const char c : std::string("stopped.wav")) record.push_back(static_cast<std::uint8_t>(c));
    record.push_back(0x00);
    ASSERT_EQ(civ.Ask(record), CivLine::Bytes{0xFB});
    const fs::path take = program.DataFolder() / "tolvane" / "recordings" / "stopped_000.wav";
    ASSERT_TRUE(bench::PumpUntil(
        [&] {
            std::error_code ec;
            return fs::file_size(take, ec) >
                   static_cast<std::uintmax_t>(kRecordingHeaderBytes) + 1024 * 6 * 8;
        },
        20000));

    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(30)), 0) << program.Output();
    EXPECT_NE(program.Output().find("tolvane: SIGTERM received: exiting"), std::string::npos)
        << program.Output();

    const std::string settings =
        ReadAll(program.ConfigFolder() / "Quillmarsh s.r.l." / "Tolvane V5.ini");
    EXPECT_EQ(SavedInt(settings, "CenterFreq") + SavedInt(settings, "FreqOffset"), 7050000)
        << settings;
    // A recording of whole blocks whose header states the sizes the file has.
    const std::string file = ReadAll(take);
    ASSERT_GT(file.size(), static_cast<std::size_t>(kRecordingHeaderBytes));
    const auto info =
        CheckRecordingHeader(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    ASSERT_TRUE(info);
    EXPECT_GT(info->dataBytes, 0);
    EXPECT_EQ(info->dataBytes % info->BlockBytes(), 0);
    EXPECT_EQ(StatedBytes(file, kRecordingDataSizeOffset), file.size() - kRecordingHeaderBytes);
    EXPECT_EQ(StatedBytes(file, kRecordingSizeOffset), file.size() - 8);
}

}  // namespace
}  // namespace ui::app::testing
