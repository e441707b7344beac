/*
 * Builds and runs the software settings dialog. The placement table lays out a two-column grid of
 * label, control and range text; ids found in the list table get drop lists, and the others get
 * digit-only edits. On opening, the values come from the core and fill the controls. "Restore
 * default values" fills the controls from default-constructed values without storing anything.
 * "Apply changes" checks each edit against its range, takes each list selection as an index and
 * hands the whole record to the core.
 */
#include "server/ui/dlg_reg_settings.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/boxes.h"
#include "platform/gui/dlg_text.h"

namespace server {

namespace {

using platform::gui::DialogTemplate;
using platform::gui::DlgKind;
using V = SoftwareSettingsValues;

// The edits in the order "Apply changes" checks them.
struct EditField {
    int id;
    // Pointer to the int member of the settings record that this edit holds.
    int V::*field;
    // Inclusive bounds, also passed to the message as its two %d values.
    int lo, hi;
    const char* message;
    const char* caption;
};

// These ranges are the ones enforced; the range texts in kPlaces are only shown.
const EditField kEdits[] = {
    {kRegAgcRiseTime, &V::AGCRiseTime_ms, 5, 100, "AGC Rise Time must be within the range (%d;%d).",
     "AGC Rise Time"},
    {kRegAgcThreshold, &V::AGCThreshold, 0, 1000, "AGC Threshold must be within the range (%d;%d).",
     "AGC Threshold"},
    {kRegAmHighPass, &V::AMHighPass, 5, 500, "AM High Pass Filter must be within the range (%d;%d).",
     "AM High Pass Filter"},
    {kRegAmPostAgc, &V::AMPostAGC, 0, 1, "AM Post AGC must be within the range (%d;%d).", "AM Post AGC"},
    {kRegAudioLatency, &V::AudioLatency, 4, 20, "Audio Latency must be within the range (%d;%d).",
     "Audio Latency"},
    {kRegCwPitch, &V::CWPitch, 300, 3000, "CW Note Pitch must be within the range (%d;%d).", "CW Note Pitch"},
    {kRegRecTime125k, &V::RecTime0125K, 1, 80, "Record Segment Length (125kS/s) must be within the range (%d;%d).",
     "Record Segment Length (125kS/s)"},
    {kRegRecTime250k, &V::RecTime0250K, 1, 40, "Record Segment Length (250kS/s) must be within the range (%d;%d).",
     "Record Segment Length (250kS/s)"},
    {kRegRecTime500k, &V::RecTime0500K, 1, 20, "Record Segment Length (500kS/s) must be within the range (%d;%d).",
     "Record Segment Length (500kS/s)"},
    {kRegRecTime1m, &V::RecTime1000K, 1, 10, "Record Segment Length (1MS/s) must be within the range (%d;%d).",
     "Record Segment Length (1MS/s)"},
    {kRegRecTime2m, &V::RecTime2000K, 1, 8, "Record Segment Length (2MS/s) must be within the range (%d;%d).",
     "Record Segment Length (2MS/s)"},
    {kRegMouseWheelReverse, &V::MouseWheelReverse, 0, 1, "Mouse Wheel Reverse must be within the range (%d;%d).",
     "Mouse Wheel Reverse"},
    {kRegRttyPitch, &V::RTTYPitch, 300, 3000, "RTTY Note Pitch must be within the range (%d;%d).",
     "RTTY Note Pitch"},
    {kRegVbFilterTaps, &V::VBFilterTaps, 32, 512, "VBF Taps must be within the range (%d;%d).", "VBF Taps"},
    // The label reads 1..255; 256 is accepted as well.
    {kRegVComPort, &V::VComPort, 1, 256, "Virtual COM Port must be within the range (%d;%d).",
     "Virtual COM Port"},
};

struct ListField {
    int id;
    int V::*field;
    // The selected item's index is the stored value: "dBuV" stores 1.
    std::vector<std::string> items;
};

// Each id here is also placed in kPlaces, where FindList picks it out to give it a drop list.
const ListField kLists[] = {
    {kRegLevelBarPos, &V::LevelBarPos, {"L", "C", "R"}},
    {kRegMkrUnits, &V::MkrUnits, {"dBm", "dBuV"}},
    {kRegMkrLogInterval, &V::MkrLogInterval, {"0.1", "0.2", "0.5", "1.0", "2.0", "5.0"}},
    {kRegWfAgc, &V::WFAgc, {"OFF", "Auto1", "Auto2"}},
    {kRegWfMode, &V::WFMode, {"Legacy", "v2.1h"}},
};

struct Place {
    int id;
    const char* label;
    const char* range;
    // Column 0 or 1 and row 0 to 9 of the grid; ServRegSettingsTemplate turns them into pixels.
    int column;
    int row;
};
const Place kPlaces[] = {
    {kRegAudioLatency, "Audio Latency", "[4..20]", 0, 0},
    {kRegMouseWheelReverse, "Reverse Mouse Wheel", "[0..1]", 0, 1},
    {kRegRecTime125k, "Record Time (125 kHz)", "[1..80]", 0, 2},
    {kRegRecTime250k, "Record Time (250 kHz)", "[1..40]", 0, 3},
    {kRegRecTime500k, "Record Time (500 kHz)", "[1..20]", 0, 4},
    {kRegRecTime1m, "Record Time (1 MHz)", "[1..10]", 0, 5},
    {kRegRecTime2m, "Record Time (2 MHz)", "[1..8]", 0, 6},
    {kRegVComPort, "Virtual COM Port", "[1..255]", 0, 7},
    {kRegVbFilterTaps, "VB Filter Taps (*)", "[32..512]", 0, 8},
    {kRegMkrLogInterval, "Mkr Log Interval", "sec", 0, 9},
    {kRegAgcRiseTime, "AGC Rise Time", "[5..100]", 1, 0},
    {kRegAmHighPass, "AM HighPass Filter", "[5..500]", 1, 1},
    {kRegAmPostAgc, "AM Post AGC", "[0..1]", 1, 2},
    {kRegAgcThreshold, "AGC Threshold", "[0..1000]", 1, 3},
    {kRegCwPitch, "CW Note Pitch", "[300..3000]", 1, 4},
    {kRegRttyPitch, "RTTY Note Pitch", "[300..3000]", 1, 5},
    {kRegLevelBarPos, "Levels bar position", "Left,Center,Right", 1, 6},
    {kRegMkrUnits, "SMTR/ Mkr Units", "dBm, dBuV", 1, 7},
    {kRegWfAgc, "Waterfall AGC", "Off, Auto1,2", 1, 8},
    {kRegWfMode, "Waterfall Mode", "Legacy, v2.1h", 1, 9},
};

// Linear search; nullptr means the control is an edit.
const ListField* FindList(int id) {
    for (const ListField& l : kLists)
        if (l.id == id) return &l;
    return nullptr;
}

// Id of the static texts, which the code never addresses.
constexpr int kNoId = -1;

}  // namespace

DialogTemplate ServRegSettingsTemplate() {
    DialogTemplate t{" Software Settings", {670, 348}, {}};
    for (const Place& p : kPlaces) {
        // Column 1, row 3 gives x 340 and y 88: label at 340..480, control at 485..555 and range
        // text at 560..670, the template's full width.
        const int x = 10 + p.column * 330;
        const int y = 10 + p.row * 26;
        t.controls.push_back({kNoId, DlgKind::kStatic, p.label, {x, y, x + 140, y + 22}});
        if (const ListField* l = FindList(p.id)) {
            t.controls.push_back({p.id, DlgKind::kDropList, "", {x + 145, y, x + 215, y + 22}, 0, l->items});
        } else {
            t.controls.push_back(
                {p.id, DlgKind::kEdit, "", {x + 145, y, x + 215, y + 22}, platform::gui::kDlgDigitsOnly});
        }
        t.controls.push_back({kNoId, DlgKind::kStatic, p.range, {x + 220, y, x + 330, y + 22}});
    }
    // Placed below row 9, which ends at y 266.
    t.controls.push_back({kNoId, DlgKind::kStatic, "(*) Requires program restart.", {10, 278, 300, 300}});
    t.controls.push_back({kRegRestoreDefaults, DlgKind::kPush, "Restore default values", {10, 310, 200, 338}});
    t.controls.push_back(
        {kRegApplyChanges, DlgKind::kPush, "Apply changes", {340, 310, 490, 338}, platform::gui::kDlgDefault});
    // Uses the cancel id, so OnCommand passes it to the base dialog.
    t.controls.push_back({platform::gui::kIdCancel, DlgKind::kPush, "Close", {510, 310, 660, 338}});
    return t;
}

CDlgRegSettings::CDlgRegSettings(ServerViewCore& core) : Dialog(ServRegSettingsTemplate()), core_(core) {}

bool CDlgRegSettings::OnInitDialog() {
    // Kept because Apply changes edits this copy, so values that fail the checks keep the last
    // values read or applied.
    values_ = core_.SoftwareSettings();
    Fill(values_);
    return true;
}

void CDlgRegSettings::Fill(const SoftwareSettingsValues& v) {
    for (const EditField& e : kEdits) SetItemText(e.id, std::to_string(v.*e.field));
    for (const ListField& l : kLists) ListSelect(l.id, v.*l.field);
}

bool CDlgRegSettings::OnCommand(int id, int code) {
    // Only clicks on the dialog's own two buttons are handled here; everything else, "Close"
    // included, goes to the base dialog.
    if (code == platform::gui::kBnClicked && id == kRegRestoreDefaults) {
        OnRestoreDefaults();
        return true;
    }
    if (code == platform::gui::kBnClicked && id == kRegApplyChanges) {
        OnApplyChanges();
        return true;
    }
    return Dialog::OnCommand(id, code);
}

// Only the controls change; values_ and the core keep their values until Apply changes.
void CDlgRegSettings::OnRestoreDefaults() { Fill(SoftwareSettingsValues{}); }

void CDlgRegSettings::OnApplyChanges() {
    SoftwareSettingsValues& v = values_;
    for (const EditField& e : kEdits) {
        int& field = v.*e.field;
        const int previous = field;
        const std::optional<long long> n = platform::gui::ReadDecimal(ItemText(e.id));
        // Unreadable or out of range: the message shows the bounds and the edit gets back the
        // previous value.
        if (!n || *n < e.lo || *n > e.hi) {
            char text[160];
            std::snprintf(text, sizeof text, e.message, e.lo, e.hi);
            platform::gui::ShowMessageBox(nullptr, text, e.caption);
            SetItemText(e.id, std::to_string(previous));
        }
        // A parsed number is clamped and stored even when it was out of range: 150 for AGC Rise
        // Time shows the message, puts the old text back and stores 100. Unreadable text leaves
        // the field as it was.
        if (n) field = static_cast<int>(std::clamp<long long>(*n, e.lo, e.hi));
    }
    for (const ListField& l : kLists) {
        const int sel = ListSelection(l.id);
        // A negative selection, meaning no item is chosen, keeps the stored value.
        if (sel >= 0) v.*l.field = sel;
    }
    // The whole record goes to the core, lists included, even when some edits were rejected.
    core_.ApplySoftwareSettings(v);
}

}  // namespace server
