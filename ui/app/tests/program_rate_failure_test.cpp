// A rate whose FPGA configuration is missing, chosen on the simulated receiver by its button or
// on the control port: the change is refused (NG on the port), the receiver goes back to the
// last rate that loaded, shows it and streams there, and a recording asked for then holds its
// samples. When that rate fails too, the window says that nothing is received and no recording
// starts until a rate loads. In the program itself and in the real program as a process.
#include <signal.h>

#include <atomic>
#include <functional>

#include "engine/receiver/lib_functions.h"
#include "engine/receiver/recording_check.h"
#include "engine/receiver/recording_format.h"
#include "testsupport/program_process.h"
#include "ui/app/tests/app_fixture.h"
#include "ui/display/spectrum_trace.h"

// A namespace of its own: the suite is built in batches of files, whose helpers would meet.
namespace ui::app::testing::rate_failure {
namespace {

namespace bench = platform::gui::bench;

const CivLine::Bytes kOk{0xFB};
const CivLine::Bytes kNg{0xFA};

constexpr const char* kBitstreams[] = {"tolvane125k24v21", "tolvane250k24v21", "tolvane500k24v21",
                                       "tolvane1m24v21", "tolvane2m24v21"};

// The rate indices whose bitstream file the library finds missing (bit r for index r), and
// the library's own loader, which reads a file that is not there in their place.
std::atomic<unsigned> g_missing{0};
decltype(LibFunctionTable::FpgaConfig) g_loader = nullptr;

int LoadUnlessMissing(const char* name, const unsigned char* key) {
    for (unsigned r = 0; r < 5; ++r) {
        if (std::string_view(name) == kBitstreams[r] && (g_missing.load() & (1u << r)) != 0)
            return g_loader("/nonexistent/tolvane-missing.sbs", nullptr);
    }
    return g_loader(name, key);
}

// CI-V 70 02 with a file name.
CivLine::Bytes Record(CivLine& civ, const std::string& name) {
    CivLine::Bytes request{0x70, 0x02};
    request.insert(request.end(), name.begin(), name.end());
    request.push_back(0x00);
    return civ.Ask(request);
}

// Waits until the recording's first part holds more than eight blocks (up to 20 s).
bool HoldsBlocks(const fs::path& part) {
    return bench::PumpUntil(
        [&] {
            std::error_code ec;
            const std::uintmax_t eightBlocks = kRecordingHeaderBytes + 8 * kUsbBlockBytes;
            return fs::file_size(part, ec) > eightBlocks;
        },
        20000);
}

// The rate index of a recording that holds a whole block; -1 for anything else.
int RecordedRate(const fs::path& part) {
    const std::string file = ReadAll(part);
    const auto info = CheckRecordingHeader(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    return info && info->HoldsABlock() ? info->rateIndex : -1;
}

std::vector<double> MainTraceNow(CMainWnd& w) {
    std::lock_guard hold(w.MainDisplay().Plot().PlotLock());
    return w.MainDisplay().Trace(0).values;
}

// The passband display draws a row for each bin it has a level for.
bool PassbandShowsASpectrum(CMainWnd& w) {
    std::lock_guard hold(w.SecDisplay().Plot().PlotLock());
    const std::vector<platform::gui::Point>& rows = w.SecDisplay().Trace(0).points;
    return std::any_of(rows.begin(), rows.end(),
                       [](platform::gui::Point p) { return p.y != SpectrumTrace::kNoRow; });
}

bool ShowsASpectrum(const std::vector<double>& trace) {
    return std::any_of(trace.begin(), trace.end(), [](double v) { return v > SpectrumTrace::kNoLevelDb; });
}

std::string LitRates(CMainWnd& w) {
    std::string lit;
    for (int k = 0; k < 5; ++k)
        if (w.Check(200 + k)->GetCheck()) lit += std::to_string(k);
    return lit;
}

struct RateFailureTest : ProgramTest {
    void SetUp() override {
        g_missing = 0;
        fs::create_directories(home.SettingsFile().parent_path());
        std::ofstream(home.SettingsFile()) << "[v5.0b - V5 alpha version]\nDdcSamplingRateIdx=2\n";
    }
    CMainWnd* Start() {
        AppServices services = Services();
        services.libInit = [] {
            const int result = LibInit();
            g_loader = LibTable().FpgaConfig;
            LibTable().FpgaConfig = LoadUnlessMissing;
            return result;
        };
        app = std::make_unique<CTolvaneApp>(std::move(services));
        return app->InitInstance() == 1 ? app->MainWnd() : nullptr;
    }
};

// 1000 kS/s missing, chosen by its button and on the control port: the box names the file
// and says that the receiver is back on 500 kS/s, the port answers NG, the button, the span
// label and the settings show 500 kS/s, spectra come again, and a recording then holds 500 kS/s
// samples.
TEST_F(RateFailureTest, AFailedRateChangeGoesBackToTheLastRateThatLoadedAndRecordsThere) {
    CMainWnd* started = Start();
    ASSERT_NE(started, nullptr);
    CMainWnd& w = *started;
    CivLine civ(home.RuntimeFolder() / "tolvane-vcom10");
    ASSERT_TRUE(civ.IsOpen());
    ASSERT_EQ(LitRates(w), "2");
    const std::string span = w.Label("Span")->Text();
    g_missing = 1u << 3;
    const struct {
        const char* way;
        std::function<void()> change;
    } ways[] = {
        {"the 1000 button", [&] { Click(w, 203); }},
        {"70 01 03", [&] { EXPECT_EQ(civ.Ask({0x70, 0x01, 0x03}), kNg); }},
    };
    for (const auto& c : ways) {
        SCOPED_TRACE(c.way);
        gui.boxes.clear();
        c.change();
        ASSERT_EQ(gui.boxes.size(), 1u);
        EXPECT_EQ(gui.boxes[0].caption, CMainWnd::kBitstreamErrorCaption);
        const std::string& told = gui.boxes[0].text;
        EXPECT_EQ(told.find("FPGA Bitstream file tolvane1m24v21 not found."), 0u) << told;
        EXPECT_NE(told.find("back on 500 kS/s"), std::string::npos) << told;
        EXPECT_EQ(w.Settings().DdcSamplingRateIdx, 2);
        EXPECT_EQ(LitRates(w), "2");
        EXPECT_EQ(w.Label("Span")->Text(), span);

        const std::vector<double> before = MainTraceNow(w);
        EXPECT_TRUE(bench::PumpUntil([&] { return MainTraceNow(w) != before; }, 20000));
        const std::string name = std::string("after_") + (c.way[0] == 't' ? "button" : "port");
        ASSERT_EQ(Record(civ, name + ".wav"), kOk);
        const fs::path part = fs::path(w.RecordingsFolder()) / (name + "_000.wav");
        EXPECT_TRUE(HoldsBlocks(part));
        ASSERT_EQ(civ.Ask({0x70, 0x03}), kOk);
        EXPECT_EQ(RecordedRate(part), 2);
        EXPECT_EQ(gui.boxes.size(), 1u);
    }
    Click(w, kExitButton);
    ASSERT_TRUE(bench::PumpUntil([&] { return quits == 1; }));
    EXPECT_NE(ReadAll(home.SettingsFile()).find("\nDdcSamplingRateIdx=2\n"), std::string::npos);
}

// 1000 kS/s missing and then 500 kS/s too: the box says both, no rate is lit, the status strip
// says that nothing is received and both displays are empty from the box on; RECORD is refused
// with the reason before a name is asked for, and 70 02 with NG, neither leaving a file. The
// 500 kS/s file back, its button brings the stream back, and a recording holds samples again.
TEST_F(RateFailureTest, WhenTheLastRateThatLoadedFailsTooNoRecordingStartsUntilARateLoads) {
    CMainWnd* started = Start();
    ASSERT_NE(started, nullptr);
    CMainWnd& w = *started;
    CivLine civ(home.RuntimeFolder() / "tolvane-vcom10");
    ASSERT_TRUE(civ.IsOpen());
    g_missing = 1u << 3 | 1u << 2;
    // The box read as a person reads it, for a second of the event loop: meanwhile the display
    // shows no spectrum.
    bool spectrumUnderTheBox = true;
    platform::gui::GuiHooks hooks = platform::gui::CurrentGuiHooks();
    hooks.messageBox = [&, fake = hooks.messageBox](platform::gui::Wnd* parent,
                                                    const platform::gui::MessageBoxCall& call) {
        const std::string now = w.Label("Time")->Text();
        bench::PumpUntil([&] { return w.Label("Time")->Text() != now; }, 20000);
        spectrumUnderTheBox = ShowsASpectrum(MainTraceNow(w)) || PassbandShowsASpectrum(w);
        return fake(parent, call);
    };
    const platform::gui::GuiHooks fakes = platform::gui::SetGuiHooks(hooks);
    Click(w, 203);
    platform::gui::SetGuiHooks(fakes);
    EXPECT_FALSE(spectrumUnderTheBox);
    ASSERT_EQ(gui.boxes.size(), 1u);
    const std::string told = gui.boxes[0].text;
    EXPECT_NE(told.find("tolvane1m24v21 not found"), std::string::npos) << told;
    EXPECT_NE(told.find("tolvane500k24v21 not found"), std::string::npos) << told;
    EXPECT_EQ(LitRates(w), "");
    EXPECT_EQ(w.Label("File")->Text(), CMainWnd::kNoSamplesStripText);
    EXPECT_FALSE(ShowsASpectrum(MainTraceNow(w)));

    gui.boxes.clear();
    const fs::path folder = w.RecordingsFolder();
    gui.fileAnswers.push_back((folder / "nothing.wav").string());
    Click(w, CMainWnd::kRecord);
    ASSERT_EQ(gui.boxes.size(), 1u);
    EXPECT_EQ(gui.boxes[0].text.find(CMainWnd::kNoSamplesRecordingText), 0u) << gui.boxes[0].text;
    EXPECT_NE(gui.boxes[0].text.find("tolvane500k24v21"), std::string::npos) << gui.boxes[0].text;
    EXPECT_TRUE(gui.fileDialogs.empty());
    EXPECT_FALSE(w.IsRecording());
    gui.fileAnswers.clear();
    EXPECT_EQ(Record(civ, "nothing.wav"), kNg);
    EXPECT_FALSE(w.IsRecording());
    EXPECT_TRUE(fs::is_empty(folder));
    // A second later the status timer still says it, and no spectrum has come.
    const auto ticks = [&] { return w.Label("Time")->Text(); };
    const std::string now = ticks();
    ASSERT_TRUE(bench::PumpUntil([&] { return ticks() != now; }, 20000));
    EXPECT_EQ(w.Label("File")->Text(), CMainWnd::kNoSamplesStripText);
    EXPECT_FALSE(ShowsASpectrum(MainTraceNow(w)));

    g_missing = 1u << 3;
    gui.boxes.clear();
    Click(w, 202);
    EXPECT_TRUE(gui.boxes.empty());
    EXPECT_EQ(LitRates(w), "2");
    EXPECT_EQ(w.Label("File")->Text(), "");
    ASSERT_EQ(Record(civ, "again.wav"), kOk);
    const fs::path part = folder / "again_000.wav";
    EXPECT_TRUE(HoldsBlocks(part));
    ASSERT_EQ(civ.Ask({0x70, 0x03}), kOk);
    EXPECT_EQ(RecordedRate(part), 2);
    for (const auto& b : gui.boxes) ADD_FAILURE() << b.caption << ": " << b.text;
}

// A copy of the receiver program in a folder of its own, with the simulator's bitstream files
// beside it that a test keeps there.
class ProgramCopy {
public:
    ProgramCopy() {
        std::string pattern = (fs::temp_directory_path() / "tolvane-copy-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        folder_ = pattern;
        const fs::path program = TOLVANE_RECEIVER_PROGRAM;
        fs::copy_file(program, Program());
        for (const char* name : kBitstreams) {
            const std::string file = std::string(name) + ".sbs";
            fs::copy_file(program.parent_path() / file, folder_ / file);
        }
    }
    ~ProgramCopy() {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    ProgramCopy(const ProgramCopy&) = delete;
    ProgramCopy& operator=(const ProgramCopy&) = delete;
    fs::path Program() const { return folder_ / "tolvane"; }
    fs::path Bitstream(int rateIndex) const { return folder_ / (std::string(kBitstreams[rateIndex]) + ".sbs"); }

private:
    fs::path folder_;
};

// The real program with the 1000 kS/s file gone from beside it, driven over its control port:
// 70 01 03 is answered NG and its box (on standard error without a screen) says that the
// receiver is back on 500 kS/s, where a recording then holds samples. With the 500 kS/s file
// gone too, the change is NG again and so is a recording, which leaves no file; with that file
// back, 500 kS/s loads and records. The exit saves 500 kS/s.
TEST(TolvaneProgramProcess, AFailedRateChangeOnTheControlPortIsAnsweredNgAndTheReceiverRecordsOn) {
    ProgramCopy copy;
    fs::remove(copy.Bitstream(3));
    testsupport::ProgramProcess program(copy.Program());
    const fs::path settings = program.ConfigFolder() / "Quillmarsh s.r.l." / "Tolvane V5.ini";
    fs::create_directories(settings.parent_path());
    std::ofstream(settings) << "[v5.0b - V5 alpha version]\nDdcSamplingRateIdx=2\n";
    ASSERT_TRUE(program.Launch()) << program.Failure();
    const fs::path link = program.RuntimeFolder() / "tolvane-vcom10";
    ASSERT_TRUE(bench::PumpUntil([&] { return fs::exists(link) || !program.Alive(); }, 60000) &&
                fs::exists(link))
        << program.Output();
    CivLine civ(link);
    ASSERT_TRUE(civ.IsOpen());
    const fs::path recordings = program.DataFolder() / "tolvane" / "recordings";
    const std::string unrecoverable = std::string(CMainWnd::kBitstreamErrorCaption) +
                                      ": FPGA Bitstream file tolvane1m24v21 not found.";

    EXPECT_EQ(civ.Ask({0x70, 0x01, 0x03}), kNg);
    std::string output = program.Output();
    const std::size_t box = output.find(unrecoverable);
    ASSERT_NE(box, std::string::npos) << output;
    EXPECT_NE(output.find("back on 500 kS/s", box), std::string::npos) << output;
    ASSERT_EQ(Record(civ, "back.wav"), kOk) << program.Output();
    EXPECT_TRUE(HoldsBlocks(recordings / "back_000.wav"));
    ASSERT_EQ(civ.Ask({0x70, 0x03}), kOk);
    EXPECT_EQ(RecordedRate(recordings / "back_000.wav"), 2);

    const fs::path kept = program.Root() / "kept.sbs";
    fs::rename(copy.Bitstream(2), kept);
    EXPECT_EQ(civ.Ask({0x70, 0x01, 0x03}), kNg);
    output = program.Output();
    EXPECT_NE(output.find("tolvane500k24v21 not found", output.rfind(unrecoverable)), std::string::npos)
        << output;
    EXPECT_EQ(Record(civ, "nothing.wav"), kNg);
    EXPECT_FALSE(fs::exists(recordings / "nothing_000.wav"));
    EXPECT_FALSE(fs::exists(recordings / "nothing.wav"));

    fs::rename(kept, copy.Bitstream(2));
    EXPECT_EQ(civ.Ask({0x70, 0x01, 0x02}), kOk);
    ASSERT_EQ(Record(civ, "again.wav"), kOk);
    EXPECT_TRUE(HoldsBlocks(recordings / "again_000.wav"));
    ASSERT_EQ(civ.Ask({0x70, 0x03}), kOk);
    EXPECT_EQ(RecordedRate(recordings / "again_000.wav"), 2);

    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(30)), 0) << program.Output();
    EXPECT_NE(ReadAll(settings).find("\nDdcSamplingRateIdx=2\n"), std::string::npos) << ReadAll(settings);
}

}  // namespace
}  // namespace ui::app::testing::rate_failure
