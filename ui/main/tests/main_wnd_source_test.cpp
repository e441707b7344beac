// The input source, the rate buttons and the transport against controller fakes: which
// controls each state leaves usable, and what each press changes.
#include "ui/main/tests/source_fixture.h"

#include <optional>
#include <string>

namespace ui::mainwnd::testing {
namespace {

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

struct TransportCase {
    const char* name;
    Step state;
    Step action;
    std::string controls;
    const char* flags;  // InputSource FileMode Recording PlaybackOpen Playing
    bool remoteActive;
};

void Live(SourceTest&) {}
void Recording(SourceTest& t) { t.ToRecording(); }
void WavIdle(SourceTest& t) { t.ToWavIdle(); }
void FileOpen(SourceTest& t) { t.ToFileOpen(); }
void Playing(SourceTest& t) {
    t.ToWavIdle();
    t.ToPlaying();
}
void Network(SourceTest& t) { t.ToNetwork(); }
void ReceiverButton(SourceTest& t) { t.Press(210); }
void WavButton(SourceTest& t) { t.Press(211); }
void NetButton(SourceTest& t) { t.Press(212); }
void Rate1000(SourceTest& t) { t.Press(203); }
void Stop(SourceTest& t) { t.Press(CMainWnd::kStop); }
void Play(SourceTest& t) { t.Press(CMainWnd::kPlay); }
void RecordTake(SourceTest& t) { t.PressAnswering(CMainWnd::kRecord, "/tmp/take.wav"); }
void FileChosen(SourceTest& t) { t.PressAnswering(213, "/tmp/take_000.wav"); }
void FileCancelled(SourceTest& t) { t.PressAnswering(213, std::nullopt); }

std::string With(const char* controls, int rate) { return std::string(controls) + " r:" + std::to_string(rate); }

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
    {"NetworkWav", Network, WavButton, With(kWavIdle, 2), "11000", false},
    {"NetworkReceiver", Network, ReceiverButton, With(kLive, 2), "00000", false},
};

struct TransportTable : SourceTest, ::testing::WithParamInterface<TransportCase> {};

TEST_P(TransportTable, LeavesTheControlsTheNewStateNeeds) {
    const TransportCase& c = GetParam();
    ASSERT_EQ(Snapshot(), With(kLive, 2));
    c.state(*this);
    c.action(*this);
    EXPECT_EQ(Snapshot(), c.controls);
    EXPECT_EQ(Flags(), c.flags);
    EXPECT_EQ(w->ActiveDsp(), c.remoteActive ? static_cast<CTolvaneDsp*>(remote.get()) : local.get());
    EXPECT_TRUE(gui.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(StateAndPress, TransportTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ui::mainwnd::testing
