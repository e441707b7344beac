// Tuning the receiver program while it records, on the simulated receiver: inside the recorded
// span the audio stays where the readout says while the receiver itself stays on the
// recording's centre; outside it the request is refused; after STOP the receiver goes where
// the readout says. Both edges of the recorded span belong to it, and zooming or resizing the
// display moves its view, never the tuned frequency. A recording played in the WAV source
// lends the program its rate and attenuator only while that source is selected.
#include <cstdio>

#include "engine/control/tolvane_dsp.h"
#include "engine/receiver/acq_board.h"
#include "ui/app/tests/app_fixture.h"
#include "ui/main/dlg_freq.h"
#include "ui/main/tests/person_clicks.h"

namespace ui::app::testing {
namespace {

namespace bench = platform::gui::bench;
using platform::gui::kBnClicked;

// The simulated receiver's upper-sideband carrier: one line 1 kHz above it.
constexpr int kUsbCarrierHz = 14010000;
constexpr double kUsbLineHz = kUsbCarrierHz + 1000.0;

// The centre frequency stored in a recording's header (bytes 44-47).
std::uint32_t RecordedCentreHz(const fs::path& file) {
    const std::string bytes = ReadAll(file);
    if (bytes.size() < 48) return 0;
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<std::uint8_t>(bytes[44 + static_cast<std::size_t>(i)]);
    return v;
}

// CI-V `03`: the tuned frequency.
std::int64_t Readout(CivLine& civ) { return CivLine::FrequencyOf(civ.Ask({0x03})); }

TEST_F(ProgramTest, RetuningDuringARecordingKeepsTheToneWhereTheReadoutSays) {
    CMainWnd* started = StartProgram();
    ASSERT_NE(started, nullptr);
    CMainWnd& w = *started;
    CivLine civ(home.RuntimeFolder() / "tolvane-vcom10");
    ASSERT_TRUE(civ.IsOpen());
    const CivLine::Bytes ok{0xFB};
    const CivLine::Bytes ng{0xFA};
    const auto tune = [&](int hz) { return civ.Tune(hz); };
    const auto readout = [&] { return Readout(civ); };

    // 125 kS/s, USB, tuned to the carrier: the line is a 1 kHz tone.
    w.SendCommand(200, kBnClicked);
    w.SendCommand(344, kBnClicked);
    ASSERT_EQ(tune(kUsbCarrierHz), ok);
    EXPECT_NEAR(ToneNearHz(audio, 1000.0), 1000.0, ToneToleranceHz(1000.0));

    const fs::path take = fs::path(w.RecordingsFolder()) / "retune.wav";
    gui.fileAnswers.push_back(take.string());
    w.SendCommand(393, kBnClicked);
    ASSERT_TRUE(w.IsRecording());
    auto* board = dynamic_cast<CAcqBoard*>(w.ActiveDsp()->GetInput());
    ASSERT_NE(board, nullptr);
    const std::uint32_t tuningWord = board->GetControlBlock().tuningWord;

    // Anywhere inside the recorded span (the centre +-50 kHz at 125 kS/s: 0.4 x the rate on
    // either side, both edges included): the readout where asked, the tone where the readout
    // puts it, the receiver where the recording began.
    struct Step {
        int hz;
        bool audible;
    };
    const Step steps[] = {{kUsbCarrierHz, true},
                          {kUsbCarrierHz - 500, true},
                          {kUsbCarrierHz + 45000, false},
                          {kUsbCarrierHz - 45000, false},
                          {kUsbCarrierHz + 50000, false},
                          {kUsbCarrierHz - 50000, false},
                          {kUsbCarrierHz + 300, true}};
    for (const Step& step : steps) {
        ASSERT_EQ(tune(step.hz), ok) << step.hz;
        EXPECT_EQ(readout(), step.hz);
        if (step.audible) {
            const double expected = kUsbLineHz - step.hz;
            EXPECT_NEAR(ToneNearHz(audio, expected), expected, ToneToleranceHz(expected))
                << step.hz;
        }
        EXPECT_EQ(board->GetControlBlock().tuningWord, tuningWord) << step.hz;
        EXPECT_EQ(board->GetCenterFrequency(), kUsbCarrierHz) << step.hz;
    }
    // Outside it, by a hertz or more: refused, nothing moves.
    for (int hz : {kUsbCarrierHz + 50001, kUsbCarrierHz - 50001, kUsbCarrierHz + 60000, kUsbCarrierHz - 60000})
        EXPECT_EQ(tune(hz), ng) << hz;
    EXPECT_EQ(readout(), kUsbCarrierHz + 300);

    // The keypad, clicked as a person clicks it, reaches the top edge too: "14060" kHz.
    bench::DoubleClick(w.FreqReadout(), bench::Button::kLeft, platform::gui::Point{30, 10});
    ui::mainwnd::CDlgFreq* keypad = w.FreqDialog();
    ASSERT_TRUE(keypad != nullptr && keypad->IsVisible());
    for (int key : {4, 7, ui::mainwnd::CDlgFreq::kIdDigit0, 9, ui::mainwnd::CDlgFreq::kIdDigit0,
                    ui::mainwnd::CDlgFreq::kIdKhz})
        ui::mainwnd::testing::ClickAsAPerson(keypad->Item(key));
    EXPECT_EQ(readout(), kUsbCarrierHz + 50000);
    EXPECT_EQ(keypad->ItemText(ui::mainwnd::CDlgFreq::kIdEntry), "");
    keypad->ClickItem(platform::gui::kIdCancel);
    EXPECT_EQ(board->GetCenterFrequency(), kUsbCarrierHz);

    // The Span arrows (in twice, out twice) and a window made wider and back: the view moves,
    // the tuned frequency stays on either edge.
    const platform::gui::Rect frame = w.WindowRect();
    for (int edge : {kUsbCarrierHz + 50000, kUsbCarrierHz - 50000}) {
        ASSERT_EQ(tune(edge), ok);
        for (int arrow : {184, 184, 185, 185}) {
            w.SendCommand(arrow, kBnClicked);
            EXPECT_EQ(readout(), edge) << "Span arrow " << arrow;
        }
        for (int width : {frame.Width() + 300, frame.Width()}) {
            w.Move({frame.left, frame.top, frame.left + width, frame.bottom});
            bench::Pump();
            EXPECT_EQ(readout(), edge) << "width " << width;
        }
        EXPECT_EQ(board->GetCenterFrequency(), kUsbCarrierHz);
    }

    // STOP: the receiver goes where the readout says.
    ASSERT_EQ(tune(kUsbCarrierHz + 300), ok);
    w.SendCommand(390, kBnClicked);
    ASSERT_FALSE(w.IsRecording());
    EXPECT_EQ(readout(), kUsbCarrierHz + 300);
    EXPECT_NEAR(ToneNearHz(audio, 700.0), 700.0, ToneToleranceHz(700.0));
    EXPECT_EQ(RecordedCentreHz(take.parent_path() / "retune_000.wav"),
              static_cast<std::uint32_t>(kUsbCarrierHz));
}

// A recording centred on the receiver's highest frequency, 40 MHz, spans 50 kHz above it,
// where the display's view cannot be centred: the input holds the centre at 40 MHz. Tuned
// there in a zoomed view, up to the span's top edge, the readout stays where asked.
TEST_F(ProgramTest, AboveTheReceiversTopARecordingTunesWhereAsked) {
    CMainWnd* started = StartProgram();
    ASSERT_NE(started, nullptr);
    CMainWnd& w = *started;
    CivLine civ(home.RuntimeFolder() / "tolvane-vcom10");
    ASSERT_TRUE(civ.IsOpen());
    const CivLine::Bytes ok{0xFB};
    constexpr int kTopHz = 40000000;

    w.SendCommand(200, kBnClicked);  // 125 kS/s: the span is the centre +-50 kHz
    ASSERT_EQ(civ.Tune(kTopHz), ok);
    gui.fileAnswers.push_back((fs::path(w.RecordingsFolder()) / "top.wav").string());
    w.SendCommand(393, kBnClicked);
    ASSERT_TRUE(w.IsRecording());
    // Two Span arrows in: a view a quarter as wide as the span.
    w.SendCommand(184, kBnClicked);
    w.SendCommand(184, kBnClicked);
    for (int hz : {kTopHz + 30000, kTopHz + 50000}) {
        ASSERT_EQ(civ.Tune(hz), ok) << hz;
        EXPECT_EQ(Readout(civ), hz);
        EXPECT_LE(w.Settings().CenterFreq, kTopHz) << hz;
        for (int arrow : {185, 184}) {
            w.SendCommand(arrow, kBnClicked);
            EXPECT_EQ(Readout(civ), hz) << "Span arrow " << arrow;
        }
    }
    w.SendCommand(390, kBnClicked);
    ASSERT_FALSE(w.IsRecording());
}

// The receiver at 500 kS/s behind 30 dB; a 250 kS/s recording made without attenuation
// opened in the WAV source, and the program left from there: the settings keep the
// receiver's own rate and attenuator, as leaving the WAV source gives them back.
TEST_F(ProgramTest, LeavingTheProgramFromTheWavSourceKeepsTheReceiversRateAndAttenuator) {
    CMainWnd* started = StartProgram();
    ASSERT_NE(started, nullptr);
    CMainWnd& w = *started;
    Click(w, 201);  // 250 kS/s
    Click(w, 150);  // 0 dB
    const fs::path take = fs::path(w.RecordingsFolder()) / "lent.wav";
    gui.fileAnswers.push_back(take.string());
    Click(w, 393);
    ASSERT_TRUE(w.IsRecording());
    const std::size_t recordedFrom = audio.Size();
    ASSERT_TRUE(bench::PumpUntil(
        [&] { return audio.Size() > recordedFrom + CapturingSink::kRateHz / 2; }, 20000));
    Click(w, 390);
    ASSERT_FALSE(w.IsRecording());

    Click(w, 202);  // 500 kS/s
    Click(w, 153);  // 30 dB
    Click(w, 211);  // Wav
    gui.fileAnswers.push_back((take.parent_path() / "lent_000.wav").string());
    Click(w, 213);  // File..
    ASSERT_EQ(w.Settings().PlaybackOpen, 1);
    ASSERT_EQ(w.Settings().DdcSamplingRateIdx, 1);
    ASSERT_EQ(w.Settings().AttenuatorIdx, 0);

    Click(w, 144);  // exit
    ASSERT_TRUE(bench::PumpUntil([&] { return quits == 1; }));
    const std::string saved = ReadAll(home.SettingsFile());
    EXPECT_NE(saved.find("\nDdcSamplingRateIdx=2\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\nAttenuatorIdx=3\n"), std::string::npos) << saved;
    for (const auto& b : gui.boxes) ADD_FAILURE() << b.caption << ": " << b.text;
}

// A 500 kS/s recording made without attenuation, played while the receiver's own are 125 kS/s
// behind 10 dB; then each source in turn: the rate and attenuator buttons, the span label and
// the frequency bar show the new source's, the Net source's being the user's own.
TEST_F(ProgramTest, EachSourceShowsItsOwnRateAndAttenuatorAfterAPlayedFile) {
    CMainWnd* started = StartProgram();
    ASSERT_NE(started, nullptr);
    CMainWnd& w = *started;
    // The frequency bar's bin only where a stream or a file runs: the WAV source without a
    // file draws nothing.
    const auto shown = [&](bool bar = true) {
        std::string rate = "-", att = "-";
        for (int k = 0; k < 5; ++k)
            if (w.Check(200 + k)->GetCheck()) rate = std::to_string(125 << k);
        for (int k = 0; k < 4; ++k)
            if (w.Check(150 + k)->GetCheck()) att = std::to_string(10 * k);
        std::string text = rate + " kS/s, " + att + " dB, span " + w.Label("Span")->Text();
        if (!bar) return text;
        char step[32];
        std::snprintf(step, sizeof step, ", bin %.6f kHz", w.MainDisplay().Step());
        return text + step;
    };
    Click(w, 202);  // 500 kS/s
    Click(w, 150);  // 0 dB
    const std::string files = shown();
    const fs::path take = fs::path(w.RecordingsFolder()) / "wide.wav";
    gui.fileAnswers.push_back(take.string());
    Click(w, 393);
    ASSERT_TRUE(w.IsRecording());
    const std::size_t recordedFrom = audio.Size();
    ASSERT_TRUE(bench::PumpUntil(
        [&] { return audio.Size() > recordedFrom + CapturingSink::kRateHz / 2; }, 20000));
    Click(w, 390);
    ASSERT_FALSE(w.IsRecording());
    Click(w, 200);  // 125 kS/s
    Click(w, 151);  // 10 dB
    const std::string users = shown();
    ASSERT_NE(users, files);

    Click(w, 211);  // Wav
    gui.fileAnswers.push_back((take.parent_path() / "wide_000.wav").string());
    Click(w, 213);  // File..
    ASSERT_EQ(w.Settings().Playing, 1);
    EXPECT_EQ(shown(), files);
    Click(w, 212);  // Net
    ASSERT_EQ(w.Settings().InputSource, CMainWnd::kSourceNetwork);
    EXPECT_EQ(shown(), users);
    Click(w, 211);  // Wav, no file
    EXPECT_EQ(shown(false), users.substr(0, users.find(", bin")));
    Click(w, 210);  // the receiver
    EXPECT_EQ(shown(), users);
    for (const auto& b : gui.boxes) ADD_FAILURE() << b.caption << ": " << b.text;
}

}  // namespace
}  // namespace ui::app::testing
