// The input source, the rate buttons and the transport against controller fakes: which
// controls each state leaves usable, and what each press changes.
#include "ui/main/tests/source_fixture.h"

#include "ui/main/tests/person_clicks.h"

#include <optional>
#include <string>

namespace ui::mainwnd::testing {
namespace {

// Each state's expected Snapshot() string is compared whole, so any control that changes its
// enabled or pressed state breaks the match; With adds the rate part.
constexpr const char* kLive =
    "src:T tw:++ file:File..- fe:+ att:+ rate:+ ctr:+ stop:+D play:-U rec:+U cf:+ arr:+ off:+ drm:+";
constexpr const char* kWavIdle =
    "src:W tw:++ file:File..+ fe:- att:- rate:- ctr:- stop:+D play:-U rec:-U cf:- arr:- off:+ drm:+";
constexpr const char* kNetwork =
    "src:N tw:++ file:Addr+ fe:+ att:+ rate:+ ctr:+ stop:+D play:-U rec:-U cf:+ arr:+ off:+ drm:-";
constexpr const char* kRecording =
    "src:T tw:-- file:File..- fe:- att:- rate:- ctr:- stop:+U play:-U rec:+D cf:- arr:- off:- drm:+";
constexpr const char* kFileOpen =
    "src:W tw:++ file:File..+ fe:- att:- rate:- ctr:- stop:+D play:+U rec:-U cf:- arr:- off:- drm:+";
constexpr const char* kPlaying =
    "src:W tw:++ file:File..+ fe:- att:- rate:- ctr:- stop:+U play:+D rec:-U cf:- arr:- off:- drm:+";

using Step = void (*)(SourceTest&);

// One row of the transport table: a state to reach from live, one press in it, and what the
// controls, flags and active controller must be afterwards.
struct TransportCase {
    const char* name;
    Step state;
    Step action;
    std::string controls;
    // One character per flag, in this order; the first is the source index, so "20000" is the
    // server with the other four flags clear, and "11011" is WAV in file mode with a file open and
    // playing.
    const char* flags;  // InputSource FileMode Recording PlaybackOpen Playing
    bool remoteActive;
};

// The fixture already starts live (the test asserts this first), so no steps are needed.
void Live(SourceTest&) {}
void Recording(SourceTest& t) { t.ToRecording(); }
void WavIdle(SourceTest& t) { t.ToWavIdle(); }
void FileOpen(SourceTest& t) { t.ToFileOpen(); }
// Playing is reached from the WAV idle state, so ToPlaying runs only after ToWavIdle.
void Playing(SourceTest& t) {
    t.ToWavIdle();
    t.ToPlaying();
}
void Network(SourceTest& t) { t.ToNetwork(); }
// Per the SwitchCase comment, 210, 211 and 212 are the receiver, WAV and server buttons.
void ReceiverButton(SourceTest& t) { t.Press(210); }
void WavButton(SourceTest& t) { t.Press(211); }
void NetButton(SourceTest& t) { t.Press(212); }
void Rate1000(SourceTest& t) { t.Press(203); }
void Stop(SourceTest& t) { t.Press(CMainWnd::kStop); }
void Play(SourceTest& t) { t.Press(CMainWnd::kPlay); }
// The path is the answer given to the file prompt that the press opens.
void RecordTake(SourceTest& t) { t.PressAnswering(CMainWnd::kRecord, "/tmp/take.wav"); }
void FileChosen(SourceTest& t) { t.PressAnswering(213, "/tmp/take_000.wav"); }
// nullopt answers the prompt as cancelled; the cases expect the state from before the press to
// remain.
void FileCancelled(SourceTest& t) { t.PressAnswering(213, std::nullopt); }

// Appends the rate part; for example, With(kLive, 2) is kLive followed by " r:2".
std::string With(const char* controls, int rate) { return std::string(controls) + " r:" + std::to_string(rate); }

// The expected rate is 1 in every case that ends with a file open and 2 elsewhere, except after
// the rate press, which expects 3.
const TransportCase kCases[] = {
    {"LiveWav", Live, WavButton, With(kWavIdle, 2), "11000", false},
    {"LiveNet", Live, NetButton, With(kNetwork, 2), "20000", true},
    {"LiveRecord", Live, RecordTake, With(kRecording, 2), "01100", false},
    {"LiveRate1000", Live, Rate1000, With(kLive, 3), "00000", false},
    {"LivePlay", Live, Play, With(kLive, 2), "00000", false},
    {"LiveStop", Live, Stop, With(kLive, 2), "00000", false},
    {"RecordingStop", Recording, Stop, With(kLive, 2), "00000", false},
    {"RecordingRecord", Recording, RecordTake, With(kRecording, 2), "01100", false},
    {"WavIdleFile", WavIdle, FileChosen, With(kPlaying, 1), "11011", false},
    {"WavIdleFileCancelled", WavIdle, FileCancelled, With(kWavIdle, 2), "11000", false},
    {"WavIdleWav", WavIdle, WavButton, With(kWavIdle, 2), "11000", false},
    {"WavIdleReceiver", WavIdle, ReceiverButton, With(kLive, 2), "00000", false},
    {"WavIdleNet", WavIdle, NetButton, With(kNetwork, 2), "20000", true},
    {"FileOpenPlay", FileOpen, Play, With(kPlaying, 1), "11011", false},
    {"FileOpenFileCancelled", FileOpen, FileCancelled, With(kFileOpen, 1), "11010", false},
    {"PlayingStop", Playing, Stop, With(kFileOpen, 1), "11010", false},
    {"PlayingPlay", Playing, Play, With(kPlaying, 1), "11011", false},
    {"PlayingReceiver", Playing, ReceiverButton, With(kLive, 2), "00000", false},
    {"PlayingNet", Playing, NetButton, With(kNetwork, 2), "20000", true},
    {"NetworkWav", Network, WavButton, With(kWavIdle, 2), "11000", false},
    {"NetworkReceiver", Network, ReceiverButton, With(kLive, 2), "00000", false},
};

// The fixture's controller fakes and window are combined with one TransportCase per instantiation.
struct TransportTable : SourceTest, ::testing::WithParamInterface<TransportCase> {};

TEST_P(TransportTable, LeavesTheControlsTheNewStateNeeds) {
    const TransportCase& c = GetParam();
    // Every case must start from the same live state, or the state step and the expected strings
    // would not line up.
    ASSERT_EQ(Snapshot(), With(kLive, 2));
    c.state(*this);
    c.action(*this);
    EXPECT_EQ(Snapshot(), c.controls);
    EXPECT_EQ(Flags(), c.flags);
    // The cast gives both branches one pointer type; which fake is active decides where commands
    // go.
    EXPECT_EQ(w->ActiveDsp(), c.remoteActive ? static_cast<CTolvaneDsp*>(remote.get()) : local.get());
    // None of these transitions may raise a message box.
    EXPECT_TRUE(gui.boxes.empty());
}

// Each case's name becomes its test name, so names must stay unique and must be valid gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(StateAndPress, TransportTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- What each source shows of its front end ----

struct SwitchCase {
    const char* name;
    Step state;
    // The button clicked once the state is reached.
    int button;  // 210 receiver, 211 WAV, 212 server
    bool filesOwn;  // the played file's values are the source's (the WAV source kept)
};

// The user's front end is 500 kS/s, attenuator 1, preamplifier on, dither off, preselector
// on; the file played differs in each: 125 kS/s, attenuator 0 (Off), preamplifier off, dither
// on, preselector off.
const SwitchCase kSwitchCases[] = {
    {"LiveToWav", Live, 211, false},          {"LiveToNet", Live, 212, false},
    {"WavIdleToReceiver", WavIdle, 210, false}, {"WavIdleToNet", WavIdle, 212, false},
    {"FileOpenToNet", FileOpen, 212, false},  {"PlayingToNet", Playing, 212, false},
    {"PlayingToReceiver", Playing, 210, false}, {"PlayingToWav", Playing, 211, true},
    {"NetToReceiver", Network, 210, false},   {"NetToWav", Network, 211, false},
};

// Shown and Held use one format, so a single string comparison catches a mismatch between the
// controls and the settings.
struct SourceSwitch : SourceTest, ::testing::WithParamInterface<SwitchCase> {
    // Rate index, attenuator, preamplifier, dither and preselector as the buttons show them,
    // then the rate in kS/s that the settings (and so the span label and the input) hold.
    std::string Shown() {
        // "-" stands when none of the four attenuator buttons is checked; if several are checked,
        // the highest index wins.
        std::string att = "-";
        for (int k = 0; k < 4; ++k)
            if (w->Check(150 + k)->GetCheck()) att = std::to_string(k);
        return "rate:" + CheckedRate() + " att:" + att + " pre:" + std::to_string(w->Check(166)->GetCheck()) +
               " dith:" + std::to_string(w->Check(167)->GetCheck()) +
               " sel:" + std::to_string(w->Check(176)->GetCheck()) +
               " kS/s:" + std::to_string(static_cast<int>(s.CurrentRateKsps));
    }
    // What the settings hold, in the same form: what the source works with.
    std::string Held() {
        // The rate doubles with each index step: index 2 gives 125 << 2 = 500 and index 0 gives
        // 125.
        return "rate:" + std::to_string(s.DdcSamplingRateIdx) + " att:" + std::to_string(s.AttenuatorIdx) +
               " pre:" + std::to_string(s.AdcPreamp) + " dith:" + std::to_string(s.AdcDither) +
               " sel:" + std::to_string(s.Preselector) + " kS/s:" + std::to_string(125 << s.DdcSamplingRateIdx);
    }
};

TEST_P(SourceSwitch, ShowsTheNewSourcesRateAndFrontEnd) {
    const SwitchCase& c = GetParam();
    // The file's front-end values are set so that they differ from the user's in every field,
    // which makes any leak visible.
    local->file = {6050000, 0, 0, 0, 1, 0};
    const std::string users = "rate:2 att:1 pre:1 dith:0 sel:1 kS/s:500";
    const std::string files = "rate:0 att:0 pre:0 dith:1 sel:0 kS/s:125";
    ASSERT_EQ(Shown(), users);
    c.state(*this);
    // The click goes through the same path as a user's, not through SelectSource.
    ClickAsAPerson(w->Check(c.button)->Widget());
    // The source index follows the button, for example 212 - 210 = 2 for the server.
    ASSERT_EQ(s.InputSource, c.button - 210);
    // Only the PlayingToWav case keeps the played file's values; every other switch must show the
    // user's.
    EXPECT_EQ(Shown(), c.filesOwn ? files : users);
    EXPECT_EQ(Held(), Shown());
}

INSTANTIATE_TEST_SUITE_P(StateAndSource, SourceSwitch, ::testing::ValuesIn(kSwitchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Selecting WAV again while already in WAV must return 1 and must leave the fakes and the controls
// untouched.
TEST_F(SourceTest, WavChosenAgainChangesNothing) {
    ToWavIdle();
    // The logs are emptied first, so that only calls made by SelectSource are counted.
    ClearAll();
    const std::string before = Snapshot();
    EXPECT_EQ(w->SelectSource(CMainWnd::kSourceWav, true), 1);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(local->log.Calls().empty());
    EXPECT_TRUE(input.log.Calls().empty());
    EXPECT_TRUE(audio.log.Calls().empty());
}

// With no receiver and no source set, a request for the receiver falls back to WAV without
// starting the input.
TEST_F(SourceTest, ReceiverAskedForWithoutOneLandsOnWavAndKeepsTheFrontEndAside) {
    w->SetReceiverPresent(false);
    s.InputSource = -1;
    EXPECT_EQ(w->SelectSource(CMainWnd::kSourceReceiver, true), 1);
    EXPECT_EQ(Flags(), "11000");
    EXPECT_TRUE(w->Check(211)->GetCheck());
    EXPECT_FALSE(w->Check(210)->GetCheck());
    EXPECT_TRUE(w->Icon(213)->IsEnabledButton());
    EXPECT_EQ(LastDspCall("StartInput"), "");
    // Going on to a server restores the user's front end, not an empty one.
    w->SelectSource(CMainWnd::kSourceNetwork, true);
    EXPECT_EQ(s.AdcPreamp, 1);
    EXPECT_EQ(s.AttenuatorIdx, 1);
    EXPECT_EQ(s.Preselector, 1);
    EXPECT_EQ(s.DdcSamplingRateIdx, 2);
}

TEST_F(SourceTest, ServerSourceTurnsDrmIntoAmAndDisablesDrmAndUser) {
    // Each of the two modes is selected on the receiver first, then the server button must reset
    // DemIdx to 0, check 340 and disable 347 and 348.
    for (int mode : {7, 8}) {
        SCOPED_TRACE(mode);
        Press(210);
        w->SetDemodMode(mode);
        s.DemIdx = mode;
        Press(212);
        EXPECT_EQ(s.DemIdx, 0);
        EXPECT_TRUE(w->Check(340)->GetCheck());
        EXPECT_FALSE(w->Check(347)->IsEnabledButton());
        EXPECT_FALSE(w->Check(348)->IsEnabledButton());
        EXPECT_EQ(w->ActiveDsp(), remote.get());
        // The local input is stopped when the remote one takes over.
        EXPECT_GT(input.log.Count("Stop"), 0);
    }
}

// Each switch must stop the input it leaves and bind the controller of the source it enters.
TEST_F(SourceTest, SourceChangesRebindTheControllerAndStopTheOtherInput) {
    ToNetwork();
    Press(211);
    EXPECT_EQ(w->ActiveDsp(), local.get());
    EXPECT_GT(remoteInput.log.Count("Stop"), 0);
    // Back to the receiver: input started from the button, the VCom strip rewritten.
    w->SetVComOpen(true);
    // The logs are cleared so that exactly one Start comes from the receiver press.
    ClearAll();
    Press(210);
    EXPECT_EQ(input.log.Count("Start"), 1);
    EXPECT_EQ(w->Label("VCom")->Text(), "VCom On");
    EXPECT_TRUE(audio.adaptive);
}

}  // namespace
}  // namespace ui::mainwnd::testing
