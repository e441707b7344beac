// CMainWnd: the controls that shape the spectrum and waterfall displays, and the owner
// operations the controls call.
#include <algorithm>
#include <array>
#include <cassert>
#include <cstdio>

#include "engine/control/tolvane_dsp.h"
#include "platform/gui/gui_system.h"
#include "ui/main/main_wnd.h"
#include "ui/main/span_label.h"

namespace ui::mainwnd {

namespace {

// The reference level stays within these, dB.
constexpr int kRefLevelTop = 20;
constexpr int kRefLevelBottom = -150;

// Prints two doubles through a printf format into a 64-byte buffer; snprintf cuts longer text
// short, and the format must take exactly two double arguments.
std::string Format(const char* format, double a, double b) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

}  // namespace

// Stores the level as given, without clamping, then enables each arrow only if one more step stays
// within kRefLevelBottom..kRefLevelTop; with a step of 10, a level of -140 keeps the down arrow
// (it can still reach -150) while -145 greys it.
void CMainWnd::SetRefLevel(int level) {
    status_.RefLevel = level;
    const int step = kScaleSteps[static_cast<std::size_t>(std::clamp(status_.RefScaleIdx, 0, 4))];
    const bool down = level - step >= kRefLevelBottom;
    const bool up = level + step <= kRefLevelTop;
    // The arrows beside the plot act only on the spectrum view (display function 0); in the
    // waterfall they stay greyed whatever the level.
    const bool spectrum = status_.DispFnIdx == 0;
    Icon(180)->SetEnabled(down);
    Icon(181)->SetEnabled(up);
    // The arrows beside the display: 262 lowers the level, 263 raises it.
    Icon(262)->SetEnabled(spectrum && down);
    Icon(263)->SetEnabled(spectrum && up);
    Label("RefLev")->SetText(std::to_string(level));
    // Either display may not exist yet when settings are restored, so each is told only once it
    // has been created.
    if (display_.IsCreated()) display_.ApplySettings();
    if (secDisplay_.IsCreated()) secDisplay_.ApplyLevels();
}

// Clamps the index to 0..4 and greys the scale arrow at each end. It then re-runs SetRefLevel,
// because the new step size decides which level arrows may stay enabled.
void CMainWnd::SetRefScale(int index) {
    index = std::clamp(index, 0, 4);
    status_.RefScaleIdx = index;
    Icon(182)->SetEnabled(index > 0);
    Icon(183)->SetEnabled(index < 4);
    Label("Scale")->SetText(std::to_string(kScaleSteps[static_cast<std::size_t>(index)]));
    SetRefLevel(status_.RefLevel);
}

void CMainWnd::RefreshMainDisplay() {
    if (dsp_ != nullptr) dsp_->RefreshMainDisplay();
    // The label and the span arrows are recomputed after every refresh, because the bin range and
    // plot width they read may have changed.
    UpdateSpanLabel();
}

// Writes "span / bin width" for the current source. n is the number of bins actually drawn: the
// smaller of the plot's pixel width and the bin count. It is 0 before the display exists or when
// its bin range is empty.
void CMainWnd::UpdateSpanLabel() {
    // Bins shown across the main plot: one a column, within the band the display can slide
    // over (the middle 80 % of the transform).
    const int n = display_.IsCreated() && display_.LastBin() >= display_.FirstBin()
                      ? std::min(display_.Plot().ClientRect().Width(), display_.LastBin() - display_.FirstBin() + 1)
                      : 0;
    std::string text;
    // Zoom source: the arrows walk zoomIdx_ from 0 to IfWidthIdx, and Step() is the bin width in
    // kHz, so a step of 0.01 with n = 800 reads "8.000 / 10.00", the span in kHz over the Hz per
    // bin.
    if (Check(372)->GetCheck()) {
        Icon(184)->SetEnabled(zoomIdx_ > 0);
        Icon(185)->SetEnabled(zoomIdx_ < status_.IfWidthIdx);
        const double binKHz = display_.IsCreated() ? display_.Step() : 0.0;
        text = Format("%.3f / %.2f", binKHz * 1000 * n * 0.001, binKHz * 1000);
    } else {
        Icon(184)->SetEnabled(status_.MainFFTIdx > 0);
        Icon(185)->SetEnabled(status_.MainFFTIdx < status_.MainWidthIdx);
        // Main source: the bin width comes in millihertz, so w = 50000 with n = 800 gives 4e7 *
        // 1e-6 = "40.0" kHz of span and "50.0" Hz a bin.
        const double w = BinWidthMilliHz(status_.DdcSamplingRateIdx, status_.MainFFTIdx);
        text = Format("%.1f / %.1f", w * n * 1e-6, w * 0.001);
    }
    Label("Span")->SetText(text);
}

// Moves one index of whichever source Check 372 selects, clamped to its allowed range, so a step
// past either end leaves the index unchanged. The refresh then redraws and resets the arrows and
// the label.
void CMainWnd::StepSpan(int direction) {
    if (Check(372)->GetCheck()) {
        zoomIdx_ = std::clamp(zoomIdx_ + direction, 0, status_.IfWidthIdx);
        display_.SetIfSpanIndex(zoomIdx_);
    } else {
        status_.MainFFTIdx = std::clamp(status_.MainFFTIdx + direction, 0, status_.MainWidthIdx);
    }
    RefreshMainDisplay();
}

// Any non-zero f means waterfall. The display takes the general settings before the function
// switch, and the closing SetRefLevel re-greys the side arrows, which depend on DispFnIdx.
void CMainWnd::SetDisplayFunction(int f, bool fromButton) {
    f = f != 0 ? 1 : 0;
    // A second click on "WFall" turns the waterfall's direction round.
    if (fromButton && f == 1 && status_.DispFnIdx == 1) status_.RevWF = status_.RevWF != 0 ? 0 : 1;
    status_.DispFnIdx = f;
    Check(360)->SetCheck(f == 0);
    Check(361)->SetCheck(f == 1);
    if (display_.IsCreated()) {
        display_.ApplySettings();
        display_.SetDisplayFunction(f);
    }
    const bool waterfall = f == 1;
    Icon(362)->SetEnabled(waterfall);
    for (const char* name : {"Vel", "Brightness", "Contrast"}) Slider(name)->SetEnabled(waterfall);
    // Max hold is forced off and its button greyed while the waterfall shows; going back to the
    // spectrum hides the palette dialog and the picker.
    if (waterfall) {
        if (display_.IsCreated()) display_.SetMaxHold(false);
        Check(1114)->SetCheck(false);
    } else {
        dlgPalette_.HideDialog();
        picker_.HideDialog();
    }
    Check(1114)->SetEnabled(!waterfall);
    SetRefLevel(status_.RefLevel);
}

// Indexes outside the palette count are ignored; index 11 also opens the picker once the palette
// has been applied.
void CMainWnd::SetPalette(int index) {
    if (index < 0 || index >= CStatus::kPalettes) return;
    status_.PaletteIDX = index;
    ApplyPalette(index);
    if (index == 11) picker_.ShowDialog();
}

// Shows the palette and restores the brightness and contrast stored for it. Each value goes
// through its slider and is read back, so the display gets the value as the slider holds it after
// SetValue.
void CMainWnd::ApplyPalette(int index) {
    assert(index >= 0 && index < CStatus::kPalettes);
    if (display_.IsCreated()) display_.SetPalette(palettes_.Table(index));
    CBitmapSliderV* b = Slider("Brightness");
    b->SetValue(status_.PalBright[static_cast<std::size_t>(index)]);
    SetBrightness(static_cast<int>(b->GetValue()));
    CBitmapSliderV* c = Slider("Contrast");
    c->SetValue(status_.PalContrast[static_cast<std::size_t>(index)]);
    SetContrast(static_cast<int>(c->GetValue()));
}

// Pushes the recomputed table only when palette 11 is the selected one; while another palette
// shows, its edits wait for ApplyPalette.
void CMainWnd::UserPaletteChanged() {
    // The picker computes a first palette when it opens, before the display exists.
    if (display_.IsCreated() && status_.PaletteIDX == 11) display_.SetPalette(palettes_.Table(11));
}

void CMainWnd::OnPalette() { dlgPalette_.ShowDialog(); }

void CMainWnd::SetBrightness(int v) {
    if (display_.IsCreated()) display_.SetBrightness(v);
}

void CMainWnd::SetContrast(int v) {
    if (display_.IsCreated()) display_.SetContrast(v);
}

void CMainWnd::SetWaterfallSpeed(int v) {
    // Clamped to 0..255 and stored even when the display does not exist yet.
    status_.WFVel = std::clamp(v, 0, 255);
    if (display_.IsCreated()) display_.SetWaterfallSpeed(status_.WFVel);
}

void CMainWnd::SetMainAvgOn(int on, int value) {
    // Off sends an averaging value of 0 to the controller. The value itself is not stored here;
    // OnMainAvgSlider keeps it in MainAvgVal.
    status_.AvgMainEnable = on != 0;
    Check(280)->SetCheck(on != 0);
    Slider("MainAvg")->SetEnabled(on != 0);
    if (dsp_ != nullptr) dsp_->SetMainAveraging(on != 0 ? value : 0);
}

void CMainWnd::SetSecAvgOn(int on, int value) {
    status_.AvgSecEnable = on != 0;
    Check(290)->SetCheck(on != 0);
    Slider("SecAvg")->SetEnabled(on != 0);
    if (dsp_ != nullptr) dsp_->SetSecAveraging(on != 0 ? value : 0);
}

void CMainWnd::SetZoom(int on) {
    // The check is set before the refresh, because UpdateSpanLabel reads Check 372 to pick the
    // span source.
    Check(372)->SetCheck(on != 0);
    if (display_.IsCreated()) display_.SetSpectrumSource(on != 0 ? 1 : 0);
    if (dsp_ != nullptr) dsp_->SetSpectrumSource(on != 0 ? 1 : 0);
    RefreshMainDisplay();
}

void CMainWnd::SetSnap(int index) {
    // Only 0..3 are accepted, matching the four entries CreateDropDowns adds; the button shows
    // checked for any snap except the first.
    if (index < 0 || index > 3) return;
    CChkButtonDrop* snap = Drop(1118);
    snap->List().SelectItem(index);
    status_.SnapIdx = index;
    snap->SetCheck(index != 0);
}

void CMainWnd::SetFftPhases(int index) {
    if (index < 0 || index > 2) return;
    Drop(1117)->List().SelectItem(index);
    // The list selection is updated even for the current index, but the display is reconfigured
    // only on a real change.
    if (index == status_.MainFFTPhasesIdx) return;
    status_.MainFFTPhasesIdx = index;
    if (display_.IsCreated()) display_.Reconfigure();
}

// ---- Owner operations ----

ui::controls::SliderWheelStates CMainWnd::GetSliderWheelStates() const {
    ui::controls::SliderWheelStates s;
    s.mainAvgOn = status_.AvgMainEnable != 0;
    s.secAvgOn = status_.AvgSecEnable != 0;
    s.noiseBlankerOn = status_.NBEnable != 0;
    s.noiseReductionOn = status_.NREnable != 0;
    // The volume state is read from the button, and it counts as unchecked when id 320 is missing
    // or is not a check button.
    auto* volume = dynamic_cast<CChkButton*>(ChildById(320));
    s.volumeChecked = volume != nullptr && volume->GetCheck();
    s.waterfallShown = status_.DispFnIdx == 1;
    return s;
}

void CMainWnd::OnMainAvgSlider() {
    status_.MainAvgVal = static_cast<int>(Slider("MainAvg")->GetValue());
    // Re-applies with the current enable flag, so moving the slider while averaging is off only
    // stores the value.
    SetMainAvgOn(status_.AvgMainEnable, status_.MainAvgVal);
}

void CMainWnd::OnSecAvgSlider() {
    status_.SecAvgVal = static_cast<int>(Slider("SecAvg")->GetValue());
    SetSecAvgOn(status_.AvgSecEnable, status_.SecAvgVal);
}

void CMainWnd::OnNoiseBlankerSlider() {
    status_.NBVal = static_cast<int>(Slider("NoiseBlanker")->GetValue());
    SetNoiseBlankerLevel(status_.NBVal);
}
void CMainWnd::OnNoiseRedSlider() {
    status_.NRVal = static_cast<int>(Slider("NoiseRed")->GetValue());
    SetNoiseReductionLevel(status_.NRVal);
}
void CMainWnd::OnVolumeSlider() {
    status_.VolVal = static_cast<int>(Slider("Volume")->GetValue());
    ApplyVolume(status_.VolVal);
}

void CMainWnd::OnVelSlider() { SetWaterfallSpeed(static_cast<int>(Slider("Vel")->GetValue())); }

// A slider move keeps the value for the palette shown; the wheel zones do not.
void CMainWnd::OnBrightnessSlider() {
    const int v = static_cast<int>(Slider("Brightness")->GetValue());
    // The index is clamped, so the write always lands in entries 0..11 even when PaletteIDX holds
    // a bad value.
    status_.PalBright[static_cast<std::size_t>(std::clamp(status_.PaletteIDX, 0, 11))] = v;
    SetBrightness(v);
}

void CMainWnd::OnContrastSlider() {
    const int v = static_cast<int>(Slider("Contrast")->GetValue());
    status_.PalContrast[static_cast<std::size_t>(std::clamp(status_.PaletteIDX, 0, 11))] = v;
    SetContrast(v);
}

void CMainWnd::ShowListButtons(int index) {
    // Exactly one of buttons 400..404 is checked; an index outside 0..4 clears them all.
    for (int k = 0; k < 5; ++k) Check(400 + k)->SetCheck(k == index);
}

void CMainWnd::ShowAllButton(int checked) { Check(405)->SetCheck(checked != 0); }

// After a recall: the passband display takes the recalled bandwidth's scale, and both
// displays start again from the controller's spectra at the new settings (the passband
// display drops the trace it drew at the old bandwidth).
void CMainWnd::RefreshDisplays() {
    // The passband scale is updated first so that the refreshed spectra are drawn to it; without a
    // controller, the main display redraws what it already holds.
    if (secDisplay_.IsCreated()) secDisplay_.UpdateScale();
    if (dsp_ != nullptr) {
        dsp_->RefreshMainDisplay();
        dsp_->RefreshSecDisplay();
    } else if (display_.IsCreated()) {
        display_.Refresh();
    }
}

void CMainWnd::MessageBeep() { platform::gui::Beep(); }

}  // namespace ui::mainwnd
