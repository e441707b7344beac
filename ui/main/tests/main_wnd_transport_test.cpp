// Rates, the converter configuration each loads, recording and playback against controller
// fakes and the fake message boxes and file dialogs.
#include "ui/main/tests/source_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/runtime_folder.h"

namespace ui::mainwnd::testing {
namespace {

using platform::gui::BoxIcon;

// The box names the rate's file and the loader's failure; the last rate that loaded (500 kS/s)
// is loaded again in its place, and the box says so.
TEST_F(SourceTest, AConfigurationThatFailsToLoadSaysWhyAndTheLastRateThatLoadedComesBack) {
    const struct {
        int rc;
        int rate;
        const char* text;
    } cases[] = {
        {1, 0,
         "FPGA Bitstream file tolvane125k24v21 not found.\nPlease check that all the installation files are in the "
         "Tolvane folder."},
        {2, 3, "I/O Error during FPGA Bitstream tolvane1m24v21 download."},
        {3, 4, "Can't donwload FPGA Bitstream tolvane2m24v21 before firmware."},
        {-1, 1, "FPGA Bitstream tolvane250k24v21 download error (rc=-1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rc);
        ClearAll();
        local->rateResults = {{c.rate, c.rc}};
        const CStatus before = s;
        ASSERT_EQ(before.DdcSamplingRateIdx, 2);
        EXPECT_EQ(w->LoadBitstreamForRate(c.rate, false), 0);
        ASSERT_EQ(gui.boxes.size(), 1u);
        EXPECT_EQ(gui.boxes[0].text,
                  std::string(c.text) + "\n\nThe receiver is back on 500 kS/s, the last rate that loaded.");
        EXPECT_EQ(gui.boxes[0].caption, "Tolvane V5 - Unrecoverable Error");
        EXPECT_EQ(gui.boxes[0].icon, BoxIcon::kError);
        EXPECT_EQ(w->RateToSave(), 2);
        EXPECT_EQ(local->log.Count("SetSampleRate"), 2);
        EXPECT_EQ(LastDspCall("SetSampleRate"), "SetSampleRate(2)");
        EXPECT_EQ(s.DdcSamplingRateIdx, 2);
        EXPECT_EQ(CheckedRate(), "2");
        EXPECT_FALSE(w->ReceivesNothing());
        EXPECT_EQ(s.CenterFreq, before.CenterFreq);
        EXPECT_EQ(Flags(), "00000");
    }
}

TEST_F(SourceTest, ARateChangeCentresTheTunedFrequencyAndRestartsTheInput) {
    s.CenterFreq = 7100000;
    s.FreqOffset = -1500;
    Press(204);
    EXPECT_EQ(s.DdcSamplingRateIdx, 4);
    EXPECT_EQ(s.CenterFreq, 7101500);
    EXPECT_EQ(s.FreqOffset, 0);
    EXPECT_EQ(LastDspCall("SetFrequencyOffset"), "SetFrequencyOffset(0)");
    EXPECT_EQ(local->log.Count("SetSampleRate"), 1);
    EXPECT_EQ(local->log.Count("StartInput"), 1);
    EXPECT_EQ(input.log.Count("Stop"), 1);
    EXPECT_DOUBLE_EQ(s.CurrentRateKsps, 2000.0);
    EXPECT_EQ(w->RateToSave(), 4);
    // The rate shown already: nothing reloads.
    ClearAll();
    Press(204);
    EXPECT_EQ(local->log.Count("SetSampleRate"), 0);
}

// The rate the exit saves is one whose configuration loaded: a rate that failed gives way to
// the last that loaded, until it loads itself, whatever source is selected meanwhile.
TEST_F(SourceTest, TheRateSavedIsTheLastWhoseConfigurationLoaded) {
    struct Change {
        int rate;
        int rc;
    };
    const struct {
        const char* what;
        std::vector<Change> changes;
        int saved;
    } cases[] = {
        {"a rate that fails", {{1, 1}}, 2},
        {"then one that loads", {{1, 1}, {4, 0}}, 4},
        {"two that fail", {{1, 1}, {3, 2}}, 2},
        {"the failed one chosen again", {{1, 1}, {4, 0}, {1, 1}}, 4},
        {"the failed one loading after all", {{1, 1}, {4, 0}, {1, 0}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        local->sampleRateResult = 0;
        w->SetSampleRate(2);
        for (const Change& change : c.changes) {
            local->sampleRateResult = change.rc;
            w->SetSampleRate(change.rate);
        }
        local->sampleRateResult = 0;
        EXPECT_EQ(w->RateToSave(), c.saved);
    }
    w->SelectSource(CMainWnd::kSourceWav, true);
    EXPECT_EQ(w->RateToSave(), 1);
    local->sampleRateResult = 1;
    w->SelectSource(CMainWnd::kSourceReceiver, true);
    w->SetSampleRate(3);
    w->SelectSource(CMainWnd::kSourceNetwork, true);
    // The failed rate has given way to the last that loaded in the settings too.
    EXPECT_EQ(s.DdcSamplingRateIdx, 1);
    EXPECT_EQ(w->RateToSave(), 1);
}

// 1000 kS/s fails, at a press of its button or from the control port: the receiver goes back
// to 500 kS/s, the last rate that loaded, with its input started again, and shows it; the
// change answers 0 (the port's NG). A recording then starts, at 500 kS/s.
TEST_F(SourceTest, AFailedRateChangeGoesBackToTheLastRateThatLoadedAndRecordsThere) {
    const struct {
        const char* what;
        std::function<void(SourceTest&)> change;
    } ways[] = {
        {"the 1000 button", [](SourceTest& t) { t.Press(203); }},
        {"the control port's change", [](SourceTest& t) { EXPECT_EQ(t.w->SetSampleRate(3), 0); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        ClearAll();
        ASSERT_EQ(s.DdcSamplingRateIdx, 2);
        const std::string span = w->Label("Span")->Text();
        local->rateResults = {{3, 1}};
        way.change(*this);
        ASSERT_EQ(gui.boxes.size(), 1u);
        EXPECT_NE(gui.boxes[0].text.find("tolvane1m24v21 not found."), std::string::npos) << gui.boxes[0].text;
        EXPECT_EQ(s.DdcSamplingRateIdx, 2);
        EXPECT_EQ(CheckedRate(), "2");
        EXPECT_DOUBLE_EQ(s.CurrentRateKsps, 500.0);
        EXPECT_EQ(w->Label("Span")->Text(), span);
        EXPECT_EQ(DspCalls("SetSampleRate"), (std::vector<std::string>{"SetSampleRate(3)", "SetSampleRate(2)"}));
        EXPECT_EQ(local->log.Count("StartInput"), 1);
        EXPECT_EQ(w->RateToSave(), 2);

        ToRecording();
        EXPECT_TRUE(w->IsRecording());
        EXPECT_EQ(LastDspCall("SetRecordBits"), "SetRecordBits(24)");
        Press(CMainWnd::kStop);
        ASSERT_FALSE(w->IsRecording());
        EXPECT_EQ(gui.boxes.size(), 1u);
    }
}

// 1000 kS/s fails and so does 500 kS/s, the last rate that loaded: the box says both, no rate
// is lit and the status strip says that nothing is received (the status timer keeps it so). RECORD is refused with the reason before a name is asked for, and
// the control port's recording without a box. A rate that loads, the one the settings hold
// included, brings the stream and recording back.
TEST_F(SourceTest, WhenTheLastRateThatLoadedFailsTooNothingIsReceivedAndNothingRecorded) {
    for (const int next : {2, 4}) {
        SCOPED_TRACE(next);
        ClearAll();
        local->sampleRateResult = 0;
        w->SetSampleRate(2);
        ClearAll();
        // A level measured before the failure, which must not stay lit after it.
        w->SMeter().SetLevel(0, 0, -73.0);
        local->rateResults = {{3, 1}, {2, 2}};
        Press(203);
        ASSERT_EQ(gui.boxes.size(), 1u);
        const std::string& told = gui.boxes[0].text;
        EXPECT_NE(told.find("FPGA Bitstream file tolvane1m24v21 not found."), std::string::npos) << told;
        EXPECT_NE(told.find("I/O Error during FPGA Bitstream tolvane500k24v21 download."), std::string::npos) << told;
        EXPECT_EQ(s.DdcSamplingRateIdx, 2);
        EXPECT_EQ(CheckedRate(), "-");
        EXPECT_EQ(local->log.Count("StartInput"), 0);
        EXPECT_TRUE(w->ReceivesNothing());
        EXPECT_EQ(w->SMeter().GetLevel(), CSMeterView::kNoSignalDbm);
        w->SMeter().SetLevel(0, 0, -73.0);
        w->OnTimer(CMainWnd::kSMeterTimer);
        EXPECT_EQ(w->SMeter().GetLevel(), CSMeterView::kNoSignalDbm);
        w->OnTimer(CMainWnd::kStatusTimer);
        EXPECT_EQ(w->Label("File")->Text(), CMainWnd::kNoSamplesStripText);
        EXPECT_EQ(w->RateToSave(), 2);

        gui.boxes.clear();
        PressAnswering(CMainWnd::kRecord, "/tmp/tolvane-test-nothing.wav");
        ASSERT_EQ(gui.boxes.size(), 1u);
        EXPECT_EQ(gui.boxes[0].text, std::string(CMainWnd::kNoSamplesRecordingText) + "\n\n" +
                                         "Neither the FPGA configuration of 1000 kS/s (tolvane1m24v21) nor that of "
                                         "500 kS/s (tolvane500k24v21) could be loaded." +
                                         CMainWnd::kNoSamplesRecordingAdvice);
        EXPECT_TRUE(gui.fileDialogs.empty());
        EXPECT_EQ(w->StartRecording("/tmp/tolvane-test-nothing.wav", false), 0);
        EXPECT_EQ(gui.boxes.size(), 1u);
        EXPECT_EQ(local->log.Count("StartRecording"), 0);
        EXPECT_FALSE(w->IsRecording());
        gui.fileAnswers.clear();

        // The file back in place, a rate button pressed.
        ClearAll();
        local->rateResults.clear();
        Press(200 + next);
        EXPECT_TRUE(gui.boxes.empty());
        EXPECT_EQ(CheckedRate(), std::to_string(next));
        EXPECT_EQ(local->log.Count("StartInput"), 1);
        EXPECT_FALSE(w->ReceivesNothing());
        EXPECT_EQ(w->Label("File")->Text(), "");
        ToRecording();
        EXPECT_TRUE(w->IsRecording());
        Press(CMainWnd::kStop);
    }
}

TEST_F(SourceTest, RecordingFilesTakeTheRatesWidthAndACappedLength) {
    const struct {
        int rate;
        int minutes;
        int bits;
        int seconds;
    } cases[] = {{4, 20, 16, 8 * 60}, {0, 0, 24, 60}, {0, 200, 24, 80 * 60}, {2, 15, 24, 15 * 60}, {3, -5, 24, 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        ClearAll();
        s.DdcSamplingRateIdx = c.rate;
        s.RecTime0125K = s.RecTime0500K = s.RecTime1000K = s.RecTime2000K = c.minutes;
        local->recordFileLimit = 123456;
        ASSERT_EQ(w->StartRecording("/tmp/take.wav"), 1);
        EXPECT_EQ(LastDspCall("SetRecordBits"), "SetRecordBits(" + std::to_string(c.bits) + ")");
        EXPECT_EQ(LastDspCall("SetRecordFileTime"), "SetRecordFileTime(" + std::to_string(c.seconds) + ")");
        EXPECT_TRUE(w->IsRecording());
        w->StopRecordAndPlay();
        EXPECT_EQ(local->log.Count("StopRecording"), 1);
        EXPECT_FALSE(w->IsRecording());
    }
}

TEST_F(SourceTest, ARefusedRecordingShowsTheReasonAndChangesNothing) {
    const std::string before = Snapshot();
    local->startRecordingResult = 0;
    local->refusal = "Cannot create \"take_000.wav\": it exists already.";
    PressAnswering(CMainWnd::kRecord, "/tmp/take.wav");
    ASSERT_EQ(gui.boxes.size(), 1u);
    EXPECT_EQ(gui.boxes[0].text, local->refusal);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Flags(), "00000");
    // A controller that refuses without a word still gets a box.
    local->refusal.clear();
    EXPECT_EQ(w->StartRecording("/tmp/take.wav"), 0);
    ASSERT_EQ(gui.boxes.size(), 2u);
    EXPECT_EQ(gui.boxes[1].text, "The recording could not be started.");
    EXPECT_EQ(Snapshot(), before);
}

// A program on the control port asks for a recording while the person types a name in
// RECORD's "Save As": the port's recording starts, and the dialog's answer then says why no
// other can, naming both files.
TEST_F(SourceTest, ARecordingAskedOnTheControlPortUnderSaveAsIsNamedInTheBoxWithTheGivenName) {
    s.VComPort = 7;
    w->OpenControlPort();
    const int line =
        ::open((runtime.Path() / "tolvane-vcom7").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(line, 0);
    const std::string portPath =
        (std::filesystem::path(w->RecordingsFolder()) / "port.wav").string();
    const std::string givenPath = "/tmp/tolvane-test-given.wav";
    std::vector<std::uint8_t> answer;
    platform::gui::GuiHooks hooks = platform::gui::CurrentGuiHooks();
    hooks.fileDialog = [&](platform::gui::Wnd*,
                           const platform::gui::FileDialogCall&) -> std::optional<std::string> {
        const std::uint8_t ask[] = {0xFE, 0xFE, 0xE1, 0xE0, 0x70, 0x02, 'p',  'o',
                                    'r',  't',  '.',  'w',  'a',  'v',  0x00, 0xFD};
        EXPECT_EQ(::write(line, ask, sizeof ask), static_cast<ssize_t>(sizeof ask));
        // The echo, then the answer.
        platform::gui::bench::PumpUntil(
            [&] {
                std::uint8_t bytes[64];
                const ssize_t n = ::read(line, bytes, sizeof bytes);
                if (n > 0) answer.insert(answer.end(), bytes, bytes + n);
                return std::count(answer.begin(), answer.end(), 0xFD) >= 2;
            },
            10000);
        return givenPath;
    };
    platform::gui::SetGuiHooks(hooks);
    Press(CMainWnd::kRecord);
    ::close(line);
    w->CloseControlPort();

    ASSERT_EQ(answer.size(), 22u);
    EXPECT_EQ(std::vector<std::uint8_t>(answer.end() - 6, answer.end()),
              (std::vector<std::uint8_t>{0xFE, 0xFE, 0xE0, 0xE1, 0xFB, 0xFD}));
    EXPECT_EQ(local->log.Count("StartRecording"), 1);
    EXPECT_EQ(LastDspCall("StartRecording"), "StartRecording(\"" + portPath + "\")");
    EXPECT_TRUE(w->IsRecording());
    ASSERT_EQ(gui.boxes.size(), 1u);
    EXPECT_EQ(gui.boxes[0].text,
              "The recording could not be started: a recording started over the control port is "
              "running, into " +
                  portPath + ".\n\nNothing was recorded into " + givenPath +
                  "; STOP ends the running recording.");
    EXPECT_EQ(gui.boxes[0].icon, BoxIcon::kError);
}

TEST_F(SourceTest, RecordAsksForAWavNameInTheRecordingsFolder) {
    const auto folder = w->RecordingsFolder();
    std::filesystem::remove_all(folder);
    PressAnswering(CMainWnd::kRecord, std::nullopt);
    ASSERT_EQ(gui.fileDialogs.size(), 1u);
    const auto& d = gui.fileDialogs[0];
    EXPECT_TRUE(d.save);
    EXPECT_TRUE(d.overwritePrompt);
    EXPECT_EQ(d.defaultExt, "wav");
    EXPECT_EQ(d.filter, "Wav Files (*.wav)|*.wav||");
    EXPECT_EQ(d.startFolder, (EmptyDataFolder().dataFolder / "recordings").string());
    EXPECT_TRUE(std::filesystem::is_directory(d.startFolder));
    EXPECT_EQ(local->log.Count("StartRecording"), 0);
    // No dialog while recording.
    ToRecording();
    PressAnswering(CMainWnd::kRecord, "/tmp/other.wav");
    EXPECT_EQ(gui.fileDialogs.size(), 2u);
    EXPECT_EQ(local->log.Count("StartRecording"), 1);
}

TEST_F(SourceTest, AFileRecordedThroughAConverterSwitchesTheMeterToItsScale) {
    const struct {
        int centreHz;
        int scale;
    } cases[] = {{50000000, 0}, {50000001, 1}, {7000000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.centreHz);
        w->SMeter().SetConverterScale(0);
        local->file.centerHz = c.centreHz;
        ToFileOpen();
        EXPECT_EQ(s.CenterFreq, c.centreHz);
        EXPECT_EQ(w->SMeter().ConverterScale(), c.scale);
        Press(210);
    }
}

TEST_F(SourceTest, AFileThatCannotBeOpenedDisablesPlayAndSaysWhy) {
    ToFileOpen();
    ASSERT_TRUE(w->Transport(CMainWnd::kPlay)->IsEnabledButton());
    local->openResult = 0;
    local->refusal = "\"bad.wav\" is not a recording of this receiver.";
    EXPECT_EQ(w->OpenPlaybackFile("/tmp/bad.wav"), 0);
    EXPECT_FALSE(w->Transport(CMainWnd::kPlay)->IsEnabledButton());
    ASSERT_EQ(gui.boxes.size(), 1u);
    EXPECT_EQ(gui.boxes[0].text, local->refusal);
    EXPECT_EQ(s.PlaybackOpen, 0);
    EXPECT_EQ(local->log.Count("ClosePlayback"), 1);
}

TEST_F(SourceTest, APlaybackThatCannotStartLeavesThePlaybackClockAlone) {
    ToFileOpen();
    local->startPlaybackResult = 0;
    Press(CMainWnd::kPlay);
    EXPECT_EQ(Flags(), "11010");
    EXPECT_FALSE(audio.playbackClock);
    EXPECT_FALSE(w->Transport(CMainWnd::kPlay)->IsDown());
    EXPECT_EQ(gui.boxes.size(), 1u);
    // A playing file is paced by the sound output, until STOP.
    local->startPlaybackResult = 1;
    Press(CMainWnd::kPlay);
    EXPECT_TRUE(audio.playbackClock);
    EXPECT_EQ(LastDspCall("SetBandwidthIndex"), "SetBandwidthIndex(4)");
    Press(CMainWnd::kStop);
    EXPECT_FALSE(audio.playbackClock);
}

TEST_F(SourceTest, LeavingTheFileForTheReceiverRestoresTheUsersFrontEndAndRate) {
    local->file = {6050000, 4, 3, 0, 1, 0};
    input.centerFrequencyHz = 6050000;
    ToWavIdle();
    ToPlaying();
    EXPECT_EQ(s.DdcSamplingRateIdx, 4);
    EXPECT_EQ(s.AttenuatorIdx, 3);
    EXPECT_TRUE(w->Check(167)->GetCheck());
    ClearAll();
    Press(210);
    EXPECT_EQ(s.AdcPreamp, 1);
    EXPECT_EQ(s.AdcDither, 0);
    EXPECT_EQ(s.Preselector, 1);
    EXPECT_EQ(s.AttenuatorIdx, 1);
    EXPECT_TRUE(w->Check(151)->GetCheck());
    EXPECT_EQ(s.DdcSamplingRateIdx, 2);
    EXPECT_EQ(local->log.Count("StopPlayback"), 1);
    EXPECT_EQ(local->log.Count("ClosePlayback"), 1);
    EXPECT_EQ(LastDspCall("SetSampleRate"), "SetSampleRate(2)");
    EXPECT_TRUE(w->Check(202)->GetCheck());
    // The receiver stays on the file's frequency.
    EXPECT_EQ(s.CenterFreq, 6050000);
    EXPECT_EQ(s.FreqOffset, 0);
}

TEST_F(SourceTest, TheRecordBarSeeksAndLoopsOnlyWhileAFileIsOpen) {
    w->SeekPlayback(4096);
    w->SetPlaybackLoop(0, 8192);
    EXPECT_TRUE(input.log.Calls().empty());
    ToFileOpen();
    input.log.Clear();
    w->SeekPlayback(4096);
    w->SetPlaybackLoop(600, 8192);
    EXPECT_EQ(input.log.Calls(), (std::vector<std::string>{"SeekPlayback(4096)", "SetPlaybackLoop(600, 8192)"}));
}

}  // namespace
}  // namespace ui::mainwnd::testing
