/*
 * Builds and runs the software settings dialog from three tables: kEdits lists the numeric fields
 * with their defaults and inclusive limits, kLists lists the drop lists stored as indices, and
 * kPlaces says where each control sits and what range text it shows. RegSettingsTemplate turns
 * kPlaces into controls, making an edit or a drop list depending on whether ItemsOf gives entries.
 * Each show copies the settings record into the controls. "Apply changes" checks the edits in
 * kEdits order, stores the lists, then pushes the record to the owner and reopens the control
 * port. "Restore default values" changes only the controls.
 */
#include "ui/vcom/dlg_reg_settings.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "engine/control/status.h"
#include "platform/gui/boxes.h"
#include "platform/gui/dlg_text.h"
#include "ui/vcom/vcom.h"
#include "ui/vcom/vcom_codes.h"

namespace ui::vcom {

namespace {

using platform::gui::DialogTemplate;
using platform::gui::DlgControl;
using platform::gui::DlgKind;

// The edits in the order "Apply changes" checks them, with their settings field, default,
// accepted range and the message shown for a value outside it.
struct EditField {
    int id;
    // Pointer to the int member of CStatus that this edit shows, read and written as s.*field so
    // that one loop serves every edit.
    int CStatus::*field;
    int defaultValue;
    // Inclusive limits; they are also the two numbers printed into message, and ApplyEdit clamps
    // into them.
    int lo, hi;
    // printf format whose two %d take lo, then hi.
    const char* message;
    const char* caption;
};

// The array order is the order of the message boxes when several edits fail at once. The range
// text beside each edit comes from kPlaces, so a changed limit has to be changed in both tables.
const EditField kEdits[] = {
    {kIdAgcRiseTime, &CStatus::AGCRiseTime_ms, 25, 5, 100, "AGC Rise Time must be within the range (%d;%d).",
     "AGC Rise Time"},
    {kIdAgcThreshold, &CStatus::AGCThreshold, 2, 0, 1000, "AGC Threshold must be within the range (%d;%d).",
     "AGC Threshold"},
    {kIdAmHighPass, &CStatus::AMHighPass, 100, 20, 500, "AM High Pass Filter must be within the range (%d;%d).",
     "AM High Pass Filter"},
    {kIdAmPostAgc, &CStatus::AMPostAGC, 0, 0, 1, "AM Post AGC must be within the range (%d;%d).", "AM Post AGC"},
    {kIdAudioLatency, &CStatus::AudioLatency, 9, 4, 20, "Audio Latency must be within the range (%d;%d).",
     "Audio Latency"},
    {kIdCwPitch, &CStatus::CWPitch, 600, 300, 3000, "CW Note Pitch must be within the range (%d;%d).",
     "CW Note Pitch"},
    {kIdFmDeEmphTau, &CStatus::FMDeEmphTau, 50, 50, 300, "Tau time (us) must be within the range (%d;%d).",
     "FM De-emphasis"},
    {kIdRecTime125k, &CStatus::RecTime0125K, 15, 1, 80,
     "Record Segment Length (125kS/s) must be within the range (%d;%d).", "Record Segment Length (125kS/s)"},
    {kIdRecTime250k, &CStatus::RecTime0250K, 15, 1, 40,
     "Record Segment Length (250kS/s) must be within the range (%d;%d).", "Record Segment Length (250kS/s)"},
    {kIdRecTime500k, &CStatus::RecTime0500K, 15, 1, 20,
     "Record Segment Length (500kS/s) must be within the range (%d;%d).", "Record Segment Length (500kS/s)"},
    {kIdRecTime1m, &CStatus::RecTime1000K, 10, 1, 10,
     "Record Segment Length (1MS/s) must be within the range (%d;%d).", "Record Segment Length (1MS/s)"},
    {kIdRecTime2m, &CStatus::RecTime2000K, 5, 1, 8,
     "Record Segment Length (2MS/s) must be within the range (%d;%d).", "Record Segment Length (2MS/s)"},
    {kIdMouseWheelReverse, &CStatus::MouseWheelReverse, 0, 0, 1,
     "Mouse Wheel Reverse must be within the range (%d;%d).", "Mouse Wheel Reverse"},
    {kIdRttyPitch, &CStatus::RTTYPitch, 1360, 300, 3000, "RTTY Note Pitch must be within the range (%d;%d).",
     "RTTY Note Pitch"},
    {kIdVbFilterTaps, &CStatus::VBFilterTaps, 128, 32, 512, "VBF Taps must be within the range (%d;%d).",
     "VBF Taps"},
    // The label reads 1..255; 256 is accepted as well.
    {kIdVComPort, &CStatus::VComPort, 10, 1, 256, "Virtual COM Port must be within the range (%d;%d).",
     "Virtual COM Port"},
};

// Record segment edits, disabled on show while Status().Recording is non-zero.
constexpr int kRecordTimeIds[] = {kIdRecTime125k, kIdRecTime250k, kIdRecTime500k, kIdRecTime1m, kIdRecTime2m};

// Lists kept as an index in the settings record (the waterfall mode is the display's).
struct ListField {
    int id;
    int CStatus::*field;  // null: the waterfall mode
    // Entry index that "Restore default values" selects: 3 picks "1.0" of the marker log interval
    // list, and 2 picks "Auto2" of the waterfall AGC list.
    int defaultIndex;
};
// The FM de-emphasis switch is a drop list too but is not listed here; the show, restore and apply
// handlers treat it separately and reduce it to 0 or 1.
const ListField kLists[] = {
    {kIdLevelBarPos, &CStatus::LevelBarPos, 0}, {kIdMkrUnits, &CStatus::MkrUnits, 0},
    {kIdMkrLogInterval, &CStatus::MkrLogInterval, 3}, {kIdWfAgc, &CStatus::WFAgc, 2},
    {kIdWfMode, nullptr, 1}, {kIdStrDelay, &CStatus::StrDelayIdx, 1},
};

// Layout: label, control and range text in two columns of 26-pixel rows.
struct Place {
    int id;
    const char* label;
    const char* range;
    int column;
    int row;
};
// The array order is the creation order of the controls; the range strings are display text only
// and play no part in checking.
const Place kPlaces[] = {
    {kIdAudioLatency, "Audio Latency", "[4..20]", 0, 0},
    {kIdMouseWheelReverse, "Reverse Mouse Wheel", "[0..1]", 0, 1},
    {kIdRecTime125k, "Record Time (125 kHz)", "[1..80]", 0, 2},
    {kIdRecTime250k, "Record Time (250 kHz)", "[1..40]", 0, 3},
    {kIdRecTime500k, "Record Time (500 kHz)", "[1..20]", 0, 4},
    {kIdRecTime1m, "Record Time (1 MHz)", "[1..10]", 0, 5},
    {kIdRecTime2m, "Record Time (2 MHz)", "[1..8]", 0, 6},
    {kIdVComPort, "Virtual COM Port", "[1..255]", 0, 7},
    {kIdVbFilterTaps, "VB Filter Taps (*)", "[32..512]", 0, 8},
    {kIdMkrLogInterval, "Mkr Log Interval", "sec", 0, 9},
    {kIdStrDelay, "Audio Stream Delay", "sec", 0, 10},
    {kIdAgcRiseTime, "AGC Rise Time", "[5..100]", 1, 0},
    {kIdAmHighPass, "AM HighPass Filter", "[20..500]", 1, 1},
    {kIdAmPostAgc, "AM Post AGC", "[0..1]", 1, 2},
    {kIdAgcThreshold, "AGC Threshold", "[0..1000]", 1, 3},
    {kIdCwPitch, "CW Note Pitch", "[300..3000]", 1, 4},
    {kIdRttyPitch, "RTTY Note Pitch", "[300..3000]", 1, 5},
    {kIdFmDeEmphTau, "FM DeEmph Time", "[50..300]", 1, 6},
    {kIdFmDeEmphEnable, "FM DeEmphasis", "", 1, 7},
    {kIdLevelBarPos, "Levels bar position", "Left,Center,Right", 1, 8},
    {kIdMkrUnits, "SMTR/ Mkr Units", "dBm, dBuV", 1, 9},
    {kIdWfAgc, "Waterfall AGC", "Off, Auto1,2", 1, 10},
    {kIdWfMode, "Waterfall Mode", "Legacy, v2.1h", 1, 11},
};

// A non-empty result makes the control a drop list whose entry index is the stored value; an empty
// one, which is what every id of kEdits gets, makes it a digits-only edit.
std::vector<std::string> ItemsOf(int id) {
    switch (id) {
        case kIdMkrLogInterval: return {"0.1", "0.2", "0.5", "1.0", "2.0", "5.0"};
        case kIdStrDelay: return {"1", "2", "5", "10", "20", "30"};
        case kIdFmDeEmphEnable: return {"Off", "On"};
        case kIdLevelBarPos: return {"L", "C", "R"};
        case kIdMkrUnits: return {"dBm", "dBuV"};
        case kIdWfAgc: return {"OFF", "Auto1", "Auto2"};
        case kIdWfMode: return {"Legacy", "v2.1h"};
        default: return {};
    }
}

// Id given to the labels and range texts, which no code looks up.
constexpr int kNoId = -1;

}  // namespace

DialogTemplate RegSettingsTemplate() {
    // 640 by 400 pixels; the controls follow in kPlaces order, then the note and the three
    // buttons.
    DialogTemplate t{" Software Settings", {640, 400}, {}};
    for (const Place& p : kPlaces) {
        // Column 0 starts at x 10 and column 1 at x 330. Row 11 of column 1 (Waterfall Mode) lands
        // at y 296, with its label spanning x 330..470, its list 475..535 and its range text
        // 540..640.
        const int x = 10 + p.column * 320;
        const int y = 10 + p.row * 26;
        t.controls.push_back({kNoId, DlgKind::kStatic, p.label, {x, y, x + 140, y + 22}});
        std::vector<std::string> items = ItemsOf(p.id);
        if (items.empty()) {
            t.controls.push_back({p.id, DlgKind::kEdit, "", {x + 145, y, x + 205, y + 22}, platform::gui::kDlgDigitsOnly});
        } else {
            t.controls.push_back({p.id, DlgKind::kDropList, "", {x + 145, y, x + 205, y + 22}, 0, std::move(items)});
        }
        t.controls.push_back({kNoId, DlgKind::kStatic, p.range, {x + 210, y, x + 310, y + 22}});
    }
    // Placed at y 330, below the last row of column 1, which ends at y 318.
    t.controls.push_back({kNoId, DlgKind::kStatic, "(*) Requires program restart.", {10, 330, 300, 352}});
    t.controls.push_back({kIdRestoreDefaults, DlgKind::kPush, "Restore default values", {10, 360, 200, 388}});
    t.controls.push_back(
        {kIdApplyChanges, DlgKind::kPush, "Apply changes", {330, 360, 470, 388}, platform::gui::kDlgDefault});
    t.controls.push_back({platform::gui::kIdCancel, DlgKind::kPush, "Close", {490, 360, 630, 388}});
    return t;
}

// The template is rebuilt for each dialog object; owner_ must outlive the dialog.
CDlgRegSettings::CDlgRegSettings(RegSettingsOwner& owner) : Dialog(RegSettingsTemplate()), owner_(owner) {}

// Refills every control each time the window is shown, so a later show starts from what the last
// Apply stored and drops any text that was typed but not applied.
void CDlgRegSettings::OnShowWindow(bool shown) {
    Dialog::OnShowWindow(shown);
    if (!shown) return;
    const CStatus& s = owner_.Status();
    for (const EditField& e : kEdits) SetItemText(e.id, std::to_string(s.*e.field));
    // The list with a null field takes its index from the owner's waterfall mode instead of the
    // record.
    for (const ListField& l : kLists) ListSelect(l.id, l.field ? s.*l.field : owner_.GetWaterfallMode());
    ListSelect(kIdFmDeEmphEnable, s.FMDeEmphEnable != 0 ? 1 : 0);
    // Record segment lengths can be edited only while no recording runs; the other edits stay
    // enabled.
    for (int id : kRecordTimeIds) EnableItem(id, s.Recording == 0);
}

// Only clicks on the two action buttons are handled here, and handling them leaves the dialog
// open; every other command, Close included, goes to Dialog::OnCommand.
bool CDlgRegSettings::OnCommand(int id, int code) {
    if (code == platform::gui::kBnClicked && id == kIdRestoreDefaults) {
        OnRestoreDefaults();
        return true;
    }
    if (code == platform::gui::kBnClicked && id == kIdApplyChanges) {
        OnApplyChanges();
        return true;
    }
    return Dialog::OnCommand(id, code);
}

// Writes defaults into the controls only; the record and the owner stay untouched until "Apply
// changes", so Restore followed by Close changes nothing. The record time edits get their defaults
// even while disabled.
void CDlgRegSettings::OnRestoreDefaults() {
    for (const EditField& e : kEdits) SetItemText(e.id, std::to_string(e.defaultValue));
    for (const ListField& l : kLists) ListSelect(l.id, l.defaultIndex);
    ListSelect(kIdFmDeEmphEnable, 0);
}

void CDlgRegSettings::ApplyEdit(int id, int& field, int lo, int hi, std::string_view message,
                                std::string_view caption) {
    // Saved before the write below so that the edit can be reset to it.
    const int previous = field;
    const std::optional<long long> v = platform::gui::ReadDecimal(ItemText(id));
    // Example with CW Note Pitch (300..3000, stored 700): "250" shows "CW Note Pitch must be
    // within the range (300;3000).", the edit goes back to "700" and the field becomes 300. "" or
    // "x" yields no value, so the box and the reset still happen but the field stays 700.
    if (!v || *v < lo || *v > hi) {
        char text[160];
        // message is copied into a std::string to get a terminated format; the text is cut to 159
        // characters.
        std::snprintf(text, sizeof text, std::string(message).c_str(), lo, hi);
        platform::gui::ShowMessageBox(nullptr, text, caption);
        SetItemText(id, std::to_string(previous));
    }
    // A value that parsed is stored clamped, even when it was out of range and the box was shown.
    if (v) field = static_cast<int>(std::clamp<long long>(*v, lo, hi));
}

// A negative selection, meaning no entry is chosen, keeps previous.
int CDlgRegSettings::ListIndex(int id, int previous) const {
    const int sel = ListSelection(id);
    return sel >= 0 ? sel : previous;
}

void CDlgRegSettings::OnApplyChanges() {
    CStatus& s = owner_.Status();
    // Every edit is checked, each failure with its own box, before anything else is stored or
    // applied.
    for (const EditField& e : kEdits) ApplyEdit(e.id, s.*e.field, e.lo, e.hi, e.message, e.caption);

    // The lists are stored after the edits and before the owner calls below, which read the fields
    // set here.
    for (const ListField& l : kLists) {
        if (l.field) {
            s.*l.field = ListIndex(l.id, s.*l.field);
        } else {
            owner_.SetWaterfallMode(ListIndex(l.id, owner_.GetWaterfallMode()));
        }
    }
    // Uses the tau that the edit loop just stored.
    owner_.SetFmDeemphasisTau(s.FMDeEmphTau);
    // The record's switch is not written here; the owner call stores it.
    owner_.EnableFmDeemphasis(ListIndex(kIdFmDeEmphEnable, s.FMDeEmphEnable) != 0 ? 1 : 0);
    // Reads MkrUnits as the list loop above set it.
    owner_.SetSMeterUnits(s.MkrUnits);
    owner_.ApplyDisplaySettings();
    owner_.SetDemodMode();
    owner_.SetAgcRiseTime(s.AGCRiseTime_ms);
    // The record keeps the threshold as an integer in millionths, so 7 becomes 0.000007.
    owner_.SetAgcThreshold(s.AGCThreshold * 1e-6);
    owner_.SetAmPostAgc(s.AMPostAGC);
    owner_.SetLatency(s.AudioLatency);
    owner_.SetWaterfallSpeed(s.WFVel);
    owner_.EnableAudioDelay(s.StrDelayEn);

    // The port is closed and reopened even when the number is unchanged, so a new VComPort takes
    // effect at once; the strip text then follows whether Open succeeded.
    VCom& port = owner_.ControlPort();
    port.Close();
    const bool opened = port.Open(VComPortName(s.VComPort, owner_.ApplicationTitle()));
    owner_.ShowPortState(VComStripText(opened));
    // Called after every open attempt, with this dialog as the parent of any box it shows.
    port.ShowOpenFailure(this);
}

// The dialog lives only for the modal run, and the return value is DoModal's.
int RunSoftwareSettings(RegSettingsOwner& owner, platform::gui::Wnd* parent) {
    CDlgRegSettings dialog(owner);
    return dialog.DoModal(parent);
}

}  // namespace ui::vcom
