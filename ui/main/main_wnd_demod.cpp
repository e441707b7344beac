// How the receiver demodulates: the mode buttons and their per-group memory of bandwidth,
// passband, AGC and wheel step; AGC and volume; noise blanker and reduction; AFC, notch, CW
// peak, audio switches and the S-meter detector.
#include <algorithm>

#include "engine/control/tolvane_dsp.h"
#include "ui/main/audio_stage.h"
#include "ui/main/main_wnd.h"
#include "ui/main/tuning_tables.h"

namespace ui::mainwnd {

namespace {
// Each constant is a mode index, and the matching mode button's id is 340 plus that index.
constexpr int kCw = 2, kRtty = 3, kUsb = 4, kLsb = 5, kFm = 6, kDrm = 7, kUser = 8;
// The AGC buttons are 240 to 243, so kAgcOff selects button 243.
constexpr int kAgcOff = 3;
// With the AGC off the audio needs this much more gain to reach the level the AGC gives.
constexpr double kAgcOffGainDb = 50.0;
// Only DRM and User take the branch in SetDemodMode that switches off and greys out AFC, audio,
// noise reduction and Drake AGC.
bool MutesSoundCard(int mode) { return mode == kDrm || mode == kUser; }
}  // namespace

int CMainWnd::GetDemodMode() const { return status_.DemIdx; }

double CMainWnd::GetSignalLevel() {
    // With no DSP the meter reads the no-signal constant.
    return dsp_ != nullptr ? dsp_->GetSMeterValue() : CSMeterView::kNoSignalDbm;
}

void CMainWnd::OnModeButton(int mode) {
    // Modes outside 0 to 8 are ignored instead of clamped.
    if (mode < 0 || mode > kUser) return;
    if (mode == status_.DemIdx) {
        // A second press reverses CW or RTTY; other modes ignore it.
        if (mode == kCw) {
            status_.CwReverse = status_.CwReverse != 0 ? 0 : 1;
            UpdateCwReverse();
        } else if (mode == kRtty) {
            status_.RttyReverse = status_.RttyReverse != 0 ? 0 : 1;
            UpdateRttyReverse();
        }
        return;
    }
    if (!MutesSoundCard(status_.DemIdx)) rememberedMuted_ = !Check(320)->GetCheck();
    status_.DemIdx = mode;
    SetDemodMode(mode);
}

// The caption, and the output shift (the pitch, negated when reversed) while the mode is the
// one demodulated: set in another mode it would put that mode's audio at the wrong place.
void CMainWnd::UpdateCwReverse() {
    // The caption marks a reversed mode with a leading slash.
    Check(340 + kCw)->SetCaption(status_.CwReverse != 0 ? "/CW" : "CW");
    if (dsp_ != nullptr && status_.DemIdx == kCw) dsp_->SetModeShift(kCw);
}
void CMainWnd::UpdateRttyReverse() {
    Check(340 + kRtty)->SetCaption(status_.RttyReverse != 0 ? "/RTTY" : "RTTY");
    if (dsp_ != nullptr && status_.DemIdx == kRtty) dsp_->SetModeShift(kRtty);
}

void CMainWnd::SetDemodMode(int mode) {
    // The mode is clamped, so SetDemodMode also accepts values that OnModeButton would reject.
    mode = std::clamp(mode, 0, kUser);
    for (int k = 0; k <= kUser; ++k) Check(340 + k)->SetCheck(k == mode);
    const int g = ModeGroupOf(mode);
    const auto gi = static_cast<std::size_t>(g);
    // The bandwidth, AGC and wheel step are all restored from the new group's stored indices.
    SetFilterBandwidth(g, status_.DemBwIdx[gi]);
    if (audio_ != nullptr) audio_->RestartFadeIn();
    if (dsp_ != nullptr) {
        dsp_->SetDemodulator(mode);
        dsp_->SetModeShift(mode);
    }
    SetAgcMode(status_.DemAgcIdx[gi]);
    ShowWheelStep(status_.DemWhStepIdx[gi]);
    // Only modes 0 and 1 leave AM splatter rejection as it is. Every other mode turns it off.
    if (mode > 1) SetAmSplatterRejection(0);

    const bool fm = mode == kFm;
    if (MutesSoundCard(mode)) {
        SetAfc(0);
        Check(304)->SetEnabled(false);
        Check(320)->SetEnabled(false);
        SetAudioOn(0);
        // NREnable is cleared in the status. The other branch only re-enables the noise reduction
        // button, so it stays off after returning to a normal mode.
        status_.NREnable = 0;
        SetNoiseReductionOn(0);
        Check(310)->SetEnabled(false);
        SetAgcDrakeMode(0);
        Check(232)->SetEnabled(false);
    } else {
        Check(304)->SetEnabled(fm);
        // AFC runs only in FM. In other modes the stored AFCEnable is kept but not applied.
        SetAfc(fm ? status_.AFCEnable : 0);
        Check(232)->SetEnabled(true);
        SetAgcDrakeMode(status_.AGCDrakeMode);
        Check(310)->SetEnabled(true);
        SetAudioOn(rememberedMuted_ ? 0 : 1);
        Check(320)->SetEnabled(true);
    }
    // In DRM only the first two AGC buttons, 240 and 241, are disabled.
    Check(240)->SetEnabled(mode != kDrm);
    Check(241)->SetEnabled(mode != kDrm);

    UpdateSpanLabel();
    if (Check(372)->GetCheck() && display_.IsCreated()) {
        // The demodulator's carrier shift: USB and LSB listen 1.5 kHz beside the carrier.
        const double shiftHz = mode == kUsb ? 1500.0 : mode == kLsb ? -1500.0 : 0.0;
        // For example, in USB with FreqOffset 500 Hz, the view offset is (1500 - 500) / 1000 = 1.0
        // kHz.
        display_.SetViewOffset((shiftHz - status_.FreqOffset) / 1000.0);
        display_.UpdateFilterMarks();
    }
}

void CMainWnd::SetFilterBandwidth(int group, int index) {
    // Both indices are clamped before they index the FltFc and FltBw tables.
    group = std::clamp(group, 0, CStatus::kDemodulatorGroups - 1);
    index = std::clamp(index, 0, CStatus::kBandwidthIndices - 1);
    for (int k = 0; k < CStatus::kBandwidthIndices; ++k) Check(219 + k)->SetCheck(k == index);
    if (audio_ != nullptr) audio_->RestartFadeIn();
    if (dsp_ != nullptr) dsp_->SetBandwidthIndex(index);
    if (audio_ != nullptr) audio_->StopSound();
    const auto g = static_cast<std::size_t>(group), i = static_cast<std::size_t>(index);
    // The passband comes from the stored centre and width for this group and bandwidth index. The
    // noise reducer is reset after the passband changes.
    if (dsp_ != nullptr) dsp_->UpdatePassband(status_.FltFc[g][i], status_.FltBw[g][i]);
    if (audio_ != nullptr) audio_->ResetNoiseReducer();
    UpdateSpanLabel();
}

void CMainWnd::SetAgcMode(int agc) {
    agc = std::clamp(agc, 0, kAgcOff);
    for (int k = 0; k <= kAgcOff; ++k) Check(240 + k)->SetCheck(k == agc);
    if (dsp_ != nullptr) dsp_->SetAgcMode(agc);
    // Whole dB, truncated toward zero: -105 (tenths) gives -10 dB.
    const int v = status_.VolVal / 10;
    if (audio_ == nullptr) return;
    // With the AGC off, main and cable volumes both get the extra gain; for example, -10 dB
    // becomes 40 dB. With the AGC on, the cable volume is set to 0.
    if (agc == kAgcOff) {
        audio_->SetMainVolume(v + kAgcOffGainDb);
        audio_->SetCableVolume(v + kAgcOffGainDb);
    } else {
        audio_->SetMainVolume(v);
        audio_->SetCableVolume(0.0);
    }
}

void CMainWnd::ApplyVolume(int value) {
    // Unlike SetAgcMode, the volume here keeps its tenths, so -105 gives -10.5 dB. With the AGC
    // on, the cable volume is left at the value SetAgcMode set.
    const double x = value * 0.1;
    if (audio_ == nullptr) return;
    if (status_.DemAgcIdx[static_cast<std::size_t>(ModeGroupOf(status_.DemIdx))] == kAgcOff) {
        audio_->SetMainVolume(x + kAgcOffGainDb);
        audio_->SetCableVolume(x + kAgcOffGainDb);
    } else {
        audio_->SetMainVolume(x);
    }
}

void CMainWnd::SetAgcDrakeMode(int on) {
    Check(232)->SetCheck(on != 0);
    if (dsp_ != nullptr) dsp_->SetAgcDrakeMode(on != 0 ? 1 : 0);
}

void CMainWnd::SetAmSplatterRejection(int on) {
    if (dsp_ != nullptr) dsp_->SetAmRejectEnable(on != 0 ? 1 : 0);
}

void CMainWnd::SetNoiseBlankerOn(int on) {
    Check(300)->SetCheck(on != 0);
    if (auto* s = Slider("NoiseBlanker")) s->SetEnabled(on != 0);
    // Only the stored blanker type is switched. The other types keep whatever state
    // SetNoiseBlankerType last gave them.
    if (dsp_ != nullptr) dsp_->SetNoiseBlanker(status_.NBType, on != 0 ? 1 : 0);
}

void CMainWnd::SetNoiseBlankerType(int type) {
    status_.NBType = std::clamp(type, 0, 2);
    for (int k = 0; k < 3; ++k) Check(301 + k)->SetCheck(k == status_.NBType);
    // At most the chosen blanker runs, and only while the blanker is on.
    if (dsp_ != nullptr)
        for (int k = 0; k < 3; ++k)
            dsp_->SetNoiseBlanker(k, k == status_.NBType && status_.NBEnable != 0 ? 1 : 0);
}

void CMainWnd::SetNoiseBlankerLevel(int value) {
    if (dsp_ != nullptr) dsp_->SetNoiseBlankerLevel(value);
}

void CMainWnd::SetNoiseReductionOn(int on) {
    Check(310)->SetCheck(on != 0);
    if (auto* s = Slider("NoiseRed")) s->SetEnabled(on != 0);
    if (audio_ == nullptr) return;
    // The reducer is reset before enabling so it starts without state from earlier audio.
    if (on != 0) audio_->ResetNoiseReducer();
    audio_->SetNoiseReduction(on != 0);
}

void CMainWnd::SetNoiseReductionLevel(int value) {
    // The slider value is scaled by 0.01, so 75 becomes 0.75.
    if (audio_ != nullptr) audio_->SetNoiseReductionLevel(value * 0.01);
}

void CMainWnd::SetAudioOn(int on) {
    Check(320)->SetCheck(on != 0);
    if (audio_ != nullptr) audio_->SetMainMuted(on == 0);
}

void CMainWnd::SetSmeterDetector(int mode) {
    status_.SmtrMode = std::clamp(mode, 0, 1);
    Check(251)->SetCheck(status_.SmtrMode == 0);
    Check(252)->SetCheck(status_.SmtrMode == 1);
    if (dsp_ != nullptr) dsp_->SetSmeterMode(status_.SmtrMode);
}

void CMainWnd::SetAfc(int on) {
    if (on != 0) {
        // AFC follows the signal by moving the offset: centre mode would undo it.
        SetCenterMode(0);
        Check(190)->SetEnabled(false);
    } else if (!InFileMode() && receiverPresent_) {
        Check(190)->SetEnabled(true);
    }
    Check(304)->SetCheck(on != 0);
    if (dsp_ != nullptr) dsp_->SetAfcEnable(on != 0 ? 1 : 0);
}

void CMainWnd::SetAutoNotch(int on) {
    Check(374)->SetCheck(on != 0);
    if (auto* d = dlgAutoNotch_.get()) {
        // Turning the notch on shows its dialog without taking focus and sends the dialog's gain.
        // Later slider changes arrive through ApplyAutoNotch.
        if (on != 0) {
            d->Show(platform::gui::ShowCmd::kShowNoActivate);
            if (dsp_ != nullptr) dsp_->SetAutoNotchGain(d->GetValue());
        } else {
            d->Show(platform::gui::ShowCmd::kHide);
        }
    }
    if (dsp_ != nullptr) dsp_->SetAutoNotch(on != 0 ? 1 : 0);
}

void CMainWnd::SetCwPeak(int on) {
    Check(375)->SetCheck(on != 0);
    if (auto* d = dlgCwPeak_.get()) {
        if (on != 0) {
            d->Show(platform::gui::ShowCmd::kShowNoActivate);
            if (dsp_ != nullptr) dsp_->SetCwPeakGain(d->GetValue());
        } else {
            d->Show(platform::gui::ShowCmd::kHide);
        }
    }
    if (dsp_ != nullptr) dsp_->SetCwPeak(on != 0 ? 1 : 0);
}

void CMainWnd::ApplyAutoNotch() {
    // This is the handler for kAutoNotchMessage in OnSliderMessage. It does nothing without a DSP
    // or a dialog.
    if (dsp_ != nullptr && dlgAutoNotch_) dsp_->SetAutoNotchGain(dlgAutoNotch_->GetValue());
}

void CMainWnd::ApplyCwPeak() {
    if (dsp_ != nullptr && dlgCwPeak_) dsp_->SetCwPeakGain(dlgCwPeak_->GetValue());
}

void CMainWnd::SetPbtNotch(int notch) {
    // Index 0 checks button 370, and any other value checks button 371.
    Check(370)->SetCheck(notch == 0);
    Check(371)->SetCheck(notch != 0);
    secDisplay_.SetNotchMode(notch);
}

void CMainWnd::EnableAudioDelay(int on) {
    // Only positive values enable the delay; zero and negatives disable it.
    status_.StrDelayEn = on > 0 ? 1 : 0;
    if (dsp_ != nullptr) dsp_->SetStreamDelayEnable(status_.StrDelayEn);
}

void CMainWnd::SetFmDeemphasisTau(int tau) {
    status_.FMDeEmphTau = tau;
    // The time constant is always stored but is applied only while de-emphasis is on.
    // EnableFmDeemphasis sends 0 to turn it off and the stored value to turn it on.
    if (status_.FMDeEmphEnable != 0 && dsp_ != nullptr) dsp_->SetFmDeemphasis(tau);
}

void CMainWnd::EnableFmDeemphasis(int on) {
    status_.FMDeEmphEnable = on != 0 ? 1 : 0;
    if (dsp_ != nullptr) dsp_->SetFmDeemphasis(on != 0 ? status_.FMDeEmphTau : 0);
}

void CMainWnd::SetUpperMute(int on, int levelDbm) {
    if (dsp_ != nullptr) dsp_->SetMuteAbove(on, levelDbm);
}

void CMainWnd::SetSquelch(int on, int levelDbm) {
    if (dsp_ != nullptr) dsp_->SetSquelch(on, levelDbm);
}

void CMainWnd::SetSMeterUnits(int dbuv) { sMeter_.SetDbuV(dbuv != 0 ? 1 : 0); }

void CMainWnd::RestartFadeIn() {
    if (audio_ != nullptr) audio_->RestartFadeIn();
}

}  // namespace ui::mainwnd
