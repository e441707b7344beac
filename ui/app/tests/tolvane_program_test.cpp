// The receiver program on the simulated receiver, with the system's services: it starts and
// streams, the spectrum and the S-meter move, a recording of a few seconds plays back with the
// record bar moving, and the exit saves the settings and joins every thread.
#include "ui/app/tests/app_fixture.h"

#include <mutex>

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

// Runs the event loop for about ms milliseconds.
void PumpFor(int ms) { bench::PumpUntil([] { return false; }, ms); }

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

    // Two seconds of recording into the recordings folder.
    const fs::path take = fs::path(w.RecordingsFolder()) / "take.wav";
    gui.fileAnswers.push_back(take.string());
    w.SendCommand(CMainWnd::kRecord, platform::gui::kBnClicked);
    ASSERT_TRUE(w.IsRecording());
    PumpFor(2000);
    EXPECT_NE(w.Label("File")->Text().find("GBytes free"), std::string::npos) << w.Label("File")->Text();
    w.SendCommand(CMainWnd::kStop, platform::gui::kBnClicked);
    ASSERT_FALSE(w.IsRecording());
    const fs::path recorded = take.parent_path() / "take_000.wav";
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

}  // namespace
}  // namespace ui::app::testing
