// The receiver program on the simulated receiver, with the system's services: it starts and
// streams, the spectrum and the S-meter move, a recording of a few seconds plays back with the
// record bar moving, and the exit saves the settings and joins every thread.
#include "ui/app/tests/app_fixture.h"

#include <sys/resource.h>

#include <fstream>
#include <mutex>

#include "engine/receiver/lib_functions.h"
#include "engine/receiver/recording_check.h"
#include "engine/receiver/recording_format.h"
#include "platform/gui/testbench/gui_bench.h"
#include "ui/display/spectrum_trace.h"

namespace ui::app::testing {
namespace {

namespace bench = platform::gui::bench;

std::vector<double> LiveTrace(CMainWnd& w) {
    std::lock_guard hold(w.MainDisplay().Plot().PlotLock());
    return w.MainDisplay().Trace(0).values;
}

bool HasSpectrum(const std::vector<double>& trace) {
    return std::any_of(trace.begin(), trace.end(), [](double v) { return v > SpectrumTrace::kNoLevelDb; });
}

TEST(TolvaneProgram, StreamsRecordsPlaysBackAndExitsCleanly) {
    ScopedProgramHome home;
    bench::FakeGui gui;
    AppServices services = AppServices::System();
    services.receiver = SilentReceiver();
    int quits = 0;
    services.quit = [&] { ++quits; };
    services.log = [](const std::string&) {};
    services.paths = ui::DefaultDbPaths();
    CTolvaneApp app(std::move(services));
    ASSERT_EQ(app.InitInstance(), 1);
    CMainWnd& w = *app.MainWnd();
    EXPECT_EQ(w.Settings().InputSource, CMainWnd::kSourceReceiver);

    // Streaming: spectra arrive and change, the meter moves off its rest.
    ASSERT_TRUE(bench::PumpUntil([&] { return HasSpectrum(LiveTrace(w)); }, 20000));
    const std::vector<double> first = LiveTrace(w);
    ASSERT_TRUE(bench::PumpUntil([&] { return LiveTrace(w) != first; }, 20000));
    const double rest = w.SMeter().GetLevel();
    EXPECT_TRUE(bench::PumpUntil([&] { return w.SMeter().GetLevel() != rest; }, 20000));

    // Two seconds of recording into the recordings folder: stopped once its writer thread has
    // put that much of the stream (6 bytes a sample at the stream's rate) in the file and the
    // status timer has shown the space left.
    const fs::path take = fs::path(w.RecordingsFolder()) / "take.wav";
    gui.fileAnswers.push_back(take.string());
    w.SendCommand(CMainWnd::kRecord, platform::gui::kBnClicked);
    ASSERT_TRUE(w.IsRecording());
    const fs::path recorded = take.parent_path() / "take_000.wav";
    const auto twoSeconds =
        static_cast<std::uintmax_t>(2.0 * w.Settings().CurrentRateKsps * 1000.0 * 6.0);
    EXPECT_TRUE(bench::PumpUntil(
        [&] {
            std::error_code ec;
            const std::uintmax_t bytes = fs::file_size(recorded, ec);
            return !ec &&
                   bytes >= static_cast<std::uintmax_t>(kRecordingHeaderBytes) + twoSeconds &&
                   w.Label("File")->Text().find("GBytes free") != std::string::npos;
        },
        60000))
        << w.Label("File")->Text();
    w.SendCommand(CMainWnd::kStop, platform::gui::kBnClicked);
    ASSERT_FALSE(w.IsRecording());
    ASSERT_TRUE(fs::exists(recorded));
    EXPECT_GT(fs::file_size(recorded), 125000u * 6);

    // Played back from the WAV source, the record bar moving.
    w.SendCommand(211, platform::gui::kBnClicked);
    gui.fileAnswers.push_back(recorded.string());
    w.SendCommand(213, platform::gui::kBnClicked);
    ASSERT_EQ(w.Settings().Playing, 1);
    const int start = w.RecordBar().PositionX();
    EXPECT_TRUE(bench::PumpUntil([&] { return w.RecordBar().PositionX() > start; }, 20000));
    EXPECT_EQ(w.Label("File")->Text(), "take_000.wav");

    // The exit button: settings saved, the loop asked to end.
    w.SendCommand(144, platform::gui::kBnClicked);
    ASSERT_TRUE(bench::PumpUntil([&] { return quits == 1; }, 20000));
    EXPECT_NE(ReadAll(home.SettingsFile()).find("CenterFreq="), std::string::npos);
    for (const auto& b : gui.boxes) ADD_FAILURE() << b.caption << ": " << b.text;
}

// Lowers this process's file-size limit ("ulimit -f") for the life of the object.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        const rlimit lowered{bytes, saved_.rlim_max};
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
    }
    ~ScopedFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit saved_{};
};

// Under a file-size limit a recording's write fails as on a full disk instead of the limit's
// signal ending the program: the recorder ends the recording with its message, the file is
// cut back to whole blocks with its sizes set, and the program streams on, stops and saves
// its settings at the exit, all under the same limit.
TEST(TolvaneProgram, ARecordingThatReachesTheFileSizeLimitEndsAsOnAFullDiskAndTheProgramRunsOn) {
    ScopedProgramHome home;
    bench::FakeGui gui;
    AppServices services = AppServices::System();
    services.receiver = SilentReceiver();
    int quits = 0;
    services.quit = [&] { ++quits; };
    services.log = [](const std::string&) {};
    services.paths = ui::DefaultDbPaths();
    CTolvaneApp app(std::move(services));
    ASSERT_EQ(app.InitInstance(), 1);
    CMainWnd& w = *app.MainWnd();
    ASSERT_TRUE(bench::PumpUntil([&] { return HasSpectrum(LiveTrace(w)); }, 20000));

    constexpr rlim_t kLimit = 1 << 20;
    ScopedFileSizeLimit limit(kLimit);
    const fs::path take = fs::path(w.RecordingsFolder()) / "full.wav";
    gui.fileAnswers.push_back(take.string());
    w.SendCommand(CMainWnd::kRecord, platform::gui::kBnClicked);
    ASSERT_TRUE(w.IsRecording());
    ASSERT_TRUE(bench::PumpUntil([&] { return !gui.boxes.empty(); }, 20000));
    EXPECT_EQ(gui.boxes[0].caption, "Recording");
    EXPECT_NE(gui.boxes[0].text.find("full_000.wav"), std::string::npos) << gui.boxes[0].text;
    EXPECT_NE(gui.boxes[0].text.find("File too large"), std::string::npos) << gui.boxes[0].text;

    // The program runs on: spectra still change, and STOP ends the recording (its writer
    // joined).
    const std::vector<double> before = LiveTrace(w);
    EXPECT_TRUE(bench::PumpUntil([&] { return LiveTrace(w) != before; }, 20000));
    w.SendCommand(CMainWnd::kStop, platform::gui::kBnClicked);
    EXPECT_FALSE(w.IsRecording());

    // A readable recording of whole blocks, within the limit, its sizes set.
    const std::string file = ReadAll(take.parent_path() / "full_000.wav");
    ASSERT_GT(file.size(), static_cast<std::size_t>(kRecordingHeaderBytes));
    EXPECT_LE(file.size(), kLimit);
    const auto info = CheckRecordingHeader(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    ASSERT_TRUE(info);
    EXPECT_GT(info->dataBytes, 0);
    EXPECT_EQ(info->dataBytes % info->BlockBytes(), 0);
    const auto stated = [&](int offset) {
        std::uint32_t v = 0;
        for (int b = 3; b >= 0; --b) v = v << 8 | static_cast<std::uint8_t>(file[offset + b]);
        return v;
    };
    EXPECT_EQ(stated(kRecordingDataSizeOffset), file.size() - kRecordingHeaderBytes);
    EXPECT_EQ(stated(kRecordingSizeOffset), file.size() - 8);

    // The exit saves the settings under the same limit.
    w.SendCommand(144, platform::gui::kBnClicked);
    ASSERT_TRUE(bench::PumpUntil([&] { return quits == 1; }, 20000));
    EXPECT_NE(ReadAll(home.SettingsFile()).find("CenterFreq="), std::string::npos);
    EXPECT_EQ(gui.boxes.size(), 1u);
}

// A settings save that fails at the exit (the file-size limit here, as a full disk would)
// says why in a box and on standard error; the file keeps the settings saved before, whole.
TEST_F(AppTest, ASaveThatFailsAtTheExitSaysWhyInABoxAndLeavesTheFileWhole) {
    fs::create_directories(home.SettingsFile().parent_path());
    const std::string stored = "[v5.0b - V5 alpha version]\nCenterFreq=7100000\n";
    std::ofstream(home.SettingsFile()) << stored;
    CTolvaneApp app(Services());
    ASSERT_EQ(app.InitInstance(), 1);
    {
        ScopedFileSizeLimit limit(64);
        app.MainWnd()->SendCommand(144, platform::gui::kBnClicked);
        ASSERT_TRUE(bench::PumpUntil([&] { return quits == 1; }, 20000));
    }
    const std::string why = "cannot write " + home.SettingsFile().string() + ": File too large";
    ASSERT_EQ(gui.boxes.size(), 1u);
    EXPECT_EQ(gui.boxes[0].text, std::string(CMainWnd::kSettingsNotSavedText) + "\n\n" + why);
    EXPECT_EQ(gui.boxes[0].caption, "Tolvane V5");
    EXPECT_EQ(gui.boxes[0].icon, platform::gui::BoxIcon::kWarning);
    ASSERT_FALSE(logLines.empty());
    EXPECT_EQ(logLines.back(), "settings not saved: " + why);
    EXPECT_EQ(ReadAll(home.SettingsFile()), stored);
}

// A stored rate whose converter configuration cannot be loaded: its box, then the program
// ends, before the helper program and the first show, and saves nothing.
TEST_F(ProgramTest, StartupEndsAfterTheBoxWhenTheRatesConfigurationIsMissing) {
    fs::create_directories(home.SettingsFile().parent_path());
    std::ofstream(home.SettingsFile()) << "[v5.0b - V5 alpha version]\nDdcSamplingRateIdx=1\nCenterFreq=7100000\n";
    const std::string stored = ReadAll(home.SettingsFile());
    AppServices services = Services();
    services.libInit = [] {
        const int result = LibInit();
        // The library answers as it does when the bitstream file is not beside the program.
        LibTable().FpgaConfig = [](const char*, const unsigned char*) { return 1; };
        return result;
    };
    int helpers = 0;
    services.runHelper = [&helpers](const fs::path&, const std::string&) {
        ++helpers;
        return HelperResult::kStarted;
    };
    app = std::make_unique<CTolvaneApp>(std::move(services));
    EXPECT_EQ(app->InitInstance(), 0);
    EXPECT_EQ(app->MainWnd(), nullptr);
    ASSERT_EQ(gui.boxes.size(), 1u);
    EXPECT_EQ(gui.boxes[0].text,
              "FPGA Bitstream file tolvane250k24v21 not found.\nPlease check that all the installation files "
              "are in the Tolvane folder.");
    EXPECT_EQ(gui.boxes[0].caption, "Tolvane V5 - Unrecoverable Error");
    EXPECT_EQ(helpers, 0);
    app.reset();
    EXPECT_EQ(ReadAll(home.SettingsFile()), stored);
    EXPECT_EQ(quits, 0);
}

}  // namespace
}  // namespace ui::app::testing
