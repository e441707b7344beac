// The receiver program on the simulated receiver with a sound card that fails as real ones
// do: one that another program holds, and one whose stream cannot be set up when the first
// audio arrives. Each is told in a "WaveOut" box in the program's own words, and the program
// goes on without sound and exits cleanly. A second output, named in the settings, plays a copy
// of the sound.
#include "ui/app/tests/app_fixture.h"

#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gui/testbench/gui_bench.h"

namespace ui::app::testing {
namespace {

namespace bench = platform::gui::bench;

// The system's services with the sound outputs that makeSink makes; an exit counts in quits.
AppServices ServicesWith(std::function<std::unique_ptr<platform::AudioSink>()> makeSink,
                         int& quits) {
    AppServices services = AppServices::System();
    services.receiver.makeSink = std::move(makeSink);
    services.quit = [&quits] { ++quits; };
    services.log = [](const std::string&) {};
    services.paths = ui::DefaultDbPaths();
    return services;
}

TEST(TolvaneProgramSound, ABusyCardAndAFailedStreamAreToldInTheProgramsWords) {
    const struct {
        const char* what;
        bool atStart;
        platform::AudioStatus status;
        const char* text;
    } kCases[] = {
        {"held by another program", false, platform::AudioStatus::kDeviceInUse,
         "Windows reports that your SoundCard is already in use by another program\r"
         "                  Please check if you did set fullduplex ON"},
        {"stream not set up", true, platform::AudioStatus::kStreamSetupFailed,
         "Errors during Out_Buffers prepare"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        ScopedProgramHome home;
        bench::FakeGui gui;
        int quits = 0;
        CTolvaneApp app(ServicesWith(
            [&c] {
                platform::NullAudioSink::Options o;
                o.nativeRateHz = 31250;
                (c.atStart ? o.startFailure : o.openFailure) = c.status;
                return std::make_unique<platform::NullAudioSink>(o);
            },
            quits));
        ASSERT_EQ(app.InitInstance(), 1);
        CMainWnd& w = *app.MainWnd();
        EXPECT_EQ(w.Settings().InputSource, CMainWnd::kSourceReceiver);
        // Told as the card opens at start-up, or when the stream's first audio block starts it.
        ASSERT_TRUE(bench::PumpUntil([&] { return !gui.boxes.empty(); }, 20000));
        ASSERT_EQ(gui.boxes.size(), 1u);
        EXPECT_EQ(gui.boxes[0].caption, "WaveOut");
        EXPECT_EQ(gui.boxes[0].text, c.text);

        w.SendCommand(144, platform::gui::kBnClicked);
        ASSERT_TRUE(bench::PumpUntil([&] { return quits == 1; }, 20000));
        EXPECT_EQ(gui.boxes.size(), 1u);
    }
}

TEST(TolvaneProgramSound, TheCableDeviceNamedInTheSettingsPlaysACopyOfTheSound) {
    const struct {
        const char* setting;  // the [Sound] section's CableDevice, or null for none
        std::size_t outputs;  // sound outputs the program opens
    } kCases[] = {{nullptr, 1}, {"Loopback", 2}, {"Nothing by that name", 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.setting != nullptr ? c.setting : "(none)");
        ScopedProgramHome home;
        if (c.setting != nullptr) {
            fs::create_directories(home.SettingsFile().parent_path());
            std::ofstream(home.SettingsFile()) << "[Sound]\nCableDevice=" << c.setting << "\n";
        }
        bench::FakeGui gui;
        // Every device the program may open carries the cable's name; the default output opens
        // whichever comes first.
        std::vector<platform::NullAudioSink*> sinks;
        int quits = 0;
        CTolvaneApp app(ServicesWith(
            [&sinks] {
                platform::NullAudioSink::Options o;
                o.name = "Loopback, a second sound device";
                o.nativeRateHz = 31250;
                auto sink = std::make_unique<platform::NullAudioSink>(o);
                sinks.push_back(sink.get());
                return sink;
            },
            quits));
        ASSERT_EQ(app.InitInstance(), 1);
        CMainWnd& w = *app.MainWnd();
        // The outputs open as the program starts; each one opened plays the sound.
        std::vector<const platform::NullAudioSink*> opened;
        for (const platform::NullAudioSink* sink : sinks) {
            if (sink->GetRateHz() > 0) opened.push_back(sink);
        }
        EXPECT_EQ(opened.size(), c.outputs);
        EXPECT_TRUE(bench::PumpUntil(
            [&opened] {
                for (const platform::NullAudioSink* sink : opened) {
                    if (sink->GetFramesPlayed() == 0) return false;
                }
                return true;
            },
            20000));
        EXPECT_TRUE(gui.boxes.empty());

        w.SendCommand(144, platform::gui::kBnClicked);
        ASSERT_TRUE(bench::PumpUntil([&] { return quits == 1; }, 20000));
    }
}

}  // namespace
}  // namespace ui::app::testing
