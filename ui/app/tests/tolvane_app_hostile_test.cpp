// The receiver program against files it did not write as it expects: a recording whose header
// holds frequencies no receiver writes, and a settings file too large to read.
#include "ui/app/tests/app_fixture.h"

#include <climits>
#include <ctime>

#include "engine/control/tolvane_dsp.h"
#include "engine/receiver/dsp_input.h"
#include "engine/receiver/recording_format.h"
#include "platform/gui/testbench/gui_bench.h"
#include "platform/profile_store.h"

namespace ui::app::testing {
namespace {

using platform::gui::BoxIcon;

// A recording of three silent blocks at 125 kS/s whose header holds the centre and converter
// LO offset given.
fs::path WriteHostileRecording(const fs::path& path, int centreHz, int converterHz) {
    CStatus recorded;
    recorded.CenterFreq = centreHz;
    recorded.ConverterOffset = converterHz;
    recorded.DdcSamplingRateIdx = 0;
    const RecordingHeader header = BuildRecordingHeader(recorded, 24, 125000, 1765497600);
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data()), header.size());
    out << std::string(3 * kUsbBlockBytes, '\0');
    return path;
}

// Opens a recording through the file button of the WAV source, as the user does.
void OpenThroughFileButton(AppTest& t, CMainWnd& w, const fs::path& path) {
    t.gui.fileAnswers.push_back(path.string());
    w.SendCommand(213, platform::gui::kBnClicked);
}

// The header of the reported fault: a centre and an LO offset of 0x80000000. Frequencies no
// receiver writes are refused before any of them is used; the extremes one can write play,
// and the window tunes and shows their band without wrapping (under the sanitizers any
// overflow on the way ends the test).
TEST_F(AppTest, ARecordingWithFrequenciesNoReceiverWritesIsRefusedAndTheExtremesPlay) {
    CTolvaneApp app(Services());
    ASSERT_EQ(app.InitInstance(), 1);
    CMainWnd& w = *app.MainWnd();
    ASSERT_EQ(w.Settings().InputSource, CMainWnd::kSourceWav);
    const fs::path folder = home.DataFolder() / "recordings";

    const struct {
        int centreHz;
        int converterHz;
    } refused[] = {{INT_MIN, INT_MIN}, {INT_MAX, 0}, {7100000, 960000001}, {-40000001, -1000000},
                   // In range, but beyond the receiver's 40 MHz behind the converter given.
                   {1000000000, 0}, {7100000, 10000000}};
    for (const auto& c : refused) {
        SCOPED_TRACE(::testing::Message() << c.centreHz << " " << c.converterHz);
        gui.boxes.clear();
        const int centreBefore = w.Settings().CenterFreq;
        OpenThroughFileButton(*this, w, WriteHostileRecording(folder / "bad_000.wav", c.centreHz, c.converterHz));
        ASSERT_EQ(gui.boxes.size(), 1u);
        EXPECT_EQ(gui.boxes[0].text, "Wav file not in Tolvane format");
        EXPECT_EQ(gui.boxes[0].caption, "Open Error");
        EXPECT_EQ(w.Settings().PlaybackOpen, 0);
        EXPECT_EQ(w.Settings().Playing, 0);
        EXPECT_EQ(w.Settings().CenterFreq, centreBefore);
    }

    // The band is 0.8 of the rate wide around the file's centre: 125 kS/s gives +-50 kHz.
    const struct {
        int centreHz;
        int converterHz;
    } played[] = {{1000000000, 960000000}, {920000000, -960000000}, {-39000000, -1000000}};
    for (const auto& c : played) {
        SCOPED_TRACE(::testing::Message() << c.centreHz << " " << c.converterHz);
        gui.boxes.clear();
        OpenThroughFileButton(*this, w, WriteHostileRecording(folder / "edge_000.wav", c.centreHz, c.converterHz));
        EXPECT_TRUE(gui.boxes.empty()) << gui.boxes[0].text;
        ASSERT_EQ(w.Settings().Playing, 1);
        EXPECT_EQ(w.Settings().CenterFreq, c.centreHz);
        EXPECT_EQ(w.GetTunedFrequency(), c.centreHz);
        CDspInput* input = w.ActiveDsp()->GetInput();
        int low = 0;
        int high = 0;
        input->GetSpan(low, high);
        EXPECT_EQ(low, c.centreHz - 50000);
        EXPECT_EQ(high, c.centreHz + 50000);
        // Tuning inside the recorded band moves the offset only.
        w.WheelTune(120, 0);
        w.StepFrequencyDigit(3, -120);
        EXPECT_EQ(w.Settings().CenterFreq, c.centreHz);
        EXPECT_LT(std::abs(w.GetTunedFrequency() - c.centreHz), 50000);
        w.SendCommand(CMainWnd::kStop, platform::gui::kBnClicked);
    }
}

// The local date as the store names a refused file.
std::string TodayLocal() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// A saved record padded with comments past 1 MiB is not read; it is kept, byte for byte,
// under a new name beside it before anything is saved, the start says where, and the exit
// saves a fresh file without touching it.
TEST_F(AppTest, ASettingsFileTooLargeToReadIsKeptAsideAndTheStartSaysWhere) {
    {
        CTolvaneApp app(Services());
        ASSERT_EQ(app.InitInstance(), 1);
        app.MainWnd()->Settings().ClientNickname = "marsh-listener";
        app.MainWnd()->Settings().CenterFreq = 7100000;
        app.MainWnd()->OnExit();
    }
    const fs::path file = home.SettingsFile();
    std::string text = ReadAll(file);
    ASSERT_NE(text.find("ClientNickname=marsh-listener"), std::string::npos);
    while (static_cast<std::int64_t>(text.size()) <= platform::kMaxProfileBytes)
        text += "; a comment line that only makes the file larger than any settings file\n";
    { std::ofstream(file, std::ios::binary) << text; }

    const std::string day = TodayLocal();
    gui.boxes.clear();
    {
        CTolvaneApp app(Services());
        ASSERT_EQ(app.InitInstance(), 1);
        CMainWnd& w = *app.MainWnd();
        const fs::path kept = w.Settings().RefusedSettingsKeptAs;
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(kept.parent_path(), file.parent_path());
        EXPECT_EQ(kept.filename().string().rfind("Tolvane V5.ini.refused-", 0), 0u) << kept;
        if (TodayLocal() == day) {
            EXPECT_EQ(kept.filename().string(), "Tolvane V5.ini.refused-" + day);
        }
        EXPECT_EQ(ReadAll(kept), text);
        EXPECT_FALSE(fs::exists(file));

        ASSERT_EQ(gui.boxes.size(), 1u);
        EXPECT_EQ(gui.boxes[0].caption, "Tolvane V5");
        EXPECT_EQ(gui.boxes[0].icon, BoxIcon::kWarning);
        EXPECT_NE(gui.boxes[0].text.find(file.string()), std::string::npos) << gui.boxes[0].text;
        EXPECT_NE(gui.boxes[0].text.find(kept.string()), std::string::npos) << gui.boxes[0].text;
        // The start ran on the defaults.
        EXPECT_EQ(w.Settings().ClientNickname, CStatus().ClientNickname);

        w.OnExit();
        EXPECT_EQ(ReadAll(kept), text);
        EXPECT_TRUE(fs::exists(file));
        EXPECT_LT(fs::file_size(file), 100000u);
    }
    // The fresh file reads again: no box at the next start.
    gui.boxes.clear();
    CTolvaneApp again(Services());
    ASSERT_EQ(again.InitInstance(), 1);
    EXPECT_TRUE(gui.boxes.empty());
    EXPECT_TRUE(again.MainWnd()->Settings().RefusedSettingsFile.empty());
}

}  // namespace
}  // namespace ui::app::testing
