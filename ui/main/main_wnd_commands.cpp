// The window's command map: every button's id to its handler, searched in order (the first
// entry holding an id serves); the sliders' messages; close; and the About box.
#include <algorithm>
#include <cstdio>

#include "engine/control/tolvane_dsp.h"
#include "engine/receiver/dsp_input.h"
#include "engine/receiver/lib_functions.h"
#include "platform/gui/gui_thread.h"
#include "ui/controls/about_dlg.h"
#include "ui/display/markers_log.h"
#include "ui/main/main_wnd.h"
#include "ui/main/span_label.h"
#include "ui/main/tuning_tables.h"

namespace ui::mainwnd {

namespace {
// The spectrum's reference level moves by the scale step of RefScaleIdx, dB.
int ScaleStep(const CStatus& s) { return kScaleSteps[static_cast<std::size_t>(std::clamp(s.RefScaleIdx, 0, 4))]; }
std::size_t Group(const CStatus& s) { return static_cast<std::size_t>(ModeGroupOf(s.DemIdx)); }
constexpr const char* kSoftwareVersion = "v5.0b - V5 alpha version";
}  // namespace

// Each handler reads a button's state before it changes anything: "!checked" is the negation
// of the state the press found.
const std::vector<CMainWnd::CommandEntry>& CMainWnd::CommandMap() {
    using W = CMainWnd;
    // The table is built once, on the first call, and shared by every window. A handler receives
    // the pressed id, so for the range 150 to 153 a press on 152 gives index 2 after subtracting
    // the range's first id.
    static const std::vector<CommandEntry> map = {
        {144, 144, "OnExit", [](W& w, int) { w.RequestExit(); }},
        {146, 146, "OnMinimize", [](W& w, int) { w.OnMinimize(); }},
        {147, 147, "OnMaximize", [](W& w, int) { w.OnMaximize(); }},
        {148, 148, "OnAbout", [](W& w, int) { w.OnAbout(); }},
        {150, 153, "OnAttenuator",
         [](W& w, int id) {
             // Id 150 gives index 0 and 153 gives 3. The status records the index before the
             // attenuator is set.
             w.status_.AttenuatorIdx = id - 150;
             w.SetAttenuator(id - 150);
         }},
        {410, 412, "OnFftOption", [](W& w, int id) { w.SetFftPhases(id - 410); }},
        {154, 164, "OnUnusedCommand", [](W&, int) {}},
        {340, 348, "OnDemodMode", [](W& w, int id) { w.OnModeButton(id - 340); }},
        {219, 225, "OnBandwidth",
         [](W& w, int id) {
             // Bandwidth is remembered per mode group, not per mode. SetDemodMode reads DemBwIdx
             // for the new group, so switching modes restores the choice last made in that group.
             const std::size_t g = Group(w.status_);
             w.status_.DemBwIdx[g] = id - 219;
             w.SetFilterBandwidth(static_cast<int>(g), id - 219);
         }},
        // A second entry for the attenuator ids, never reached: the first one serves.
        {150, 153, "OnAttenuator (second)", [](W&, int) {}},
        // The operation stores DispFnIdx: it compares it first, a second "WFall" reversing the
        // waterfall.
        {360, 361, "OnDisplayFunction", [](W& w, int id) { w.SetDisplayFunction(id - 360, true); }},
        {370, 371, "OnPbtNotch",
         [](W& w, int id) {
             w.status_.SecDispFnIdx = id - 370;
             w.SetPbtNotch(id - 370);
         }},
        {240, 243, "OnAgc",
         [](W& w, int id) {
             // AGC is also stored per mode group. SetDemodMode reapplies it from DemAgcIdx
             // whenever the mode changes.
             w.status_.DemAgcIdx[Group(w.status_)] = id - 240;
             w.SetAgcMode(id - 240);
         }},
        {301, 303, "OnNoiseBlankerType", [](W& w, int id) { w.SetNoiseBlankerType(id - 301); }},
        {1116, 1117, "OnUnusedCommand", [](W&, int) {}},
        {165, 165, "OnUnusedCommand", [](W&, int) {}},
        {180, 180, "OnRefLevelDown", [](W& w, int) { w.SetRefLevel(w.status_.RefLevel - ScaleStep(w.status_)); }},
        {181, 181, "OnRefLevelUp", [](W& w, int) { w.SetRefLevel(w.status_.RefLevel + ScaleStep(w.status_)); }},
        {184, 184, "OnSpanDown", [](W& w, int) { w.OnSpan(-1); }},
        {185, 185, "OnSpanUp", [](W& w, int) { w.OnSpan(+1); }},
        {186, 186, "OnCfStepDown", [](W& w, int) { w.StepCfIndex(-1); }},
        {187, 187, "OnCfStepUp", [](W& w, int) { w.StepCfIndex(+1); }},
        {188, 188, "OnWheelStepDown", [](W& w, int) { w.StepWheelIndex(-1); }},
        {189, 189, "OnWheelStepUp", [](W& w, int) { w.StepWheelIndex(+1); }},
        {230, 230, "OnMarkersClear",
         [](W& w, int) {
             // The markers live in the display, so there is nothing to clear until it has been
             // created.
             if (w.display_.IsCreated()) w.display_.ClearMarkers();
         }},
        {231, 231, "OnMarkersDelta",
         [](W& w, int) {
             const bool on = !w.Check(231)->GetCheck();
             w.Check(231)->SetCheck(on);
             // The button is flipped even when the display is not created yet, so the button and
             // the display can disagree until the next press.
             if (w.display_.IsCreated()) w.display_.SetMarkerDelta(on ? 1 : 0);
         }},
        {232, 232, "OnAgcDrakeMode",
         [](W& w, int) {
             // The status takes the opposite of the state found. SetAgcDrakeMode then sets the
             // button from that value, so the status stays the source of the button's state.
             w.status_.AGCDrakeMode = w.Check(232)->GetCheck() ? 0 : 1;
             w.SetAgcDrakeMode(w.status_.AGCDrakeMode);
         }},
        {373, 373, "OnUnusedCommand", [](W&, int) {}},
        {374, 374, "OnAutoNotch", [](W& w, int) { w.SetAutoNotch(w.Check(374)->GetCheck() ? 0 : 1); }},
        {375, 375, "OnCwPeak", [](W& w, int) { w.SetCwPeak(w.Check(375)->GetCheck() ? 0 : 1); }},
        {372, 372, "OnZoom", [](W& w, int) { w.SetZoom(w.Check(372)->GetCheck() ? 0 : 1); }},
        {190, 190, "OnCenter", [](W& w, int) { w.SetCenterMode(w.Check(190)->GetCheck() ? 0 : 1); }},
        {191, 191, "OnCal", [](W& w, int) { w.OnCal(); }},
        {192, 192, "OnCalClr", [](W& w, int) { w.OnCalClr(); }},
        {260, 260, "OnTuneLeft", [](W& w, int) { w.StepCenter(-1); }},
        {261, 261, "OnTuneRight", [](W& w, int) { w.StepCenter(+1); }},
        // The right strip's arrows act on the spectrum only.
        {262, 262, "OnTuneUp",
         [](W& w, int) {
             // Here up lowers the reference level by one scale step. For example, RefLevel -20
             // with a step of 10 gives -30. ScaleStep clamps RefScaleIdx to 0..4, so an
             // out-of-range index still finds a step.
             if (w.status_.DispFnIdx == 0) w.SetRefLevel(w.status_.RefLevel - ScaleStep(w.status_));
         }},
        {263, 263, "OnTuneDown",
         [](W& w, int) {
             if (w.status_.DispFnIdx == 0) w.SetRefLevel(w.status_.RefLevel + ScaleStep(w.status_));
         }},
        {270, 270, "OnStepLeft", [](W& w, int) { w.StepOffset(-1); }},
        {271, 271, "OnStepRight", [](W& w, int) { w.StepOffset(+1); }},
        {280, 280, "OnMainAvgOn",
         [](W& w, int) { w.SetMainAvgOn(w.status_.AvgMainEnable != 0 ? 0 : 1, w.status_.MainAvgVal); }},
        {290, 290, "OnSecAvgOn",
         [](W& w, int) { w.SetSecAvgOn(w.status_.AvgSecEnable != 0 ? 0 : 1, w.status_.SecAvgVal); }},
        {300, 300, "OnNoiseBlankerOn",
         [](W& w, int) {
             // This toggle is taken from the status, not from the button. SetNoiseBlankerOn then
             // sets the button to match.
             w.status_.NBEnable = w.status_.NBEnable != 0 ? 0 : 1;
             w.SetNoiseBlankerOn(w.status_.NBEnable);
         }},
        {310, 310, "OnNoiseRedOn",
         [](W& w, int) {
             w.status_.NREnable = w.status_.NREnable != 0 ? 0 : 1;
             w.SetNoiseReductionOn(w.status_.NREnable);
         }},
        {320, 320, "OnAudioOn", [](W& w, int) { w.SetAudioOn(w.Check(320)->GetCheck() ? 0 : 1); }},
        {362, 362, "OnPalette", [](W& w, int) { w.OnPalette(); }},
        {304, 304, "OnAfc",
         [](W& w, int) {
             // AFCEnable keeps the user's choice. SetDemodMode uses it to restore AFC only in FM
             // and forces AFC off in other modes.
             w.status_.AFCEnable = w.Check(304)->GetCheck() ? 0 : 1;
             w.SetAfc(w.status_.AFCEnable);
         }},
        {1112, 1112, "OnMarkerLog",
         [](W& w, int) {
             // The log's markers come from the display, so without one the log stays off. The
             // button shows what OnMarkerLog returned, so an open that fails or is declined leaves
             // it unchecked. MarkersLog creates the log object on first use.
             const bool on = w.display_.IsCreated() && w.MarkersLog().OnMarkerLog(w, w.status_);
             w.Check(1112)->SetCheck(on);
         }},
        {1113, 1113, "OnPause",
         [](W& w, int) {
             // paused_ takes the opposite of the button's state, then the button is set from
             // paused_, so the two agree.
             w.paused_ = !w.Check(1113)->GetCheck();
             w.Check(1113)->SetCheck(w.paused_);
             if (!w.display_.IsCreated()) return;
             w.display_.SetPause(w.paused_);
             // On resume the display function is applied again, which restarts the display from
             // the current function.
             if (!w.paused_) w.display_.SetDisplayFunction(w.status_.DispFnIdx);
         }},
        {1114, 1114, "OnMaxHold",
         [](W& w, int) {
             // maxHold_ is flipped the same way as paused_ and passed to the display only if it
             // exists.
             w.maxHold_ = !w.Check(1114)->GetCheck();
             w.Check(1114)->SetCheck(w.maxHold_);
             if (w.display_.IsCreated()) w.display_.SetMaxHold(w.maxHold_);
         }},
        {1115, 1115, "OnClear",
         [](W& w, int) {
             if (w.display_.IsCreated()) {
                 // The display function is applied before the traces are cleared, restarting the
                 // main display in its current mode.
                 w.display_.SetDisplayFunction(w.status_.DispFnIdx);
                 w.display_.ClearTraces();
             }
             // The secondary display is cleared independently, even when the main one is not
             // created.
             if (w.secDisplay_.IsCreated()) w.secDisplay_.ClearTraces();
         }},
        {305, 305, "OnLabels",
         [](W& w, int) {
             // The status takes the opposite of the button, and the button is set from the status.
             // The display then rereads its settings to draw or drop the dB labels.
             w.status_.ShowdBs = w.Check(305)->GetCheck() ? 0 : 1;
             w.Check(305)->SetCheck(w.status_.ShowdBs != 0);
             if (w.display_.IsCreated()) w.display_.ApplySettings();
         }},
        {306, 306, "OnPeakSrc",
         [](W& w, int) {
             w.status_.PeakSrc = w.Check(306)->GetCheck() ? 0 : 1;
             w.Check(306)->SetCheck(w.status_.PeakSrc != 0);
             if (w.display_.IsCreated()) w.display_.ApplySettings();
         }},
        {166, 166, "OnPreamp",
         [](W& w, int) {
             // Preamp and dither share ApplyPreampDither, which reads both flags from the status,
             // so each press must store its flag first.
             w.status_.AdcPreamp = w.Check(166)->GetCheck() ? 0 : 1;
             w.Check(166)->SetCheck(w.status_.AdcPreamp != 0);
             w.ApplyPreampDither();
         }},
        {167, 167, "OnDither",
         [](W& w, int) {
             w.status_.AdcDither = w.Check(167)->GetCheck() ? 0 : 1;
             w.Check(167)->SetCheck(w.status_.AdcDither != 0);
             w.ApplyPreampDither();
         }},
        {176, 176, "OnPresel",
         [](W& w, int) {
             // The preselector flag is stored before ApplyPreselector runs, following the same
             // order as preamp and dither.
             w.status_.Preselector = w.Check(176)->GetCheck() ? 0 : 1;
             w.Check(176)->SetCheck(w.status_.Preselector != 0);
             w.ApplyPreselector();
         }},
        {182, 182, "OnScaleDown", [](W& w, int) { w.SetRefScale(w.status_.RefScaleIdx - 1); }},
        {183, 183, "OnScaleUp", [](W& w, int) { w.SetRefScale(w.status_.RefScaleIdx + 1); }},
        {200, 204, "OnSampleRate",
         [](W& w, int id) {
             // The rate shown is not loaded again, unless no rate is loaded.
             if (id - 200 != w.status_.DdcSamplingRateIdx || w.ReceivesNothing())
                 w.SetSampleRate(id - 200);
         }},
        {210, 212, "OnSource", [](W& w, int id) { w.OnSource(id - 210); }},
        {213, 213, "OnFile", [](W& w, int) { w.OnFile(); }},
        {390, 390, "OnStop", [](W& w, int) { w.OnStop(); }},
        {392, 392, "OnPlay", [](W& w, int) { w.OnPlay(); }},
        {393, 393, "OnRecord", [](W& w, int) { w.OnRecord(); }},
        {251, 252, "OnRmsPeak", [](W& w, int id) { w.SetSmeterDetector(id - 251); }},
        {400, 404, "OnFreqList",
         [](W& w, int id) {
             // lists_ may be null, in which case list buttons do nothing. Ids 400 to 404 become
             // list indices 0 to 4.
             if (w.lists_) w.lists_->OnListButton(id - 400);
         }},
        {405, 405, "OnFreqListAll",
         [](W& w, int) {
             // Show-all is toggled from memList_'s current state, not from a button's state.
             if (w.lists_) w.lists_->SetShowAllStations(w.memList_.ShowAll() != 0 ? 0 : 1);
         }},
    };
    return map;
}

// This is a linear scan over inclusive ranges. The first entry whose range holds the id wins, and
// nullptr means no entry matched.
const CMainWnd::CommandEntry* CMainWnd::FindCommand(int id) {
    for (const CommandEntry& e : CommandMap())
        if (id >= e.first && id <= e.last) return &e;
    return nullptr;
}

// Only button clicks go through the table. Any other notification code, or a click on an id that
// no entry holds, is passed to the base class.
bool CMainWnd::OnCommand(int id, int code) {
    if (code != platform::gui::kBnClicked) return CBitmapWnd::OnCommand(id, code);
    if (const CommandEntry* e = FindCommand(id)) {
        e->handler(*this, id);
        return true;
    }
    return CBitmapWnd::OnCommand(id, code);
}

// Slider offsets 330 to 337 and the auto-notch and CW-peak messages are handled here. Any other
// value returns false, so the caller can treat it as unhandled.
bool CMainWnd::OnSliderMessage(int offset) {
    switch (offset) {
        case 330: OnMainAvgSlider(); return true;
        case 331: OnSecAvgSlider(); return true;
        case 332: OnNoiseBlankerSlider(); return true;
        case 333: OnNoiseRedSlider(); return true;
        case 334: OnVolumeSlider(); return true;
        case 335: OnVelSlider(); return true;
        case 336: OnBrightnessSlider(); return true;
        case 337: OnContrastSlider(); return true;
        case kAutoNotchMessage: ApplyAutoNotch(); return true;
        case kCwPeakMessage: ApplyCwPeak(); return true;
        default: return false;
    }
}

// ---- Handlers with logic of their own ----

void CMainWnd::OnSpan(int direction) {
    // While the flag is up, the rebuilt spectrum first keeps the tuned frequency in view.
    retuning_ = true;
    // StepSpan runs while the flag is up, and the flag is lowered as soon as it returns, so other
    // spectrum rebuilds do not keep the tuned frequency.
    StepSpan(direction);
    retuning_ = false;
}

void CMainWnd::OnSource(int source) {
    // Choosing the receiver resets the input shift, restarts the input with an empty name, starts
    // the chain and refreshes the input controls. Other sources only reset the shift and select
    // the source with the flag set.
    if (source == kSourceReceiver) {
        SelectSource(kSourceReceiver, false);
        if (dsp_ != nullptr) {
            dsp_->SetInputShift(0);
            // Input() can be null, and then only the shift is reset.
            if (CDspInput* input = Input()) input->Start("");
        }
        Start();
        RefreshInputControls();
        return;
    }
    if (dsp_ != nullptr) dsp_->SetInputShift(0);
    SelectSource(source, true);
}

CMarkersLog& CMainWnd::MarkersLog() {
    // The log is created on first use, in dataFolder or in the default folder when dataFolder is
    // empty.
    if (!markersLog_)
        markersLog_ = std::make_unique<CMarkersLog>(paths_.dataFolder.empty() ? CMarkersLog::DefaultFolder()
                                                                              : paths_.dataFolder);
    return *markersLog_;
}

void CMainWnd::RequestExit() {
    // The exit destroys the window: it runs once the press or close event has returned.
    platform::gui::PostToGui([handle = Handle()] {
        // The handle is captured instead of this. If the handle no longer yields a CMainWnd when
        // the posted task runs, the task does nothing.
        if (auto* w = dynamic_cast<CMainWnd*>(handle.Get())) w->OnExit();
    });
}

bool CMainWnd::OnClose() {
    // Closing takes the same deferred exit path as the Exit button.
    RequestExit();
    return false;
}

// ---- About box ----

void CMainWnd::FillAboutBox(ui::controls::CAboutDlg& dlg) {
    dlg.softwareVersion = kSoftwareVersion;
    // Major version in the high 16 bits, minor in the low ones.
    const unsigned v = LibGetDLLVersion();
    char text[64];
    // Each half is printed as a signed short. For example, v = 0x00050002 gives "5.2".
    std::snprintf(text, sizeof text, "%hd.%hd", static_cast<short>(v >> 16), static_cast<short>(v & 0xFFFFu));
    dlg.libraryVersion = text;
    dlg.intelProcessor = intelProcessor_;
    CDspInput* input = Input();
    CDspInput::EepromBlock b{};
    // An unprogrammed EEPROM takes precedence over every other check, including a network source
    // or a failed read.
    if (eepromUnprogrammed_) {
        dlg.serialNumber = "N/A";
        dlg.hardwareVersion = "Pre-production unit";
    } else if (!receiverPresent_ || status_.InputSource == kSourceNetwork || input == nullptr ||
               input->ReadEeprom(b) == 0) {
        dlg.serialNumber = "N/A";
        dlg.hardwareVersion = "N/A";
    } else {
        std::snprintf(text, sizeof text, "%d.%d", b[5], b[4]);
        dlg.hardwareVersion = text;
        // Bytes 0 and 1 form a little-endian short. For example, b[0]=0x39 and b[1]=0x30 give
        // 12345, which is printed as the first five digits. Bytes 11 down to 6 follow as three
        // pairs of hex digits.
        const auto serial = static_cast<short>(b[0] | (b[1] << 8));
        std::snprintf(text, sizeof text, "%05hd-%02hX%02hX-%02hX%02hX-%02hX%02hX", serial, b[11], b[10], b[9],
                      b[8], b[7], b[6]);
        dlg.serialNumber = text;
    }
    // The software settings act on the local chain: not while a server session runs.
    dlg.softwareSettingsEnabled =
        !(status_.InputSource == kSourceNetwork && input != nullptr && input->IsRunning() != 0);
    dlg.networkSettingsEnabled = true;
}

void CMainWnd::OnAbout() {
    ui::controls::CAboutDlg dlg;
    FillAboutBox(dlg);
    // The box is modal. The requested settings dialogs open only after it closes, software
    // settings first and then network settings; both may open.
    dlg.DoModal(this);
    if (dlg.SoftwareSettingsRequested()) OnSoftwareSettings();
    if (dlg.NetworkSettingsRequested()) OnNetworkSettings();
}

}  // namespace ui::mainwnd
