// Where the receiver listens: centre and offset, the step arrows and the wheel, the keyed
// frequency, centre mode, the down-converter and the ADC clock calibration.
#include <algorithm>
#include <cmath>

#include "engine/control/tolvane_dsp.h"
#include "engine/receiver/acq_board_tables.h"
#include "engine/receiver/dsp_input.h"
#include "ui/main/main_wnd.h"
#include "ui/main/tuning_tables.h"

namespace ui::mainwnd {

namespace {
// The ADC clock of an uncalibrated receiver, Hz.
constexpr int kNominalAdcClockHz = 80000000;
constexpr int kInputSourceNetwork = 2;
}  // namespace

CDspInput* CMainWnd::Input() const { return dsp_ != nullptr ? dsp_->GetInput() : nullptr; }

bool CMainWnd::IsFileModeActive() { return InFileMode(); }
bool CMainWnd::IsRetuning() { return retuning_; }

// Frequencies are added and subtracted in 64 bits and brought back into an int's range: a
// centre and offset from a settings file or a recording may lie near either end of it.
int CMainWnd::GetTunedFrequency() const {
    return ClampHzToInt(std::int64_t{status_.CenterFreq} - status_.FreqOffset);
}

void CMainWnd::ShowTunedFrequency() {
    const int tuned = GetTunedFrequency();
    freq_.SetFrequency(tuned);
    memList_.SetFrequency(tuned);
}

void CMainWnd::SetCenterFrequency(int hz, bool rescale) {
    if (dsp_ == nullptr) return;
    // The input clamps the value and stores it as CenterFreq.
    dsp_->SetFrequency(hz);
    CDspInput* input = Input();
    if (InFileMode()) {
        // The recorded band cannot move: the wideband shifter moves it to the new centre.
        const std::int64_t recorded = input != nullptr ? input->GetCenterFrequency() : 0;
        dsp_->SetInputShift(input != nullptr ? ClampHzToInt(recorded - status_.CenterFreq) : 0);
    } else {
        dsp_->SetInputShift(0);
        if (input != nullptr) input->ApplyFrequency();
    }
    ShowTunedFrequency();
    UpdateTuneArrows();
    dsp_->ResetDemodulator();
    if (rescale && display_.IsCreated()) display_.UpdateScale();
}

void CMainWnd::SetCenterFrequencyKhz(double kHz) {
    if (const auto hz = ScaleToWholeHz(kHz, 1000.0)) SetCenterFrequency(*hz, false);
}

void CMainWnd::SetFrequencyOffset(int hz) {
    status_.FreqOffset = hz;
    if (dsp_ != nullptr) dsp_->SetFrequencyOffset(hz);
    ShowTunedFrequency();
}

bool CMainWnd::TuneTo(double kHz) {
    const auto hz = ScaleToWholeHz(kHz, 1000.0);
    CDspInput* input = Input();
    if (!hz || dsp_ == nullptr || input == nullptr || input->IsFrequencyInRange(*hz) == 0)
        return false;
    if (InFileMode()) {
        SetFrequencyOffset(ClampHzToInt(std::int64_t{status_.CenterFreq} - *hz));
        // The display pans to keep the tuned frequency in view while the retuning flag is up;
        // the pan moves the centre and leaves the tuned frequency where it was asked.
        retuning_ = true;
        if (display_.IsCreated()) display_.Refresh();
        retuning_ = false;
        return true;
    }
    // A live receiver is always centred on the target.
    SetCenterFrequency(*hz, false);
    status_.FreqOffset = 0;
    ShowTunedFrequency();
    if (display_.IsCreated()) display_.UpdateScale();
    dsp_->SetFrequencyOffset(0);
    if (display_.IsCreated()) display_.UpdateFilterMarks();
    return true;
}

int CMainWnd::TryOffset(int candidate) {
    CDspInput* input = Input();
    if (input == nullptr || dsp_ == nullptr) return 0;
    const int tuned = ClampHzToInt(std::int64_t{status_.CenterFreq} - candidate);
    if (input->IsFrequencyInRange(tuned) == 0) return 0;
    if (!display_.IsCreated() || !display_.IsFrequencyVisible(candidate)) return -1;
    SetFrequencyOffset(candidate);
    display_.UpdateScale();
    display_.UpdateFilterMarks();
    return 1;
}

void CMainWnd::StepOffset(int direction) {
    const int group = ModeGroupOf(status_.DemIdx);
    const int idx = std::clamp(status_.DemWhStepIdx[static_cast<std::size_t>(group)], 0, 8);
    const int step = WheelStepTable[static_cast<std::size_t>(idx)];
    // Down (direction < 0) raises the offset, so the tuned frequency falls.
    const int move = direction < 0 ? step : -step;
    if (InFileMode() || status_.TuneMode == 0) {
        if (TryOffset(ClampHzToInt(std::int64_t{status_.FreqOffset} + move)) >= 0) return;
    }
    SetCenterFrequency(ClampHzToInt(std::int64_t{status_.CenterFreq} - move), true);
}

void CMainWnd::WheelTune(int delta, unsigned) {
    const int d = status_.MouseWheelReverse != 0 ? -delta : delta;
    StepOffset(d >= 1 ? -1 : +1);
}

void CMainWnd::StepFrequencyDigit(int digit, int wheelDelta) {
    if (digit < 0 || digit > 7) return;
    const int d = status_.MouseWheelReverse != 0 ? -wheelDelta : wheelDelta;
    int value = 1;
    for (int k = 0; k < digit; ++k) value *= 10;
    if (d > 0) value = -value;
    if (InFileMode() || status_.TuneMode == 0) {
        if (TryOffset(ClampHzToInt(std::int64_t{status_.FreqOffset} - value)) >= 0) return;
    }
    SetCenterFrequency(ClampHzToInt(std::int64_t{status_.CenterFreq} + value), true);
}

void CMainWnd::StepCenter(int direction) {
    const int step = CfStepTable[static_cast<std::size_t>(std::clamp(status_.CFStepIdx, 0, 11))];
    const int move = direction < 0 ? -step : step;
    SetCenterFrequency(ClampHzToInt(std::int64_t{status_.CenterFreq} + move), true);
}

void CMainWnd::StepCfIndex(int direction) {
    status_.CFStepIdx = std::clamp(status_.CFStepIdx + direction, 0, 11);
    ShowCfStep(status_.CFStepIdx);
}

void CMainWnd::StepWheelIndex(int direction) {
    auto& idx = status_.DemWhStepIdx[static_cast<std::size_t>(ModeGroupOf(status_.DemIdx))];
    idx = std::clamp(idx + direction, 0, 8);
    ShowWheelStep(idx);
}

void CMainWnd::ShowCfStep(int index) {
    index = std::clamp(index, 0, 11);
    Icon(186)->SetEnabled(index > 0);
    Icon(187)->SetEnabled(index < 11);
    Label("CFStep")->SetText(CfStepCaption(CfStepTable[static_cast<std::size_t>(index)]));
    UpdateTuneArrows();
}

void CMainWnd::ShowWheelStep(int index) {
    index = std::clamp(index, 0, 8);
    Icon(188)->SetEnabled(index > 0);
    Icon(189)->SetEnabled(index < 8);
    Label("WheelStep")->SetText(WheelStepCaption(WheelStepTable[static_cast<std::size_t>(index)]));
}

void CMainWnd::UpdateTuneArrows() {
    CDspInput* input = Input();
    const bool on =
        !InFileMode() && input != nullptr && input->IsFrequencyInRange(status_.CenterFreq) != 0;
    Icon(260)->SetEnabled(on);
    Icon(261)->SetEnabled(on);
}

void CMainWnd::SetCenterMode(int on) {
    status_.TuneMode = on != 0 ? 1 : 0;
    Check(190)->SetCheck(on != 0);
    if (on != 0 && dsp_ != nullptr) {
        // The controller folds the offset into the centre and clears it.
        dsp_->SetTuneMode(1);
        SetCenterFrequency(status_.CenterFreq, false);
        dsp_->SetFrequencyOffset(0);
        if (display_.IsCreated()) {
            display_.UpdateFilterMarks();
            display_.UpdateScale();
        }
    }
    UpdateCalButtons();
}

void CMainWnd::SelectDownConverter(int index) {
    if (index < 0 || index > CStatus::kDownConverters) return;
    // The receiver's own frequency under the old converter; an LO above the signal (L < 0)
    // inverts the spectrum.
    const auto receiverHz = [](long long displayed, long long lo) {
        return lo >= 0 ? displayed - lo : -displayed - lo;
    };
    const auto displayedHz = [](long long receiver, long long lo) {
        return lo >= 0 ? receiver + lo : -receiver - lo;
    };
    const long long r = receiverHz(status_.CenterFreq, status_.ConverterOffset);
    status_.ExtDCOffsetIdx = index;
    if (index > 0) {
        status_.ConverterOffset = status_.ExtDCOffset[static_cast<std::size_t>(index - 1)];
        status_.ConverterGain = status_.ExtDCGain[static_cast<std::size_t>(index - 1)] * 0.001;
    } else {
        status_.ConverterOffset = 0;
        status_.ConverterGain = 0.0;
    }
    sMeter_.SetConverterScale(status_.ConverterOffset != 0 ? 1 : 0);
    const long long f = displayedHz(r, status_.ConverterOffset);
    SetCenterFrequency(static_cast<int>(std::clamp<long long>(f, INT32_MIN, INT32_MAX)), true);
    UpdateCalButtons();
}

void CMainWnd::UpdateCalButtons() {
    bool cal = false;
    bool clr = false;
    if (status_.InputSource == kInputSourceNetwork) {
        CDspInput* input = Input();
        if (status_.TuneMode == 1 && status_.ConverterOffset == 0 &&
            status_.Unauthenticated.load() == 0 && input != nullptr) {
            const bool nominal =
                std::llround(input->GetAdcClockKHz() * 1000.0) == kNominalAdcClockHz;
            cal = nominal;
            clr = !nominal;
        }
    } else if (status_.TuneMode == 1 && status_.ExtDCOffsetIdx == 0) {
        cal = status_.AdcSamplingRate == kNominalAdcClockHz;
        clr = !cal;
    }
    Icon(191)->SetEnabled(cal);
    Icon(192)->SetEnabled(clr);
}

void CMainWnd::OnCal() {
    CDspInput* input = Input();
    if (input == nullptr) return;
    const double a = status_.CenterFreq / 1000.0;
    const double b = std::floor(a + 0.5);
    if (a <= 0.0 || b <= 0.0) return;  // no carrier to calibrate on at 0 Hz
    const double clockKHz = input->GetAdcClockKHz() * b / a;
    input->SetAdcClock(clockKHz);
    status_.AdcSamplingRate = static_cast<int>(std::llround(clockKHz * 1000.0));
    SetCenterFrequencyKhz(b);
    if (display_.IsCreated()) display_.UpdateScale();
    UpdateCalButtons();
}

void CMainWnd::OnCalClr() {
    CDspInput* input = Input();
    if (input == nullptr) return;
    input->ResetAdcClock();
    status_.AdcSamplingRate = kNominalAdcClockHz;
    SetCenterFrequencyKhz(status_.CenterFreq / 1000.0);
    if (display_.IsCreated()) display_.UpdateScale();
    UpdateCalButtons();
}

}  // namespace ui::mainwnd
