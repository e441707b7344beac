// Where samples come from and at what rate: the receiver, a WAV recording or a server; the
// rate buttons with the converter configuration each rate loads; the active controller and
// the buttons each source leaves usable.
#include <algorithm>
#include <array>
#include <cassert>
#include <cstdio>
#include <string>

#include "engine/control/tolvane_dsp.h"
#include "engine/receiver/dsp_input.h"
#include "platform/gui/boxes.h"
#include "platform/gui/gui_system.h"
#include "ui/main/audio_stage.h"
#include "ui/main/main_wnd.h"
#include "ui/main/tuning_tables.h"

namespace ui::mainwnd {

namespace {
constexpr int kAm = 0, kDrm = 7, kUser = 8;
// Rate index 0..4 in kS/s at the nominal 80 MHz ADC clock.
constexpr std::array<int, CStatus::kSampleRates> kRateKsps = {125, 250, 500, 1000, 2000};
// The converter configuration file of each rate.
constexpr std::array<const char*, CStatus::kSampleRates> kBitstreamNames = {
    "tolvane125k24v21", "tolvane250k24v21", "tolvane500k24v21", "tolvane1m24v21", "tolvane2m24v21"};

// fileError: the loader's words for a file that is there but was refused (rc 1), else empty.
std::string BitstreamMessage(int rc, const char* name, const std::string& fileError) {
    if (rc == 1) {
        return "FPGA Bitstream file " + std::string(name) +
               (fileError.empty() ? " not found." : " not read: " + fileError + ".") +
               "\nPlease check that all the installation files are in the Tolvane folder.";
    }
    char text[256];
    switch (rc) {
        case 2: std::snprintf(text, sizeof text, "I/O Error during FPGA Bitstream %s download.", name); break;
        case 3: std::snprintf(text, sizeof text, "Can't donwload FPGA Bitstream %s before firmware.", name); break;
        default: std::snprintf(text, sizeof text, "FPGA Bitstream %s download error (rc=%d)", name, rc); break;
    }
    return text;
}
}  // namespace

// ---- Controllers ----

void CMainWnd::SetControllers(CTolvaneDsp* local, CTolvaneDsp* remote, CTolvaneOut* output) {
    localDsp_ = local;
    remoteDsp_ = remote;
    output_ = output;
    MakeActive(local);
}

void CMainWnd::MakeActive(CTolvaneDsp* dsp) {
    if (dsp == nullptr) return;
    // The controller left behind stops delivering spectra before the displays are rebuilt for
    // the new one: its input may be stopped, but its workers still empty their queues. A
    // callback is swapped under its queue's lock, so no delivery is under way once it returns.
    if (dsp_ != nullptr && dsp_ != dsp) {
        dsp_->SetMainSpectrumCallback(nullptr, nullptr);
        dsp_->SetSecSpectrumCallback(nullptr, nullptr);
    }
    if (output_ != nullptr) dsp->AttachOutput(output_);
    SetDsp(dsp);
}

void CMainWnd::StopInput(CTolvaneDsp* dsp) {
    if (dsp != nullptr && dsp->GetInput() != nullptr) dsp->GetInput()->Stop();
}

// ---- Buttons ----

void CMainWnd::ShowSourceButtons(int source) {
    for (int k = 0; k < 3; ++k) Check(210 + k)->SetCheck(k == source);
}

void CMainWnd::ShowRateButtons(int rateIndex) {
    for (int k = 0; k < CStatus::kSampleRates; ++k) Check(200 + k)->SetCheck(k == rateIndex);
}

void CMainWnd::EnableRateButtons(bool enabled) {
    for (int k = 0; k < CStatus::kSampleRates; ++k) Check(200 + k)->SetEnabled(enabled);
}

void CMainWnd::EnableFrontEndButtons(bool enabled) {
    for (int id : {176, 166, 167}) Check(id)->SetEnabled(enabled);
}

void CMainWnd::EnableAttenuatorButtons(bool enabled) {
    for (int k = 0; k < 4; ++k) Check(150 + k)->SetEnabled(enabled);
}

void CMainWnd::EnableStepArrows(bool cfStep, bool centre, bool offset) {
    for (int id : {186, 187}) Icon(id)->SetEnabled(cfStep);
    for (int id : {260, 261}) Icon(id)->SetEnabled(centre);
    for (int id : {270, 271}) Icon(id)->SetEnabled(offset);
}

C3SButton* CMainWnd::Transport(int id) { return dynamic_cast<C3SButton*>(ChildById(id)); }

void CMainWnd::EnableConverterControls(bool enabled) {
    if (dlgFreq_ == nullptr) return;
    dlgFreq_->EnableConverterControls(enabled ? 1 : 0);
    dlgFreq_->Refresh();
}

void CMainWnd::ShowTransport(bool stopDown, bool playDown, bool recordDown) {
    Transport(kStop)->SetDown(stopDown);
    Transport(kPlay)->SetDown(playDown);
    Transport(kRecord)->SetDown(recordDown);
}

// ---- Source ----

int CMainWnd::SelectSource(int source, bool start) {
    if (source < kSourceReceiver || source > kSourceNetwork) return 0;
    const int old = status_.InputSource;
    int target = source;
    // The result of the preparation: 0 when the settings could not be applied (the rate's
    // configuration failed and has said so), which ends a start-up.
    int prepared = 1;
    // 1. What leaving the old source needs, by the source asked for.
    switch (source) {
        case kSourceReceiver:
            if (old == kSourceNetwork) {
                StopInput(remoteDsp_);
                MakeActive(localDsp_);
            }
            if (old == kSourceWav) {
                RestoreFrontEnd();
                // The centre of the last file played; an input that played none keeps ours.
                if (CDspInput* input = Input(); input != nullptr && input->GetCenterFrequency() != 0)
                    status_.CenterFreq = input->GetCenterFrequency();
                status_.FreqOffset = 0;
            }
            prepared = ApplySettings();
            if (netmsg_) netmsg_->Show(platform::gui::ShowCmd::kHide);
            if (receiverPresent_) {
                Icon(213)->SetEnabled(false);
                EnableFrontEndButtons(true);
            } else {
                Icon(213)->SetEnabled(true);
                target = kSourceWav;
                // Entering the WAV source keeps the user's front end aside, whichever way.
                if (old != kSourceWav) SaveFrontEnd();
            }
            break;
        case kSourceWav:
            if (old == kSourceWav) return 1;
            SaveFrontEnd();
            if (old == kSourceNetwork) {
                StopInput(remoteDsp_);
                MakeActive(localDsp_);
            }
            prepared = ApplySettings();
            if (netmsg_) netmsg_->Show(platform::gui::ShowCmd::kHide);
            Icon(213)->SetEnabled(true);
            EnableFrontEndButtons(false);
            break;
        default:
            if (old == kSourceWav) RestoreFrontEnd();
            if (netmsg_) netmsg_->Show(platform::gui::ShowCmd::kShowNoActivate);
            Icon(213)->SetEnabled(true);
            EnableFrontEndButtons(true);
            break;
    }
    // 2.
    ShowSourceButtons(target);
    if (target == old) return prepared;
    // 3. Common to every new source.
    status_.InputSource = target;
    status_.FileMode = target == kSourceWav ? 1 : 0;
    ShowTransport(true, false, false);
    Transport(kStop)->SetEnabled(true);
    Transport(kPlay)->SetEnabled(false);
    SetZoom(0);
    Label("VCom")->SetText(vcomOpen_ ? "VCom On" : "VCom Off");
    const bool display = display_.IsCreated();
    if (target == kSourceWav) {
        // 4. A recording: nothing on the front end or the rate can change.
        if (display) display_.SetNetworkSource(0);
        SelectDownConverter(0);
        EnableConverterControls(false);
        Icon(213)->SetEnabled(true);
        Check(190)->SetEnabled(false);
        SetCenterMode(0);
        if (display) display_.EnableZoomBar(0);
        Transport(kRecord)->SetEnabled(false);
        StopInput(localDsp_);
        StopInput(remoteDsp_);
        Check(340 + kDrm)->SetEnabled(true);
        Check(340 + kUser)->SetEnabled(true);
        MakeActive(localDsp_);
        if (display) display_.ClearTraces();
        if (secDisplay_.IsCreated()) secDisplay_.ClearTraces();
        if (dsp_ != nullptr) dsp_->ResetAgc();
        EnableAttenuatorButtons(false);
        EnableRateButtons(false);
        for (int id : {186, 187, 260, 261}) Icon(id)->SetEnabled(false);
        if (audio_ != nullptr) audio_->SetAdaptiveResampling(audio_->HasCable());
        Icon(213)->SetText("File..");
    } else if (target == kSourceReceiver) {
        // 5. The receiver: the user's front end and rate again.
        if (display) display_.SetNetworkSource(0);
        EnableConverterControls(true);
        recBar_.SetMode(0);
        if (status_.PlaybackLoaded != 0) {
            status_.PlaybackLoaded = 0;
            ClosePlaybackFile();
            LoadBitstreamForRate(status_.DdcSamplingRateIdx, false);
            SetAttenuator(status_.AttenuatorIdx);
            ApplyPreselector();
            ApplyPreampDither();
            if (dsp_ != nullptr) dsp_->SetFrequencyOffset(0);
            SetCenterFrequency(status_.CenterFreq, false);
            if (display) {
                display_.UpdateFilterMarks();
                display_.UpdateScale();
            }
            RefreshMainDisplay();
        }
        Icon(213)->SetEnabled(false);
        Icon(213)->SetText("File..");
        Check(190)->SetEnabled(true);
        if (display) display_.EnableZoomBar(1);
        Transport(kRecord)->SetEnabled(true);
        EnableFrontEndButtons(true);
        EnableAttenuatorButtons(true);
        Check(210)->SetEnabled(true);
        Check(211)->SetEnabled(true);
        EnableRateButtons(true);
        Icon(186)->SetEnabled(true);
        Icon(187)->SetEnabled(true);
        UpdateTuneArrows();
        Icon(270)->SetEnabled(true);
        Icon(271)->SetEnabled(true);
        if (audio_ != nullptr) audio_->SetAdaptiveResampling(true);
        StopInput(remoteDsp_);
        Check(340 + kDrm)->SetEnabled(true);
        Check(340 + kUser)->SetEnabled(true);
        MakeActive(localDsp_);
        if (audio_ != nullptr) audio_->StopSound();
        if (start && dsp_ != nullptr) {
            dsp_->OnInputChanged();
            dsp_->StartInput("");
            dsp_->ResetAgc();
            if (audio_ != nullptr) audio_->RestartFadeIn();
        }
    } else {
        // 6. A server: the connection itself comes from the address dialog or a request.
        ClosePlaybackFile();
        if (display) display_.SetNetworkSource(1);
        SelectDownConverter(0);
        EnableConverterControls(false);
        if (status_.DemIdx == kDrm || status_.DemIdx == kUser) OnModeButton(kAm);
        Check(340 + kDrm)->SetEnabled(false);
        Check(340 + kUser)->SetEnabled(false);
        Icon(213)->SetText("Addr");
        Icon(213)->SetEnabled(true);
        Check(190)->SetEnabled(true);
        if (display) display_.EnableZoomBar(1);
        Transport(kRecord)->SetEnabled(false);
        EnableFrontEndButtons(true);
        EnableAttenuatorButtons(true);
        EnableRateButtons(true);
        Icon(186)->SetEnabled(true);
        Icon(187)->SetEnabled(true);
        UpdateTuneArrows();
        Icon(270)->SetEnabled(true);
        Icon(271)->SetEnabled(true);
        if (audio_ != nullptr) audio_->SetAdaptiveResampling(true);
        StopInput(localDsp_);
        MakeActive(remoteDsp_);
    }
    // A played file's rate and front end, which stood in the settings, have just given way
    // to the user's (leaving the WAV source for a server): the buttons, the current rate and
    // with it the frequency bar and the span show the new source's.
    const int rate = std::clamp(status_.DdcSamplingRateIdx, 0, CStatus::kSampleRates - 1);
    // A receiver that receives nothing has no rate to show: any rate button tries again.
    ShowRateButtons(ReceivesNothing() ? -1 : rate);
    if (ReceivesNothing()) Label("File")->SetText(kNoSamplesStripText);
    ShowFrontEndButtons();
    SetCurrentRate(rate);
    if (display_.IsCreated()) display_.UpdateScale();
    UpdateSpanLabel();
    return prepared;
}

// ---- Rate ----

int CMainWnd::SetSampleRate(int rateIndex) {
    if (rateIndex < 0 || rateIndex >= CStatus::kSampleRates) return 0;
    status_.DdcSamplingRateIdx = rateIndex;
    // A rate that fails leaves DdcSamplingRateIdx at the rate loaded in its place.
    const int loaded = LoadBitstreamForRate(rateIndex, true);
    // The tuned frequency becomes the centre.
    status_.CenterFreq -= status_.FreqOffset;
    status_.FreqOffset = 0;
    if (dsp_ != nullptr) dsp_->SetFrequencyOffset(0);
    SetCenterFrequencyKhz(status_.CenterFreq / 1000.0);
    if (display_.IsCreated()) {
        display_.UpdateFilterMarks();
        display_.UpdateScale();
    }
    RefreshMainDisplay();
    if (audio_ != nullptr) audio_->ResetNoiseReducer();
    return loaded;
}

void CMainWnd::SetCurrentRate(int rateIndex) {
    assert(rateIndex >= 0 && rateIndex < CStatus::kSampleRates);
    CDspInput* input = Input();
    const double clockRatio = input != nullptr ? input->GetAdcClockRatio() : 1.0;
    status_.CurrentRateKsps = kRateKsps[static_cast<std::size_t>(rateIndex)] * clockRatio;
}

int CMainWnd::ConfigureRate(int rateIndex) {
    const int rc = dsp_ != nullptr ? dsp_->SetSampleRate(rateIndex) : 0;
    // Only the receiver's own converter tells whether a rate loads at the next start; a
    // server loads its own.
    if (dsp_ != nullptr && dsp_ != localDsp_) return rc;
    const unsigned bit = 1u << static_cast<unsigned>(rateIndex);
    if (rc != 0) {
        // The rate would fail again at the next start: the exit saves the last that loaded
        // in its place (RateToSave).
        failedRates_ |= bit;
    } else {
        loadedRate_ = rateIndex;
        failedRates_ &= ~bit;
        noSamplesReason_.clear();
    }
    return rc;
}

void CMainWnd::ResumeAfterLoad(bool restart) {
    if (dsp_ == nullptr) return;
    dsp_->OnInputChanged();
    if (audio_ != nullptr) audio_->RestartFadeIn();
    dsp_->SetBandwidthIndex(status_.DemBwIdx[static_cast<std::size_t>(ModeGroupOf(status_.DemIdx))]);
    if (audio_ != nullptr) audio_->StopSound();
    if (restart) {
        if (status_.InputSource != kSourceNetwork) dsp_->StartInput("");
        dsp_->RefreshSecDisplay();
    }
}

void CMainWnd::ShowReceivingNothing(std::string reason) {
    noSamplesReason_ = std::move(reason);
    ShowRateButtons(-1);
    // No spectrum follows the last one: the displays are emptied rather than left showing it
    // as if it were live. Set up afresh first, which drops the blocks their queues still
    // hold: those would draw one more spectrum after the emptying.
    RefreshMainDisplay();
    if (dsp_ != nullptr) dsp_->RefreshSecDisplay();
    if (display_.IsCreated()) display_.ClearTraces();
    if (secDisplay_.IsCreated()) secDisplay_.ClearTracesAndRedraw();
    if (ReceivesNothing()) Label("File")->SetText(kNoSamplesStripText);
    OnSMeterTimer();
}

int CMainWnd::LoadBitstreamForRate(int rateIndex, bool restart) {
    if (rateIndex < 0 || rateIndex >= CStatus::kSampleRates) return 0;
    const auto r = static_cast<std::size_t>(rateIndex);
    platform::gui::BeginWaitCursor();
    ShowRateButtons(rateIndex);
    SetCurrentRate(rateIndex);
    if (restart) StopInput(localDsp_ != nullptr ? localDsp_ : dsp_);
    // What loaded and what failed is known before the box, whose loop may run the exit
    // (RateToSave) and the control port.
    const int rc = ConfigureRate(rateIndex);
    if (rc == 0) {
        platform::gui::EndWaitCursor();
        if (Label("File")->Text() == kNoSamplesStripText) Label("File")->SetText("");
        ResumeAfterLoad(restart);
        return 1;
    }
    const auto why = [this](int rate, int code) {
        CDspInput* input = Input();
        return BitstreamMessage(code, kBitstreamNames[static_cast<std::size_t>(rate)],
                                input != nullptr ? input->BitstreamFileError() : std::string());
    };
    std::string text = why(rateIndex, rc);
    // While a file is played or recorded the receiver's input loads nothing, and a failure
    // there leaves the converter as it was.
    const bool receiver = dsp_ == localDsp_ && status_.FileMode == 0;
    if (receiver) {
        // The failed load has left the converter without a configuration: the receiver
        // delivers nothing until one loads. The last rate that loaded takes the failed one's
        // place, in the settings and on the buttons, once it has loaded again.
        const int back = loadedRate_;
        const std::string ksps = std::to_string(kRateKsps[static_cast<std::size_t>(back)]) + " kS/s";
        status_.DdcSamplingRateIdx = back;
        int backRc = rc;
        if (back != rateIndex) {
            ShowRateButtons(back);
            SetCurrentRate(back);
            backRc = ConfigureRate(back);
        }
        if (backRc == 0) {
            text += "\n\nThe receiver is back on " + ksps + ", the last rate that loaded.";
            ResumeAfterLoad(restart);
        } else if (back != rateIndex) {
            text += "\n\nThe last rate that loaded, " + ksps + ", did not load either: " +
                    why(back, backRc) +
                    "\n\nThe receiver delivers no samples until a rate loads: choose one to try again.";
            ShowReceivingNothing("Neither the FPGA configuration of " + std::to_string(kRateKsps[r]) +
                                 " kS/s (" + kBitstreamNames[r] + ") nor that of " + ksps + " (" +
                                 kBitstreamNames[static_cast<std::size_t>(back)] + ") could be loaded.");
        } else {
            ShowReceivingNothing("The FPGA configuration of " + ksps + " (" + kBitstreamNames[r] +
                                 ") could not be loaded.");
        }
    }
    platform::gui::EndWaitCursor();
    platform::gui::ShowMessageBox(nullptr, text, kBitstreamErrorCaption, platform::gui::BoxButtons::kOk,
                                  platform::gui::BoxIcon::kError);
    return 0;
}

}  // namespace ui::mainwnd
