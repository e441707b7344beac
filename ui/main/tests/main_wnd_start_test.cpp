// The stored settings applied to the window and its controllers, the start of the timers,
// the timers' duties and the exit, against the controller fakes.
#include "ui/main/tests/source_fixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "ui/controls/about_dlg.h"
#include "ui/db/user_mem.h"
#include "ui/lists/mem_list_panel.h"

namespace ui::mainwnd::testing {
namespace {

namespace fs = std::filesystem;

// Reads the file as raw bytes; if it cannot be opened the stream is failed and the result is an
// empty string, so the later find() checks fail instead of throwing.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The calls of `names`, in the order the log holds them.
std::vector<std::string> Only(const std::vector<std::string>& calls, std::initializer_list<std::string_view> names) {
    // Keeps each call that starts with one of the names followed by "(", so "Stop" matches
    // "Stop()" but not "StopRecording()"; the log's order is kept.
    std::vector<std::string> out;
    for (const std::string& c : calls)
        for (std::string_view n : names)
            if (c.rfind(std::string(n) + "(", 0) == 0) out.push_back(c);
    return out;
}

// The latency stays -1 until SetLatency is called, so the start test can tell a call from no call.
class LatencyAudio : public TransportAudio {
public:
    int latency = -1;
    void SetLatency(int buffers) override { latency = buffers; }
};

// The window gets its clock, free-space query and network byte count from the fields below, so
// each timer tick's outcome depends only on what the test sets there.
struct StartTest : SourceTest {
    LatencyAudio latencyAudio;
    // 50 << 30 bytes free by default, far above the 1 GB limit, so recordings in other tests are
    // not stopped by the status timer.
    std::optional<std::uint64_t> freeBytes = std::uint64_t{50} << 30;
    std::int64_t now = 1700000000;  // Tue 14-Nov-2023 22:13:20 UTC
    // takeNetworkBytes hands this count over and resets it to zero with std::exchange, so each
    // rate tick sees only the bytes added since the previous one.
    std::int64_t networkBytes = 0;
    std::vector<fs::path> queriedFolders;

    // The window w exists only after SourceTest::SetUp, so the audio stage and services are
    // installed after it.
    void SetUp() override {
        SourceTest::SetUp();
        w->SetAudioStage(&latencyAudio);
        CMainWnd::TimerServices t;
        // The lambdas capture this, so changing now or freeBytes during a test changes what the
        // next timer tick reads.
        t.utcNow = [this] { return now; };
        t.freeBytes = [this](const fs::path& folder) {
            queriedFolders.push_back(folder);
            return freeBytes;
        };
        t.takeNetworkBytes = [this] { return std::exchange(networkBytes, 0); };
        w->SetTimerServices(std::move(t));
    }
    std::string Strip(const char* name) { return w->Label(name)->Text(); }
};

// ---- Applying the settings ----

TEST_F(StartTest, ApplySettingsBringsStoredStateToControlsAndController) {
    s.ShowdBs = 1;
    s.PeakSrc = 0;
    s.AdcPreamp = 0;
    s.AdcDither = 1;
    s.Preselector = 1;
    s.MainAvgVal = 300;
    s.NBVal = -120;
    s.VolVal = -100;
    s.WFVel = 40;
    s.NREnable = 1;
    s.DdcSamplingRateIdx = 3;
    s.DemIdx = 5;  // LSB, group 3
    s.DemBwIdx[3] = 4;
    // ApplySettings answers 1 only when every step ran.
    ASSERT_EQ(w->ApplySettings(), 1);

    EXPECT_TRUE(w->Check(305)->GetCheck());
    EXPECT_FALSE(w->Check(306)->GetCheck());
    EXPECT_FALSE(w->Check(166)->GetCheck());
    EXPECT_TRUE(w->Check(167)->GetCheck());
    EXPECT_TRUE(w->Check(176)->GetCheck());
    // The sliders keep positions in whole pixels.
    EXPECT_NEAR(w->Slider("MainAvg")->GetValue(), 300, 3);
    EXPECT_NEAR(w->Slider("NoiseBlanker")->GetValue(), -120, 1);
    EXPECT_NEAR(w->Slider("Volume")->GetValue(), -100, 3);
    EXPECT_NEAR(w->Slider("Vel")->GetValue(), 40, 2);
    EXPECT_EQ(s.NREnable, 0);  // noise reduction always starts off
    for (int id : {310, 212, 370, 371, 232}) EXPECT_TRUE(w->Check(id)->IsEnabledButton()) << id;
    // The rate's configuration before the mode group's bandwidth and the demodulator.
    const auto calls = Only(local->log.Calls(), {"SetSampleRate", "SetBandwidthIndex", "SetDemodulator"});
    // At least three calls are needed for front() to be the rate; the bandwidth and demodulator
    // may be sent more than once, so only their last calls are checked.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front(), "SetSampleRate(3)");
    EXPECT_EQ(LastDspCall("SetBandwidthIndex"), "SetBandwidthIndex(4)");
    EXPECT_EQ(LastDspCall("SetDemodulator"), "SetDemodulator(5)");
}

TEST_F(StartTest, ApplySettingsStopsAtAConfigurationThatCannotLoad) {
    s.NREnable = 1;
    // A result of 2 from the fake's SetSampleRate makes the rate's configuration fail, so
    // ApplySettings answers 0 and shows one box.
    local->sampleRateResult = 2;
    EXPECT_EQ(w->ApplySettings(), 0);
    ASSERT_EQ(gui.boxes.size(), 1u);
    EXPECT_EQ(gui.boxes[0].caption, CMainWnd::kBitstreamErrorCaption);
    // NREnable still 1 shows ApplySettings returned before the step that turns noise reduction
    // off.
    EXPECT_EQ(s.NREnable, 1);  // the later steps did not run
}

TEST_F(StartTest, ApplySettingsWithoutReceiverDisablesTheFrontEnd) {
    w->SetReceiverPresent(false);
    ASSERT_EQ(w->ApplySettings(), 1);
    for (int id : {176, 166, 167}) EXPECT_FALSE(w->Check(id)->IsEnabledButton()) << id;
    // Passes when the input log is empty or holds no ReadEeprom call.
    EXPECT_TRUE(input.log.Calls().empty() || Only(input.log.Calls(), {"ReadEeprom"}).empty());
}

TEST_F(StartTest, ApplySettingsMarksAReceiverWhoseIdentityWasNeverWritten) {
    // Only bytes 4 and 5 both 0xFF mark the unit as unprogrammed; either byte holding another
    // value gives a real hardware version.
    for (const auto& [b4, b5, unprogrammed] : {std::tuple{0xFF, 0xFF, true}, {0xFF, 0x01, false}, {0x00, 0xFF, false}}) {
        input.eeprom[4] = static_cast<std::uint8_t>(b4);
        input.eeprom[5] = static_cast<std::uint8_t>(b5);
        ASSERT_EQ(w->ApplySettings(), 1);
        // A fresh about box each round, so a version left by the previous round cannot carry over.
        ui::controls::CAboutDlg about;
        w->FillAboutBox(about);
        EXPECT_EQ(about.hardwareVersion == "Pre-production unit", unprogrammed) << b4 << " " << b5;
    }
}

// ---- Start ----

TEST_F(StartTest, StartAppliesTheReceiverStateAndRunsTheTimers) {
    // The threshold is sent scaled by a million: 250000 becomes SetAgcThreshold(0.25).
    s.AGCThreshold = 250000;
    s.AGCRiseTime_ms = 20;
    s.AudioLatency = 6;
    s.FreqOffset = 1500;
    s.DemIdx = 0;
    s.FMDeEmphEnable = 0;
    ClearAll();
    w->Start();
    // Only keeps the log's order, so this also checks that both refreshes come after the AGC and
    // offset calls.
    EXPECT_EQ(Only(local->log.Calls(), {"SetAgcThreshold", "SetAgcRiseTime", "SetFrequencyOffset", "RefreshMainDisplay",
                                         "RefreshSecDisplay"}),
              (std::vector<std::string>{"SetAgcThreshold(0.25)", "SetAgcRiseTime(20)", "SetFrequencyOffset(1500)",
                                        "RefreshMainDisplay()", "RefreshSecDisplay()"}));
    EXPECT_EQ(latencyAudio.latency, 6);
    // Each timer id with its expected period; nullopt means Start leaves that timer not running.
    const struct {
        int id;
        std::optional<int> periodMs;
    } timers[] = {{1, 100}, {2, 250}, {3, std::nullopt}, {4, 1000}, {6, 5000}, {7, std::nullopt}, {8, 1000}};
    for (const auto& t : timers) EXPECT_EQ(w->TimerPeriodMs(t.id), t.periodMs) << t.id;
}

TEST_F(StartTest, StartSetsTheDeemphasisOnlyWhenEnabled) {
    for (int enabled : {0, 1}) {
        s.FMDeEmphEnable = static_cast<std::uint8_t>(enabled);
        s.FMDeEmphTau = 75;
        ClearAll();
        w->Start();
        // With the enable off no deemphasis call is made at all, so LastDspCall answers an empty
        // string.
        EXPECT_EQ(LastDspCall("SetFmDeemphasis"), enabled ? "SetFmDeemphasis(75)" : "") << enabled;
    }
}

// ---- Timer 2 ----

struct SpaceCase {
    std::optional<std::uint64_t> freeBytes;
    bool keepsRecording;
    const char* strip;
    const char* freeMB;  // in the box that says why the recording stopped
};

// The recording stops, and a box says why, as for the recorder's own failures.
TEST_F(StartTest, RecordingStopsBelowOneGigabyteFree) {
    // Exactly 1000 << 20 bytes keeps recording and one byte less stops it; the strip shows both as
    // 1.00 GBytes, while the box's MB figure is truncated to 999.
    const SpaceCase cases[] = {
        {std::uint64_t{1000} << 20, true, "take_003.wav - 1.00 GBytes free ", nullptr},
        {(std::uint64_t{1000} << 20) - 1, false, "take_003.wav - 1.00 GBytes free ", "999"},
        {std::uint64_t{500} << 20, false, "take_003.wav - 0.50 GBytes free ", "500"},
        {std::uint64_t{0}, false, "take_003.wav - 0.00 GBytes free ", "0"},
        {std::nullopt, true, "take_003.wav", nullptr},  // a failed query keeps recording
    };
    local->recordFolder = "/rec";
    local->recordFileName = "/rec/take_003.wav";
    for (const SpaceCase& c : cases) {
        // Each case starts its own recording, ended again at the bottom of the loop, so one case's
        // stop does not carry into the next.
        ToRecording();
        ASSERT_TRUE(w->IsRecording());
        freeBytes = c.freeBytes;
        ClearAll();
        w->OnTimer(CMainWnd::kStatusTimer);
        EXPECT_EQ(Strip("File"), c.strip);
        EXPECT_EQ(w->IsRecording(), c.keepsRecording) << c.strip;
        EXPECT_EQ(w->Transport(CMainWnd::kStop)->IsDown(), !c.keepsRecording) << c.strip;
        EXPECT_EQ(LastDspCall("StopRecording").empty(), c.keepsRecording) << c.strip;
        // The free space is asked for the record folder, not the file's path.
        EXPECT_EQ(queriedFolders.back(), fs::path("/rec"));
        if (c.keepsRecording) {
            EXPECT_TRUE(gui.boxes.empty()) << gui.boxes[0].text;
        } else {
            ASSERT_EQ(gui.boxes.size(), 1u) << c.strip;
            EXPECT_EQ(gui.boxes[0].caption, "Recording");
            EXPECT_EQ(gui.boxes[0].text,
                      "The recording has stopped: only " + std::string(c.freeMB) +
                          " MB are free on the volume that holds \"/rec\", and a "
                          "recording stops when less than 1 GB is free.");
        }
        w->StopRecordAndPlay();
    }
}

TEST_F(StartTest, PlaybackTimeFollowsThePositionAtTheFilesRate) {
    // The time is position / (bytes a pair × rate), truncated: at 2000 kS/s and 4 bytes a pair a
    // second is 8000000 bytes, so 3 × 8000000 − 1 bytes shows 00:00:02; at 250 kS/s, 6 × 250000 ×
    // 61 bytes is 61 s, 00:01:01.
    const struct {
        int rateIndex;
        std::int64_t position;
        const char* time;
    } cases[] = {
        {4, 8000000, "00:00:01"},       // 2000 kS/s: 4 bytes a pair
        {4, 3 * 8000000 - 1, "00:00:02"},
        {0, 750000, "00:00:01"},        // 125 kS/s: 6 bytes a pair
        {1, 6 * 250000 * 61, "00:01:01"},
    };
    for (const auto& c : cases) {
        ToFileOpen();
        s.DdcSamplingRateIdx = c.rateIndex;
        s.PlaybackStartTime = 86400 * 3;  // Sun 04-Jan-1970 00:00:00
        input.playbackFileName = "/rec/take_000.wav";
        input.playbackPosition = c.position;
        w->OnTimer(CMainWnd::kStatusTimer);
        EXPECT_EQ(Strip("Time"), c.time) << c.rateIndex << " " << c.position;
        EXPECT_EQ(Strip("Date"), "Sun 04-Jan-1970");
        EXPECT_EQ(Strip("File"), "take_000.wav");
    }
}

TEST_F(StartTest, ASplitFileChangeSetsTheRecordBarUpAgain) {
    ToFileOpen();
    s.DdcSamplingRateIdx = 0;
    s.PlaybackStartTime = 3600;
    // At 125 kS/s and 6 bytes a pair a second is 750000 bytes, so this length is 60 s; with a
    // start of 3600 s the bar runs from 01:00:00 to 01:01:00.
    input.playbackLength = 750000 * 60;  // one minute at 125 kS/s
    input.playbackPosition = 0;
    input.playbackFileChanged = 1;
    w->OnTimer(CMainWnd::kStatusTimer);
    // The timer clears the flag, so the bar is set up once per file change.
    EXPECT_EQ(input.playbackFileChanged, 0);
    EXPECT_EQ(w->RecordBar().StartText(), "01:00:00");
    EXPECT_EQ(w->RecordBar().EndText(), "01:01:00");
    input.playbackPosition = 750000 * 30;
    w->OnTimer(CMainWnd::kStatusTimer);
    // Half-way through the file the bar's mark has moved past its left margin.
    EXPECT_GT(w->RecordBar().PositionX(), ui::controls::CBitmapRecBar::kMargin);
}

TEST_F(StartTest, IdleStripsShowTheCurrentUtcTime) {
    // With nothing playing, the date and time strips follow the injected clock and the file strip
    // is empty.
    w->OnTimer(CMainWnd::kStatusTimer);
    EXPECT_EQ(Strip("Date"), "Tue 14-Nov-2023");
    EXPECT_EQ(Strip("Time"), "22:13:20");
    EXPECT_EQ(Strip("File"), "");
}

TEST_F(StartTest, AfcMovesTheOffsetByWholeHertzOnly) {
    s.AFCEnable = 1;
    s.FreqOffset = 100;
    // The offset moves against the AFC's sign, only by whole hertz: the remainder runs 0.4, 0.8,
    // 1.2 (offset 99, leaves 0.2), 0.6, 1.0 (offset 98, leaves 0); then −1.5 moves the offset up
    // to 99 and leaves −0.5.
    local->afcFrequency = 0.0004;  // kHz: 0.4 Hz a tick
    const int offsets[] = {100, 100, 99, 99, 98};
    for (int expected : offsets) {
        w->OnTimer(CMainWnd::kStatusTimer);
        EXPECT_EQ(s.FreqOffset, expected);
    }
    EXPECT_NEAR(w->AfcRemainder(), 0.0, 1e-9);
    local->afcFrequency = -0.0015;  // -1.5 Hz
    w->OnTimer(CMainWnd::kStatusTimer);
    EXPECT_EQ(s.FreqOffset, 99);
    EXPECT_NEAR(w->AfcRemainder(), -0.5, 1e-9);
    EXPECT_EQ(LastDspCall("SetFrequencyOffset"), "SetFrequencyOffset(99)");
}

// ---- Timers 4 and 6 ----

TEST_F(StartTest, NetworkTimersActOnlyInTheNetworkSource) {
    // 128000 bytes in a one-second rate tick are 1024000 bits, shown as 1000 kbps.
    networkBytes = 128000;
    const std::string before = Strip("VCom");
    w->OnTimer(CMainWnd::kRateTimer);
    w->OnTimer(CMainWnd::kKeepAliveTimer);
    EXPECT_EQ(Strip("VCom"), before);
    // The byte count untouched shows the rate timer did not take it outside the network source.
    EXPECT_EQ(networkBytes, 128000);
    EXPECT_TRUE(remote->log.Calls().empty() || Only(remote->log.Calls(), {"KeepAlive"}).empty());

    ToNetwork();
    w->OnTimer(CMainWnd::kRateTimer);
    EXPECT_EQ(Strip("VCom"), "1000 kbps");
    w->OnTimer(CMainWnd::kKeepAliveTimer);
    EXPECT_EQ(Only(remote->log.Calls(), {"KeepAlive"}).size(), 1u);
}

TEST_F(StartTest, SMeterTimerUpdatesTheActiveController) {
    w->OnTimer(CMainWnd::kSMeterTimer);
    EXPECT_EQ(LastDspCall("UpdateSMeter"), "UpdateSMeter()");
}

// ---- Exit ----

struct ExitTest : StartTest {
    // The exit services in the order the exit called them.
    std::vector<std::string> events;

    void SetUp() override {
        StartTest::SetUp();
        CMainWnd::ExitServices e;
        e.closeReceiver = [this] { events.push_back("closeReceiver"); };
        e.freeLibrary = [this] { events.push_back("freeLibrary"); };
        e.stopNetwork = [this] { events.push_back("stopNetwork"); };
        e.quit = [this] { events.push_back("quit"); };
        w->SetExitServices(std::move(e));
    }
    // The settings file in the fixture's own settings folder.
    fs::path SettingsFile() const { return configHome.Path() / "Quillmarsh s.r.l." / "Tolvane V5.ini"; }
    // The first bank, which the panel shows.
    fs::path BankFile() const { return EmptyDataFolder().dataFolder / "membank1.dat"; }
    // A memory in the bank's first line, as a double-click on the panel leaves it: in memory
    // only, for the exit to write.
    void StoreMemory() {
        MemoryRecord r;
        r.used = 1;
        r.frequency = 9500000;
        r.SetDescription("stored");
        // Stored in the panel's bank in memory only, so the bank file holds it only if the exit
        // writes it.
        w->ListPanel().Bank()->SetRecord(0, r);
    }
};

TEST_F(ExitTest, ExitSavesStopsClosesAndDestroysInOrder) {
    w->Start();
    ToRecording();
    w->SelectFreqList(4);  // the memory bank
    // Without the old bank file, finding "stored" in it later shows the exit wrote it.
    fs::remove(BankFile());
    StoreMemory();
    w->OnExit();
    // The receiver is closed before its library is freed, and the network is stopped before the
    // quit.
    EXPECT_EQ(events, (std::vector<std::string>{"closeReceiver", "freeLibrary", "stopNetwork", "quit"}));
    EXPECT_EQ(LastDspCall("StopRecording"), "StopRecording()");
    EXPECT_EQ(Only(input.log.Calls(), {"Stop"}).size(), 1u);
    EXPECT_EQ(Only(remoteInput.log.Calls(), {"Stop"}).size(), 1u);
    EXPECT_TRUE(fs::exists(SettingsFile()));
    EXPECT_NE(ReadAll(BankFile()).find("stored"), std::string::npos);
    EXPECT_FALSE(w->IsCreated());
    // After the exit the status timer no longer runs.
    EXPECT_FALSE(w->TimerPeriodMs(CMainWnd::kStatusTimer).has_value());
    // A second close changes nothing.
    w->OnExit();
    // The second OnExit calls no service again, so the event count stays at four.
    EXPECT_EQ(events.size(), 4u);
}

// A rate whose converter configuration could not be loaded would stop the next start: the
// exit saves the last rate that loaded in its place, and the rest as always, the tune and the
// memory made after the failure included.
TEST_F(ExitTest, ExitAfterAFailedRateChangeSavesEverythingWithTheLastRateThatLoaded) {
    fs::create_directories(SettingsFile().parent_path());
    // A settings file already on disk with another frequency, so the test shows the exit rewrites
    // it rather than leaving it.
    std::ofstream(SettingsFile()) << "[v5.0b - V5 alpha version]\nCenterFreq=7100000\n";
    w->SelectFreqList(4);
    ASSERT_EQ(s.DdcSamplingRateIdx, 2);
    local->sampleRateResult = 1;  // the 250 kS/s file missing
    w->SetSampleRate(1);
    ASSERT_EQ(gui.boxes.size(), 1u);
    ASSERT_EQ(gui.boxes[0].caption, CMainWnd::kBitstreamErrorCaption);
    s.CenterFreq = 9000000;
    StoreMemory();
    w->OnExit();
    const std::string settings = ReadAll(SettingsFile());
    // The failed rate 1 is not saved; the file holds rate 2, the last that loaded.
    EXPECT_NE(settings.find("\nDdcSamplingRateIdx=2\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("\nCenterFreq=9000000\n"), std::string::npos) << settings;
    EXPECT_NE(ReadAll(BankFile()).find("stored"), std::string::npos);
    // The exit adds no box of its own to the one the failed rate showed.
    EXPECT_EQ(gui.boxes.size(), 1u);
    EXPECT_EQ(events, (std::vector<std::string>{"closeReceiver", "freeLibrary", "stopNetwork", "quit"}));
}

}  // namespace
}  // namespace ui::mainwnd::testing
