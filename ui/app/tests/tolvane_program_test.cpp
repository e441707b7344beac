// The receiver program on the simulated receiver, with the system's services: it starts and
// streams, the spectrum and the S-meter move, a recording of a few seconds plays back with the
// record bar moving (and one cut while it plays shows what is left), and the exit saves the
// settings and joins every thread.
#include "ui/app/tests/app_fixture.h"

#include <sys/stat.h>

#include <fstream>
#include <mutex>
#include <random>

#include "engine/receiver/lib_functions.h"
#include "engine/receiver/recording_check.h"
#include "engine/receiver/recording_format.h"
#include "platform/gui/testbench/gui_bench.h"
#include "testsupport/file_size_limit.h"
#include "ui/db/memory_record.h"
#include "ui/display/display.h"
#include "ui/display/spectrum_trace.h"

namespace ui::app::testing {
namespace {

namespace bench = platform::gui::bench;
using testsupport::ScopedFileSizeLimit;

std::vector<double> LiveTrace(CMainWnd& w) {
    std::lock_guard hold(w.MainDisplay().Plot().PlotLock());
    return w.MainDisplay().Trace(0).values;
}

bool HasSpectrum(const std::vector<double>& trace) {
    return std::any_of(trace.begin(), trace.end(), [](double v) { return v > SpectrumTrace::kNoLevelDb; });
}

// A recording of `blocks` blocks of noise at 125 kS/s (about -60 dBFS in each of I and Q, every
// block's overload mark clear): the meter and both displays have something to measure.
void WriteNoiseRecording(const fs::path& path, int blocks) {
    CStatus recorded;
    recorded.CenterFreq = 7100000;
    recorded.DdcSamplingRateIdx = 0;
    const RecordingHeader header = BuildRecordingHeader(recorded, 24, 125000, 1765497600);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data()), header.size());
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 8192.0);
    for (int i = 0; i < blocks * 2 * 1024; ++i) {
        const auto v = static_cast<std::int32_t>(std::lround(noise(random) / 2.0)) * 2;
        for (int b = 0; b < 3; ++b) out.put(static_cast<char>(v >> (8 * b)));
    }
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

// The controls a recording freezes and STOP gives back, one field a control: "+" enabled, "-"
// disabled; the transport buttons with D (down) or U (up).
std::string RecordingControls(CMainWnd& w) {
    std::string text;
    for (int id : {210, 211, 150, 151, 152, 153, 200, 201, 202, 203, 204, 190, 166, 167, 176})
        text += w.Check(id)->IsEnabledButton() ? '+' : '-';
    text += ' ';
    for (int id : {186, 187, 260, 261, 270, 271}) text += w.Icon(id)->IsEnabledButton() ? '+' : '-';
    for (int id : {CMainWnd::kStop, CMainWnd::kPlay, CMainWnd::kRecord}) {
        text += ' ';
        text += w.Transport(id)->IsEnabledButton() ? '+' : '-';
        text += w.Transport(id)->IsDown() ? 'D' : 'U';
    }
    return text;
}

// A recording that the file-size limit ends leaves the window as STOP leaves it: RECORD up,
// the strip without the file, the front end, rate, source and Center usable again, and the
// control port's stop answered NG, as when nothing records.
TEST_F(ProgramTest, ARecordingThatEndsItselfLeavesTheWindowAndThePortAsStopDoes) {
    CMainWnd* started = StartProgram();
    ASSERT_NE(started, nullptr);
    CMainWnd& w = *started;
    CivLine civ(home.RuntimeFolder() / "tolvane-vcom10");
    ASSERT_TRUE(civ.IsOpen());
    const CivLine::Bytes ok{0xFB};
    const CivLine::Bytes ng{0xFA};
    const std::string idle = RecordingControls(w);
    const fs::path folder = w.RecordingsFolder();
    // What the window shows behind the recorder's box while a person reads it: the window
    // goes on meanwhile.
    std::string behindTheBox;
    CivLine::Bytes stopWhileTheBoxIsUp;
    platform::gui::GuiHooks hooks = platform::gui::CurrentGuiHooks();
    // The fake's own boxes again before what this one reads goes.
    struct Restore {
        platform::gui::GuiHooks fake;
        ~Restore() { platform::gui::SetGuiHooks(std::move(fake)); }
    } restore{hooks};
    hooks.messageBox = [&, fake = hooks.messageBox](platform::gui::Wnd* parent,
                                                   const platform::gui::MessageBoxCall& call) {
        bench::PumpUntil([&] { return !w.IsRecording(); }, 20000);
        behindTheBox = RecordingControls(w) + (w.IsRecording() ? " recording" : "");
        stopWhileTheBoxIsUp = civ.Ask({0x70, 0x03});
        return fake(parent, call);
    };
    platform::gui::SetGuiHooks(hooks);
    {
        CivLine::Bytes request{0x70, 0x02};
        for (char c : std::string("cut.wav")) request.push_back(static_cast<std::uint8_t>(c));
        request.push_back(0x00);
        ASSERT_EQ(civ.Ask(request), ok);
        ASSERT_TRUE(w.IsRecording());
        EXPECT_NE(RecordingControls(w), idle);
        // The limit comes once the port has answered. The stream fills 1 MiB in 1.4 s, which a
        // busy machine may spend before the answer is read: the box, and its question on the
        // port, would then come inside the wait for that answer.
        ScopedFileSizeLimit limit(1 << 20);
        ASSERT_TRUE(bench::PumpUntil([&] { return !gui.boxes.empty(); }, 20000));
        EXPECT_NE(gui.boxes[0].text.find("File too large"), std::string::npos) << gui.boxes[0].text;
        ASSERT_TRUE(bench::PumpUntil([&] { return !w.IsRecording(); }, 20000));
    }
    EXPECT_EQ(behindTheBox, idle);
    EXPECT_EQ(stopWhileTheBoxIsUp, ng);
    EXPECT_EQ(RecordingControls(w), idle);
    EXPECT_EQ(w.Settings().FileMode, 0);
    EXPECT_TRUE(bench::PumpUntil([&] { return w.Label("File")->Text().empty(); }, 20000))
        << w.Label("File")->Text();
    EXPECT_EQ(civ.Ask({0x70, 0x03}), ng);
    // What a recording refuses on the port is taken again.
    EXPECT_EQ(civ.Ask({0x11, 0x10}), ok);
    EXPECT_EQ(civ.Ask({0x11}), (CivLine::Bytes{0x11, 0x10}));
    // A whole file, and no second one.
    const std::string file = ReadAll(folder / "cut_000.wav");
    const auto info = CheckRecordingHeader(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    ASSERT_TRUE(info);
    EXPECT_GT(info->dataBytes, 0);
    EXPECT_EQ(static_cast<std::size_t>(info->dataBytes), file.size() - kRecordingHeaderBytes);
    EXPECT_FALSE(fs::exists(folder / "cut_001.wav"));
    EXPECT_EQ(gui.boxes.size(), 1u);
}

// A file that another program cuts while it plays: cut to fewer whole blocks it plays on, the
// record bar's end moving to the new length; cut below one block it ends as STOP ends it, PLAY
// up and a box saying why, which PLAY then says again.
TEST_F(ProgramTest, AFileCutWhileItPlaysShowsItsNewLengthAndEndsWithoutAWholeBlock) {
    CMainWnd* started = StartProgram();
    ASSERT_NE(started, nullptr);
    CMainWnd& w = *started;
    // 489 blocks of 6144 bytes at 125 kS/s (4.006 s), recorded from midnight.
    CStatus recorded;
    recorded.CenterFreq = 7100000;
    recorded.DdcSamplingRateIdx = 0;
    const RecordingHeader header = BuildRecordingHeader(recorded, 24, 125000, 1765497600);
    const fs::path file = fs::path(w.RecordingsFolder()) / "cut.wav";
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(header.data()), header.size());
        out << std::string(489 * 6144, '\0');
    }
    Click(w, 211);  // Wav
    gui.fileAnswers.push_back(file.string());
    Click(w, 213);  // File..
    ASSERT_EQ(w.Settings().Playing, 1);
    EXPECT_EQ(w.RecordBar().EndText(), "00:00:04");

    // 245 whole blocks left (2.007 s), and part of another.
    fs::resize_file(file, kRecordingHeaderBytes + 245 * 6144 + 3000);
    EXPECT_TRUE(bench::PumpUntil([&] { return w.RecordBar().EndText() == "00:00:02"; }, 20000))
        << w.RecordBar().EndText();
    EXPECT_EQ(w.Settings().Playing, 1);
    EXPECT_TRUE(gui.boxes.empty());

    fs::resize_file(file, kRecordingHeaderBytes + 3000);
    ASSERT_TRUE(bench::PumpUntil([&] { return w.Settings().Playing == 0 && !gui.boxes.empty(); }, 20000));
    const std::string why = "Playback has stopped\n\n" + file.string() +
                            " holds no whole block of samples any more (3000 bytes of data, a block is 6144)";
    EXPECT_EQ(gui.boxes[0].caption, "Playback");
    EXPECT_EQ(gui.boxes[0].text, why);
    EXPECT_TRUE(w.Transport(CMainWnd::kStop)->IsDown());
    EXPECT_FALSE(w.Transport(CMainWnd::kPlay)->IsDown());
    EXPECT_TRUE(bench::PumpUntil([&] { return w.RecordBar().Length() == 0; }, 20000));

    Click(w, CMainWnd::kPlay);
    EXPECT_EQ(w.Settings().Playing, 0);
    ASSERT_EQ(gui.boxes.size(), 2u);
    EXPECT_EQ(gui.boxes[1].text, why);
}

// A file cut below a whole block while it plays leaves nothing to measure: both displays are
// emptied and the meter reads no signal (as before its first reading), and they stay so at the
// meter's next readings and after PLAY is refused again. Another file played lights them again.
TEST_F(ProgramTest, APlaybackThatEndsByItselfShowsThatNothingIsMeasured) {
    CMainWnd* started = StartProgram();
    ASSERT_NE(started, nullptr);
    CMainWnd& w = *started;
    const auto measures = [&] {
        return w.SMeter().GetLevel() > ui::controls::kDirectScale.minDbm && ShowsTrace(w.MainDisplay().Plot()) &&
               ShowsTrace(w.SecDisplay().Plot());
    };
    const auto measuresNothing = [&] {
        return w.SMeter().GetLevel() == CSMeterView::kNoSignalDbm && !ShowsTrace(w.MainDisplay().Plot()) &&
               !ShowsTrace(w.SecDisplay().Plot());
    };
    const fs::path file = fs::path(w.RecordingsFolder()) / "noise.wav";
    WriteNoiseRecording(file, 489);
    Click(w, 211);  // Wav
    gui.fileAnswers.push_back(file.string());
    Click(w, 213);  // File..
    ASSERT_EQ(w.Settings().Playing, 1);
    ASSERT_TRUE(bench::PumpUntil(measures, 20000));

    fs::resize_file(file, kRecordingHeaderBytes + 3000);
    ASSERT_TRUE(bench::PumpUntil([&] { return w.Settings().Playing == 0; }, 20000));
    EXPECT_TRUE(measuresNothing());
    EXPECT_TRUE(bench::FireTimer(w, CMainWnd::kSMeterTimer));
    EXPECT_TRUE(measuresNothing());
    Click(w, CMainWnd::kPlay);
    EXPECT_EQ(w.Settings().Playing, 0);
    EXPECT_TRUE(bench::FireTimer(w, CMainWnd::kSMeterTimer));
    EXPECT_TRUE(measuresNothing());

    const fs::path other = fs::path(w.RecordingsFolder()) / "more.wav";
    WriteNoiseRecording(other, 489);
    gui.fileAnswers.push_back(other.string());
    Click(w, 213);
    ASSERT_EQ(w.Settings().Playing, 1);
    EXPECT_TRUE(bench::PumpUntil(measures, 20000));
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
// ends, before the helper program and the first show, and saves nothing. A file that is there
// but is no regular file (a FIFO, never waited on) is named in the box with what it is.
TEST_F(ProgramTest, StartupEndsAfterTheBoxWhenTheRatesConfigurationIsMissing) {
    fs::create_directories(home.SettingsFile().parent_path());
    std::ofstream(home.SettingsFile()) << "[v5.0b - V5 alpha version]\nDdcSamplingRateIdx=1\nCenterFreq=7100000\n";
    const std::string stored = ReadAll(home.SettingsFile());
    fs::create_directories(home.DataFolder());
    const fs::path fifo = home.DataFolder() / "tolvane250k24v21.sbs";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string check =
        "\nPlease check that all the installation files are in the Tolvane folder.";
    const struct {
        fs::path file;
        std::string text;
    } kCases[] = {
        {home.DataFolder() / "missing.sbs",
         "FPGA Bitstream file tolvane250k24v21 not found." + check},
        {fifo, "FPGA Bitstream file tolvane250k24v21 not read: " + fifo.string() +
                   " is not a regular file (a FIFO)." + check},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        // The library reads this file in place of the one beside the program.
        static std::string bitstream;
        static decltype(LibFunctionTable::FpgaConfig) library;
        bitstream = c.file.string();
        AppServices services = Services();
        services.libInit = [] {
            const int result = LibInit();
            library = LibTable().FpgaConfig;
            LibTable().FpgaConfig = [](const char*, const unsigned char*) {
                return library(bitstream.c_str(), nullptr);
            };
            return result;
        };
        int helpers = 0;
        services.runHelper = [&helpers](const fs::path&, const std::string&) {
            ++helpers;
            return HelperResult::kStarted;
        };
        gui.boxes.clear();
        app = std::make_unique<CTolvaneApp>(std::move(services));
        EXPECT_EQ(app->InitInstance(), 0);
        EXPECT_EQ(app->MainWnd(), nullptr);
        ASSERT_EQ(gui.boxes.size(), 1u);
        EXPECT_EQ(gui.boxes[0].text, c.text);
        EXPECT_EQ(gui.boxes[0].caption, "Tolvane V5 - Unrecoverable Error");
        EXPECT_EQ(helpers, 0);
        app.reset();
        EXPECT_EQ(ReadAll(home.SettingsFile()), stored);
        EXPECT_EQ(quits, 0);
    }
}

// The 250 kS/s converter configuration missing after the start: a change to that rate on the
// control port shows its box and the program runs on. A tune and a memory stored after it,
// then the exit: both are saved, with the rate the start loaded in place of the failed one,
// and the next start starts.
TEST_F(ProgramTest, AfterAFailedRateChangeTheExitSavesTheTuneAndTheMemoryWithARateThatLoads) {
    constexpr std::int64_t kTunedHz = 7050000;
    fs::create_directories(home.SettingsFile().parent_path());
    std::ofstream(home.SettingsFile()) << "[v5.0b - V5 alpha version]\nDdcSamplingRateIdx=2\nCenterFreq=7100000\n";
    // The library reads a file that is not there in place of the one beside the program.
    static std::string missing;
    static decltype(LibFunctionTable::FpgaConfig) library;
    missing = (home.DataFolder() / "missing.sbs").string();
    const auto services = [this] {
        AppServices s = Services();
        s.libInit = [] {
            const int result = LibInit();
            library = LibTable().FpgaConfig;
            LibTable().FpgaConfig = [](const char* name, const unsigned char* key) {
                return std::string_view(name) == "tolvane250k24v21" ? library(missing.c_str(), nullptr)
                                                                     : library(name, key);
            };
            return result;
        };
        return s;
    };
    app = std::make_unique<CTolvaneApp>(services());
    ASSERT_EQ(app->InitInstance(), 1);
    CMainWnd& w = *app->MainWnd();
    CivLine civ(home.RuntimeFolder() / "tolvane-vcom10");
    ASSERT_TRUE(civ.IsOpen());
    civ.Ask({0x70, 0x01, 0x01});
    ASSERT_EQ(gui.boxes.size(), 1u);
    EXPECT_EQ(gui.boxes[0].caption, "Tolvane V5 - Unrecoverable Error");
    ASSERT_EQ(civ.Tune(kTunedHz), CivLine::Bytes{0xFB});
    Click(w, 404);  // Bank
    gui.runModal = [](platform::gui::Dialog& d) {
        d.SetItemText(1038, "after the failure");  // the description
        d.ClickItem(platform::gui::kIdOk);
        return platform::gui::kIdOk;
    };
    bench::DoubleClick(w.ListPanel(), bench::Button::kLeft, {60, 6});
    gui.runModal = nullptr;
    Click(w, kExitButton);
    ASSERT_TRUE(bench::PumpUntil([&] { return quits == 1; }));
    app.reset();

    const std::string saved = ReadAll(home.SettingsFile());
    EXPECT_NE(saved.find("\nDdcSamplingRateIdx=2\n"), std::string::npos) << saved;
    const auto value = [&saved](const std::string& name) {
        const std::size_t at = saved.find("\n" + name + "=");
        return at == std::string::npos ? -1 : std::atoi(saved.c_str() + at + name.size() + 2);
    };
    EXPECT_EQ(value("CenterFreq") - value("FreqOffset"), kTunedHz) << saved;
    const std::string bank = ReadAll(home.DataFolder() / "membank1.dat");
    ASSERT_GE(bank.size(), MemoryRecord::kBytes);
    EXPECT_EQ(MemoryRecord::Decode(reinterpret_cast<const std::uint8_t*>(bank.data())).Description(),
              "after the failure");
    EXPECT_EQ(gui.boxes.size(), 1u);

    app = std::make_unique<CTolvaneApp>(services());
    ASSERT_EQ(app->InitInstance(), 1);
    EXPECT_EQ(gui.boxes.size(), 1u);
    Click(*app->MainWnd(), kExitButton);
    EXPECT_TRUE(bench::PumpUntil([&] { return quits == 2; }));
}

// A firmware file that is there but is no regular file ends the start with a box naming it.
TEST_F(ProgramTest, AFirmwareFileThatIsNoRegularFileIsNamedInTheBoxThatEndsTheStart) {
    fs::create_directories(home.DataFolder());
    const fs::path fifo = home.DataFolder() / "firmware.hex";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    AppServices services = Services();
    services.firmwareDownload = [&fifo] { return LibTable().FirmwareDownload(fifo.c_str()); };
    app = std::make_unique<CTolvaneApp>(std::move(services));
    EXPECT_EQ(app->InitInstance(), 0);
    EXPECT_EQ(app->MainWnd(), nullptr);
    ASSERT_EQ(gui.boxes.size(), 1u);
    EXPECT_EQ(gui.boxes[0].text, std::string(kFirmwareErrorText) + "\n\n" + fifo.string() +
                                     " is not a regular file (a FIFO)");
    EXPECT_EQ(gui.boxes[0].icon, platform::gui::BoxIcon::kError);
}

}  // namespace
}  // namespace ui::app::testing
