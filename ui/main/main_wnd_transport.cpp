// The I/Q transport: recording (RECORD), playback of a recording (File.., PLAY), STOP, the
// record bar's seek and loop, and the engine's failures shown to the user.
#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/control/tolvane_dsp.h"
#include "engine/receiver/dsp_input.h"
#include "platform/gui/boxes.h"
#include "platform/gui/gui_thread.h"
#include "platform/gui/modal_gate.h"
#include "ui/main/audio_stage.h"
#include "ui/main/main_wnd.h"
#include "ui/main/tuning_tables.h"

namespace ui::mainwnd {

namespace {
constexpr int kWidestRate = 4;  // 2000 kS/s: 16-bit recordings
// Longest recording file per rate index, minutes.
constexpr std::array<int, CStatus::kSampleRates> kMaxFileMinutes = {80, 40, 20, 10, 8};
// A file above this centre was recorded through a down-converter, Hz.
constexpr int kConverterCentreHz = 50000000;
constexpr const char* kWavFilter = "Wav Files (*.wav)|*.wav||";
constexpr const char* kFailureCaption = "Tolvane V5";

int RecordMinutes(const CStatus& s, int rateIndex) {
    const std::array<int, CStatus::kSampleRates> asked = {s.RecTime0125K, s.RecTime0250K, s.RecTime0500K,
                                                          s.RecTime1000K, s.RecTime2000K};
    const auto r = static_cast<std::size_t>(rateIndex);
    return std::max(1, std::min(asked[r], kMaxFileMinutes[r]));
}
}  // namespace

// ---- Engine messages ----

void CMainWnd::WindowNotifier::Notify(const std::string& caption, const std::string& text) {
    {
        std::lock_guard<std::mutex> hold(lastLock_);
        last_ = caption + ": " + text;
    }
    count_.fetch_add(1);
    if (platform::gui::IsGuiThread()) {
        if (quiet_) return;
        platform::gui::ShowMessageBox(&w_, text, caption, platform::gui::BoxButtons::kOk,
                                      platform::gui::BoxIcon::kError);
        return;
    }
    // Without the window: it may be gone by the time the GUI thread gets to the box. The box
    // waits for a modal window open then (a dialog, an earlier box), and it runs from the
    // event loop: what other threads post meanwhile (the window's own answer to the failure,
    // such as the end of a recording, and the control port's requests) is not held up behind
    // it.
    platform::gui::PostToGuiOutsideModal([caption, text] {
        platform::gui::ShowMessageBox(nullptr, text, caption, platform::gui::BoxButtons::kOk,
                                      platform::gui::BoxIcon::kError);
    });
}

std::string CMainWnd::WindowNotifier::LastMessage() const {
    std::lock_guard<std::mutex> hold(lastLock_);
    return last_;
}

CNotifier& CMainWnd::GetNotifier() { return notifier_; }

void CMainWnd::ShowFailure(std::size_t notesBefore, const char* fallback) {
    // The engine usually says why; a controller that refuses silently still gets a box.
    if (notifier_.Count() != notesBefore) return;
    platform::gui::ShowMessageBox(this, fallback, kFailureCaption, platform::gui::BoxButtons::kOk,
                                  platform::gui::BoxIcon::kError);
}

// ---- Recording ----

std::string CMainWnd::RecordingsFolder() {
    if (paths_.dataFolder.empty()) return {};
    const std::filesystem::path folder = paths_.dataFolder / "recordings";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);  // a failure leaves the dialog's own choice
    return ec ? std::string() : folder.string();
}

int CMainWnd::StartRecording(const std::string& path, bool showFailure) {
    // Once the exit has begun no recording starts: its saves may have ended the last one
    // already, and would leave a new one unclosed.
    if (path.empty() || dsp_ == nullptr || ExitBegun()) return 0;
    // A recording of a receiver that delivers nothing would hold nothing.
    if (ReceivesNothing()) {
        if (showFailure) ShowNoSamplesRefusal();
        return 0;
    }
    const int r = std::clamp(status_.DdcSamplingRateIdx, 0, CStatus::kSampleRates - 1);
    dsp_->SetRecordBits(r == kWidestRate ? 16 : 24);
    dsp_->SetRecordFileTime(static_cast<std::int64_t>(RecordMinutes(status_, r)) * 60);
    const std::size_t notes = notifier_.Count();
    notifier_.SetQuiet(!showFailure);
    const int started = dsp_->StartRecording(path);
    notifier_.SetQuiet(false);
    if (started == 0) {
        if (showFailure) ShowFailure(notes, "The recording could not be started.");
        return 0;
    }
    recBar_.SetLength(dsp_->GetRecordFileLimit());
    // The receiver's front end, rate and source stay as they are until STOP.
    Check(190)->SetEnabled(false);
    SetCenterMode(0);
    if (display_.IsCreated()) display_.EnableZoomBar(0);
    status_.FileMode = 1;
    EnableConverterControls(false);
    ShowTransport(false, false, true);
    EnableFrontEndButtons(false);
    EnableAttenuatorButtons(false);
    Check(210)->SetEnabled(false);
    Check(211)->SetEnabled(false);
    EnableRateButtons(false);
    EnableStepArrows(false, false, false);
    recordPath_ = path;
    status_.Recording = 1;
    return 1;
}

void CMainWnd::ShowNoSamplesRefusal() {
    // Appended in turn: g++ 12 at -O1 takes a chain of + on a temporary for a copy out of
    // bounds (-Warray-bounds).
    std::string text = kNoSamplesRecordingText;
    text.append("\n\n").append(noSamplesReason_).append(kNoSamplesRecordingAdvice);
    platform::gui::ShowMessageBox(this, text, kFailureCaption, platform::gui::BoxButtons::kOk,
                                  platform::gui::BoxIcon::kError);
}

void CMainWnd::OnRecord() {
    if (status_.Recording != 0) return;
    // Said before a name is asked for, which would be given for nothing.
    if (ReceivesNothing()) {
        ShowNoSamplesRefusal();
        return;
    }
    platform::gui::FileDialogCall call;
    call.save = true;
    call.filter = kWavFilter;
    call.defaultExt = "wav";
    call.startFolder = RecordingsFolder();
    call.overwritePrompt = true;
    const auto path = platform::gui::ShowFileDialog(this, call);
    if (!path || ExitBegun()) return;
    // The control port is answered while the dialog is open (nothing else starts a recording
    // then): its recording runs on, and the name given here is shown, not dropped.
    if (status_.Recording != 0) {
        std::string text =
            "The recording could not be started: a recording started over the control port is "
            "running, into ";
        text += recordPath_;
        text += ".\n\nNothing was recorded into ";
        text += *path;
        text += "; STOP ends the running recording.";
        platform::gui::ShowMessageBox(this, text, kFailureCaption, platform::gui::BoxButtons::kOk,
                                      platform::gui::BoxIcon::kError);
        return;
    }
    StartRecording(*path);
}

void CMainWnd::StopRecordAndPlay() {
    ShowTransport(true, false, false);
    if (status_.Recording != 0) {
        if (dsp_ != nullptr) dsp_->StopRecording();
        EnableFrontEndButtons(true);
        Check(210)->SetEnabled(receiverPresent_);
        if (receiverPresent_) {
            EnableAttenuatorButtons(true);
            Check(190)->SetEnabled(true);
        }
        Check(211)->SetEnabled(true);
        EnableRateButtons(true);
        for (int id : {186, 187, 270, 271}) Icon(id)->SetEnabled(true);
        if (display_.IsCreated()) display_.EnableZoomBar(1);
        status_.FileMode = 0;
        status_.Recording = 0;
        UpdateTuneArrows();
        // The receiver stayed on the recording's centre while the band was moved digitally:
        // it now goes where the window shows the band, and the digital shift ends.
        SetCenterFrequency(status_.CenterFreq, false);
    }
    if (status_.Playing != 0) {
        if (dsp_ != nullptr) dsp_->StopPlayback();
        if (audio_ != nullptr) audio_->SetPlaybackClock(false);
        status_.Playing = 0;
    }
    memList_.SetLiveClock(1);
}

void CMainWnd::OnStop() {
    if (status_.Recording == 0 && status_.Playing == 0) return;
    if (status_.InputSource == kSourceReceiver) EnableConverterControls(true);
    StopRecordAndPlay();
}

void CMainWnd::OnRecordingEndedByItself(const std::string& path) {
    // A STOP, or a STOP and another recording (a new name: names are never reused), may have
    // come between the failure and this call.
    if (status_.Recording == 0 || path != recordPath_) return;
    OnStop();
}

// ---- Playback ----

void CMainWnd::OnPlaybackEndedByItself() {
    // A STOP, or a STOP and PLAY, may have come between the end and this call.
    CDspInput* input = Input();
    if (status_.Playing == 0 || input == nullptr || input->GetPlaybackEnded() == 0) return;
    OnStop();
    // No spectrum follows the last one: both displays are emptied rather than left showing it
    // as if it were live. Reconfiguring drops what their queues still hold (a frame made of
    // the last blocks would otherwise come after the emptying), and empties the main one.
    if (display_.IsCreated()) display_.Reconfigure();
    if (secDisplay_.IsCreated()) {
        secDisplay_.Reconfigure();
        secDisplay_.ClearTracesAndRedraw();
    }
    OnSMeterTimer();
}

int CMainWnd::OpenPlaybackFile(const std::string& path) {
    if (dsp_ == nullptr) return 0;
    if (status_.PlaybackOpen != 0) {
        dsp_->ClosePlayback();
        status_.PlaybackOpen = 0;
    }
    Transport(kPlay)->SetDown(false);
    const std::size_t notes = notifier_.Count();
    if (dsp_->OpenPlayback(path) == 0) {
        Transport(kPlay)->SetEnabled(false);
        ShowFailure(notes, "The recording could not be opened.");
        return 0;
    }
    // The file's centre, rate and front end now stand in the settings.
    Transport(kPlay)->SetEnabled(true);
    Check(190)->SetEnabled(false);
    SetCenterMode(0);
    if (display_.IsCreated()) display_.EnableZoomBar(0);
    status_.FileMode = 1;
    LoadBitstreamForRate(status_.DdcSamplingRateIdx, false);
    dsp_->RefreshMainDisplay();
    dsp_->RefreshSecDisplay();
    SetAttenuator(status_.AttenuatorIdx);
    ShowFrontEndButtons();
    ApplyPreampDither();
    ApplyPreselector();
    status_.FreqOffset = 0;
    dsp_->SetFrequencyOffset(0);
    SetCenterFrequencyKhz(status_.CenterFreq / 1000.0);
    if (display_.IsCreated()) {
        display_.UpdateFilterMarks();
        display_.UpdateScale();
        display_.ClearTraces();
    }
    if (secDisplay_.IsCreated()) {
        secDisplay_.UpdateScale();
        secDisplay_.ClearTraces();
    }
    RefreshMainDisplay();
    status_.PlaybackLoaded = 1;
    const int r = std::clamp(status_.DdcSamplingRateIdx, 0, CStatus::kSampleRates - 1);
    recBar_.SetMode(1);
    if (CDspInput* input = Input()) {
        recBar_.SetLength(static_cast<std::uint64_t>(std::max<std::int64_t>(0, input->GetPlaybackLength())));
        recBar_.SetPosition(static_cast<std::uint64_t>(std::max<std::int64_t>(0, input->GetPlaybackPosition())));
    }
    recBar_.SetTimes(static_cast<std::time_t>(status_.PlaybackStartTime), status_.CurrentRateKsps,
                     r == kWidestRate ? 2 : 3);
    EnableFrontEndButtons(false);
    EnableAttenuatorButtons(false);
    Check(210)->SetEnabled(receiverPresent_);
    Check(211)->SetEnabled(true);
    EnableRateButtons(false);
    Check(190)->SetEnabled(false);
    for (int id : {260, 261, 270, 271}) Icon(id)->SetEnabled(false);
    status_.PlaybackOpen = 1;
    SetCenterFrequencyKhz(status_.CenterFreq / 1000.0);
    if (status_.CenterFreq > kConverterCentreHz) sMeter_.SetConverterScale(1);
    return 1;
}

int CMainWnd::ClosePlaybackFile() {
    StopRecordAndPlay();
    if (status_.PlaybackOpen != 0) {
        if (dsp_ != nullptr) dsp_->ClosePlayback();
        SelectDownConverter(0);
        recBar_.SetMode(0);
        status_.PlaybackOpen = 0;
    }
    return 1;
}

int CMainWnd::StartPlayback() {
    if (dsp_ == nullptr) return 0;
    EnableConverterControls(false);
    if (audio_ != nullptr) {
        audio_->SetPlaybackClock(true);
        audio_->StopSound();
        audio_->RestartFadeIn();
    }
    const std::size_t notes = notifier_.Count();
    if (dsp_->StartPlayback() == 0) {
        if (audio_ != nullptr) audio_->SetPlaybackClock(false);
        ShowFailure(notes, "The recording could not be played.");
        return 0;
    }
    dsp_->RefreshMainDisplay();
    dsp_->RefreshSecDisplay();
    status_.Playing = 1;
    memList_.SetLiveClock(0);
    Transport(kStop)->SetEnabled(true);
    Transport(kStop)->SetDown(false);
    Transport(kPlay)->SetDown(true);
    const int g = ModeGroupOf(status_.DemIdx);
    SetFilterBandwidth(g, status_.DemBwIdx[static_cast<std::size_t>(g)]);
    if (dlgFreq_ && dlgFreq_->IsVisible()) dlgFreq_->SetFocus();
    return 1;
}

void CMainWnd::OnPlay() {
    if (status_.Playing == 0 && status_.PlaybackOpen != 0) StartPlayback();
}

void CMainWnd::OnFile() {
    if (status_.InputSource == kSourceNetwork) {
        OnServerAddress();
        return;
    }
    if (status_.InputSource != kSourceWav) return;
    StopRecordAndPlay();
    platform::gui::FileDialogCall call;
    call.filter = kWavFilter;
    call.defaultExt = "wav";
    call.initialName = "*.wav";
    call.startFolder = RecordingsFolder();
    const auto path = platform::gui::ShowFileDialog(this, call);
    if (!path || OpenPlaybackFile(*path) == 0) return;
    SetAutoNotch(0);
    SetCwPeak(0);
    if (dsp_ != nullptr) dsp_->SetNotchEnable(0);
    if (secDisplay_.IsCreated()) secDisplay_.HideNotch();
    StartPlayback();
}

void CMainWnd::SetPlaybackLoop(std::uint64_t start, std::uint64_t end) {
    if (status_.PlaybackOpen == 0) return;
    if (CDspInput* input = Input())
        input->SetPlaybackLoop(static_cast<std::int64_t>(start), static_cast<std::int64_t>(end));
}

void CMainWnd::SeekPlayback(std::uint64_t position) {
    if (status_.PlaybackOpen == 0) return;
    if (CDspInput* input = Input()) input->SeekPlayback(static_cast<std::int64_t>(position));
}

}  // namespace ui::mainwnd
