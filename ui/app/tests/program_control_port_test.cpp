// The receiver program's serial control port as a CAT program uses it: AGC codes and CW/RTTY
// reversal that mean on the line what they do on screen, a refused recording answered at
// once, recording names with control bytes refused, and a port that stays with the copy
// that published it first.
#include "engine/control/local/tolvane_dsp_local.h"
#include "ui/app/tests/app_fixture.h"

namespace ui::app::testing {
namespace {

namespace bench = platform::gui::bench;
using Bytes = CivLine::Bytes;
using platform::gui::kBnClicked;

const Bytes kOkAnswer{0xFB};
const Bytes kNgAnswer{0xFA};

fs::path PortLink(const ScopedProgramHome& home) { return home.RuntimeFolder() / "tolvane-vcom10"; }

TEST_F(AppTest, ControlPortAgcCodesLightTheirButtonsAndReadBack) {
    CTolvaneApp app(Services());
    ASSERT_EQ(app.InitInstance(), 1);
    CMainWnd& w = *app.MainWnd();
    CivLine civ(PortLink(home));
    ASSERT_TRUE(civ.IsOpen());
    // On the line 0 Off, 1 Fast, 2 Med, 3 Slow; on screen Fast (240), Med, Slow, Off (243).
    const struct {
        std::uint8_t code;
        int button;
    } agc[] = {{0, 243}, {1, 240}, {2, 241}, {3, 242}};
    for (const auto& a : agc) {
        EXPECT_EQ(civ.Ask({0x16, 0x12, a.code}), kOkAnswer) << int{a.code};
        for (int id = 240; id <= 243; ++id)
            EXPECT_EQ(w.Check(id)->GetCheck(), id == a.button) << int{a.code} << " " << id;
        EXPECT_EQ(civ.Ask({0x16, 0x12}), (Bytes{0x16, 0x12, a.code}));
    }
    w.SendCommand(240, kBnClicked);  // Fast, on screen
    EXPECT_EQ(civ.Ask({0x16, 0x12}), (Bytes{0x16, 0x12, 0x01}));
}

TEST_F(AppTest, ControlPortReversalTurnsTheCwAndRttyShiftAround) {
    CTolvaneApp app(Services());
    ASSERT_EQ(app.InitInstance(), 1);
    CMainWnd& w = *app.MainWnd();
    auto* dsp = dynamic_cast<CTolvaneDspLocal*>(w.LocalDsp());
    ASSERT_NE(dsp, nullptr);
    const CStatus& s = w.Settings();
    const auto outputShiftHz = [&] { return dsp->GetBlocks()->outputShifter->GetShift(); };
    CivLine civ(PortLink(home));
    ASSERT_TRUE(civ.IsOpen());
    // From AM each time: the reversed code first (it selects the mode and reverses it), then
    // the normal one (the same mode, only the reversal changes), then the normal one again.
    // The audio is the pitch away from the carrier, below it when reversed.
    const struct {
        std::uint8_t reversed, normal;
        int button;
        const char *reversedCaption, *normalCaption;
        int pitchHz;
    } modes[] = {{3, 7, 342, "/CW", "CW", s.CWPitch}, {4, 8, 343, "/RTTY", "RTTY", s.RTTYPitch}};
    for (const auto& m : modes) {
        w.SendCommand(340, kBnClicked);
        ASSERT_EQ(s.DemIdx, 0);
        EXPECT_EQ(civ.Ask({0x06, m.reversed}), kOkAnswer);
        EXPECT_EQ(outputShiftHz(), -m.pitchHz) << m.reversedCaption;
        EXPECT_EQ(w.Check(m.button)->Caption(), m.reversedCaption);
        EXPECT_EQ(civ.Ask({0x04}), (Bytes{0x04, m.reversed, 0x00}));
        EXPECT_EQ(civ.Ask({0x06, m.normal}), kOkAnswer);
        EXPECT_EQ(outputShiftHz(), m.pitchHz) << m.normalCaption;
        EXPECT_EQ(w.Check(m.button)->Caption(), m.normalCaption);
        EXPECT_EQ(civ.Ask({0x04}), (Bytes{0x04, m.normal, 0x00}));
        // The mode it already has is answered too, and changes nothing.
        EXPECT_EQ(civ.Ask({0x06, m.normal}), kOkAnswer);
        EXPECT_EQ(outputShiftHz(), m.pitchHz) << m.normalCaption;
        EXPECT_EQ(w.Check(m.button)->Caption(), m.normalCaption);
    }
}

TEST_F(ProgramTest, ARecordingThatCannotStartIsRefusedAtOnceWithoutAMessage) {
    CMainWnd* started = StartProgram();
    ASSERT_NE(started, nullptr);
    CMainWnd& w = *started;
    ASSERT_EQ(w.Settings().InputSource, CMainWnd::kSourceReceiver);
    // The series' first file is there already: the recorder never replaces a file.
    const fs::path first = fs::path(w.RecordingsFolder()) / "busy_000.wav";
    std::ofstream(first) << "someone else's";
    CivLine civ(PortLink(home));
    ASSERT_TRUE(civ.IsOpen());
    Bytes request{0x70, 0x02};
    for (char c : std::string("busy.wav")) request.push_back(static_cast<std::uint8_t>(c));
    request.push_back(0x00);
    EXPECT_EQ(civ.Ask(request), kNgAnswer);
    EXPECT_TRUE(gui.boxes.empty());
    EXPECT_FALSE(w.IsRecording());
    EXPECT_EQ(ReadAll(first), "someone else's");
    // The port goes on answering.
    EXPECT_EQ(civ.Ask({0x03}).size(), 6u);
}

// A server sends no samples: in the Net source a recording asked on the port is refused at
// once, no file is made and the window does not enter the recording state, whose stop is then
// refused too; RECORD stays disabled.
TEST_F(ProgramTest, InTheNetSourceARecordingIsRefused) {
    CMainWnd* started = StartProgram();
    ASSERT_NE(started, nullptr);
    CMainWnd& w = *started;
    Click(w, 212);
    ASSERT_EQ(w.Settings().InputSource, CMainWnd::kSourceNetwork);
    const fs::path folder = w.RecordingsFolder();
    CivLine civ(PortLink(home));
    ASSERT_TRUE(civ.IsOpen());
    Bytes request{0x70, 0x02};
    for (char c : std::string("net.wav")) request.push_back(static_cast<std::uint8_t>(c));
    request.push_back(0x00);
    EXPECT_EQ(civ.Ask(request), kNgAnswer);
    EXPECT_FALSE(w.IsRecording());
    EXPECT_EQ(w.Settings().FileMode, 0);
    EXPECT_EQ(civ.Ask({0x70, 0x03}), kNgAnswer);
    EXPECT_FALSE(w.Transport(CMainWnd::kRecord)->IsEnabledButton());
    EXPECT_FALSE(w.Transport(CMainWnd::kRecord)->IsDown());
    EXPECT_TRUE(w.Check(150)->IsEnabledButton());
    std::error_code ignored;
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder, ignored)) ++files;
    EXPECT_EQ(files, 0u);
    EXPECT_TRUE(gui.boxes.empty());
}

// Names with control bytes, or bytes that are not text, are refused on the line and create
// no file; a plain name then records.
TEST_F(ProgramTest, ARecordingNameWithControlBytesIsRefused) {
    CMainWnd* started = StartProgram();
    ASSERT_NE(started, nullptr);
    CMainWnd& w = *started;
    ASSERT_EQ(w.Settings().InputSource, CMainWnd::kSourceReceiver);
    const fs::path folder = w.RecordingsFolder();
    CivLine civ(PortLink(home));
    ASSERT_TRUE(civ.IsOpen());
    const auto ask = [&](const std::string& name) {
        Bytes request{0x70, 0x02};
        for (char c : name) request.push_back(static_cast<std::uint8_t>(c));
        request.push_back(0x00);
        return civ.Ask(request);
    };
    for (const std::string name : {"rec\x01.wav", "rec\xFF.wav", "rec\x1B[2J.wav"}) {
        EXPECT_EQ(ask(name), kNgAnswer) << name;
        EXPECT_FALSE(w.IsRecording()) << name;
    }
    std::error_code ignored;
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder, ignored)) ++files;
    EXPECT_EQ(files, 0u);
    EXPECT_TRUE(gui.boxes.empty());
    EXPECT_EQ(ask("rec.wav"), kOkAnswer);
    EXPECT_TRUE(w.IsRecording());
    EXPECT_EQ(civ.Ask({0x70, 0x03}), kOkAnswer);
}

TEST_F(AppTest, ASecondCopyLeavesTheControlPortToTheFirst) {
    CTolvaneApp first(Services());
    ASSERT_EQ(first.InitInstance(), 1);
    ASSERT_EQ(first.MainWnd()->Label("VCom")->Text(), "VCom On");
    ASSERT_TRUE(first.MainWnd()->TuneTo(7100.0));
    const auto tunedOverThePort = [&] {
        CivLine civ(PortLink(home));
        return civ.IsOpen() ? CivLine::FrequencyOf(civ.Ask({0x03})) : -1;
    };
    EXPECT_EQ(tunedOverThePort(), 7100000);
    {
        CTolvaneApp second(Services());
        ASSERT_EQ(second.InitInstance(), 1);
        EXPECT_EQ(second.MainWnd()->Title(), "Tolvane #2");
        EXPECT_EQ(second.MainWnd()->Label("VCom")->Text(), "VCom Off");
        ASSERT_TRUE(second.MainWnd()->TuneTo(9650.0));
        EXPECT_EQ(tunedOverThePort(), 7100000);
        second.MainWnd()->SendCommand(144, kBnClicked);
        ASSERT_TRUE(bench::PumpUntil([&] { return !second.MainWnd()->IsCreated(); }));
    }
    EXPECT_EQ(first.MainWnd()->Label("VCom")->Text(), "VCom On");
    EXPECT_EQ(tunedOverThePort(), 7100000);
}

}  // namespace
}  // namespace ui::app::testing
