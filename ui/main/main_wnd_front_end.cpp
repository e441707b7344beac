// The receiver's front end: attenuator, preamplifier, dither and preselector, and the copy of
// them kept while a WAV file is the source.
#include <algorithm>

#include "engine/control/tolvane_dsp.h"
#include "engine/receiver/dsp_input.h"
#include "ui/main/main_wnd.h"

namespace ui::mainwnd {

namespace {
// S-meter calibration offsets in dB with the ADC preamplifier on and off.
constexpr double kSmeterCalPreampOn = -7.5;
constexpr double kSmeterCalPreampOff = -4.0;
}  // namespace

void CMainWnd::SetAttenuator(int index) {
    index = std::clamp(index, 0, 3);
    status_.AttenuatorIdx = index;
    for (int k = 0; k < 4; ++k) Check(150 + k)->SetCheck(k == index);
    if (CDspInput* input = Input()) input->SetAttenuator(index);
}

void CMainWnd::ApplyPreampDither() {
    status_.SmeterCalOffset = status_.AdcPreamp != 0 ? kSmeterCalPreampOn : kSmeterCalPreampOff;
    // A recording or a playback file fixes the front end: no command reaches the receiver.
    if (status_.FileMode > 0) return;
    if (CDspInput* input = Input()) input->SetAdcFlags(status_.AdcPreamp, status_.AdcDither);
}

void CMainWnd::SetPreampAndDither(int preamp, int dither) {
    status_.AdcPreamp = preamp != 0 ? 1 : 0;
    status_.AdcDither = dither != 0 ? 1 : 0;
    Check(166)->SetCheck(status_.AdcPreamp != 0);
    Check(167)->SetCheck(status_.AdcDither != 0);
    ApplyPreampDither();
}

void CMainWnd::ApplyPreselector() {
    if (CDspInput* input = Input()) input->SetPreselector(status_.Preselector);
}

void CMainWnd::RefreshInputControls() {
    if (receiverPresent_) {
        ApplyPreampDither();
        SetAttenuator(status_.AttenuatorIdx);
        ApplyPreselector();
    } else {
        Check(210)->SetEnabled(false);
    }
    if (display_.IsCreated())
        display_.SetWaterfallSpeed(status_.DispFnIdx == 1 ? status_.WFVel : 255);
    layoutReady_ = true;
}

void CMainWnd::ShowFrontEndButtons() {
    for (int k = 0; k < 4; ++k) Check(150 + k)->SetCheck(k == status_.AttenuatorIdx);
    Check(166)->SetCheck(status_.AdcPreamp != 0);
    Check(167)->SetCheck(status_.AdcDither != 0);
    Check(176)->SetCheck(status_.Preselector != 0);
}

void CMainWnd::SaveFrontEnd() {
    keptFrontEnd_ = {status_.AdcPreamp, status_.AdcDither, status_.Preselector,
                     status_.AttenuatorIdx, status_.DdcSamplingRateIdx};
}

void CMainWnd::RestoreFrontEnd() { keptFrontEnd_.RestoreInto(status_); }

void CMainWnd::FrontEnd::RestoreInto(CStatus& s) const {
    s.AdcPreamp = preamp;
    s.AdcDither = dither;
    s.Preselector = preselector;
    s.AttenuatorIdx = attenuator;
    // A played file's rate must not become the receiver's.
    s.DdcSamplingRateIdx = rate;
}

}  // namespace ui::mainwnd
