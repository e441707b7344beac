/*
 * Builds the server settings dialog, fills it from values_, and writes checked values back into
 * values_ on OK. The caller fills Values() before DoModal, because OnInitDialog reads only
 * values_. While the dialog is open, the bind and directory check boxes enable or disable their
 * edits, and the IP filter box and the reload key act on the core at once. On OK, ReadFields
 * collects every control as raw text and CheckServSettings judges it. A refusal shows its message
 * and focuses the named control. A pass copies plain fields from the text and parsed ones from the
 * verdict, then ends the dialog with OK.
 */
#include "server/ui/dlg_serv_settings.h"

#include <QLineEdit>
#include <string>

#include "platform/gui/boxes.h"
#include "server/status.h"

namespace server {

namespace {

using platform::gui::DialogTemplate;
using platform::gui::DlgKind;
using platform::gui::kDlgDefault;
using platform::gui::kDlgNewGroup;
using platform::gui::Rect;

// Used for labels and group frames, which the code never addresses by id.
constexpr int kNoId = -1;
// The four edits that depend on the directory check box; OnInitDialog and each click on that box
// enable or disable them together.
constexpr int kDirectoryFields[] = {kServDomain, kServCity, kServLongitude, kServLatitude};

}  // namespace

// Lays out every control in a 560 by 556 dialog at fixed pixel rectangles given as left, top,
// right, bottom; the add lambda appends one control per call, in the order written.
DialogTemplate ServSettingsTemplate() {
    DialogTemplate t{" Tolvane Server Settings", {560, 556}, {}};
    auto add = [&t](int id, DlgKind kind, const char* label, Rect r, unsigned flags = 0) {
        t.controls.push_back({id, kind, label, r, flags});
    };
    add(kNoId, DlgKind::kGroup, "Server Mode", {10, 6, 550, 94});
    add(kServModeLan, DlgKind::kRadio, "LAN   - Upload network bandwidth is more than 2 Mbit/s", {22, 26, 540, 46},
        kDlgNewGroup);
    add(kServModeAdsl, DlgKind::kRadio, "ADSL - Upload network bandwidth is at least 250 kbit/s", {22, 46, 540, 66});
    add(kServModeGprs, DlgKind::kRadio, "GPRS - Keep network bandwidth at minimum", {22, 66, 540, 86});

    add(kNoId, DlgKind::kStatic, "Nickname: ", {10, 104, 110, 126});
    add(kServNickname, DlgKind::kEdit, "", {115, 102, 265, 126});
    add(kNoId, DlgKind::kStatic, "TCP/IP Server Port:", {290, 104, 430, 126});
    add(kServPort, DlgKind::kEdit, "", {435, 102, 505, 126});
    add(kServBindCheck, DlgKind::kCheck, "Bind to specific IP Addr:", {10, 132, 210, 154});
    add(kServBindAddress, DlgKind::kEdit, "", {215, 130, 365, 154});
    add(kNoId, DlgKind::kStatic, "Welcome message:", {10, 160, 130, 182});
    add(kServWelcome, DlgKind::kEdit, "", {135, 158, 550, 182});
    add(kNoId, DlgKind::kStatic, "Password: ", {10, 188, 110, 210});
    add(kServPassword, DlgKind::kEdit, "", {115, 186, 280, 210});
    add(kServAllowUnaut, DlgKind::kCheck, "Allow unauthenticated sessions", {295, 188, 550, 210});
    add(kNoId, DlgKind::kStatic, "Disconnect unauthenticated sessions after", {10, 216, 320, 238});
    add(kServSessionTimeout, DlgKind::kEdit, "", {325, 214, 375, 238});
    add(kNoId, DlgKind::kStatic, "minutes", {382, 216, 460, 238});
    add(kNoId, DlgKind::kStatic, "After a session expires accept it again after", {10, 244, 320, 266});
    add(kServReconnection, DlgKind::kEdit, "", {325, 242, 375, 266});
    add(kNoId, DlgKind::kStatic, "minutes", {382, 244, 460, 266});

    add(kServListOnDir, DlgKind::kCheck, "List this server on the Tolvane Directory", {10, 276, 400, 298});
    add(kNoId, DlgKind::kStatic, "Server Name or IP Addr:", {30, 304, 190, 326});
    add(kServDomain, DlgKind::kEdit, "", {195, 302, 450, 326});
    add(kNoId, DlgKind::kStatic, "City/Country:", {30, 332, 190, 354});
    add(kServCity, DlgKind::kEdit, "", {195, 330, 450, 354});
    add(kNoId, DlgKind::kStatic, "Latitude:", {30, 360, 190, 382});
    add(kServLatitude, DlgKind::kEdit, "", {195, 358, 315, 382});
    add(kNoId, DlgKind::kStatic, "(+/- xx.dddddd )", {322, 360, 460, 382});
    add(kNoId, DlgKind::kStatic, "Longitude:", {30, 388, 190, 410});
    add(kServLongitude, DlgKind::kEdit, "", {195, 386, 315, 410});
    add(kNoId, DlgKind::kStatic, "(+/- xxx.dddddd)", {322, 388, 460, 410});

    add(kNoId, DlgKind::kStatic, "LO Freq (MHz):", {10, 422, 120, 444});
    add(kServLoFreq, DlgKind::kEdit, "", {125, 420, 235, 444});
    add(kServLoAbove, DlgKind::kCheck, "RF < LO", {245, 422, 330, 444});
    add(kNoId, DlgKind::kStatic, "Gain (dB):", {345, 422, 425, 444});
    add(kServGain, DlgKind::kEdit, "", {430, 420, 500, 444});

    add(kNoId, DlgKind::kGroup, "Access Control", {10, 452, 550, 508});
    add(kServIpFilter, DlgKind::kCheck, "Enable IP filter (blacklist)", {22, 476, 260, 498});
    add(kServReloadBlacklist, DlgKind::kPush, "Reload blacklist file", {330, 473, 540, 501});

    add(platform::gui::kIdOk, DlgKind::kPush, "OK", {360, 518, 450, 546}, kDlgDefault);
    add(platform::gui::kIdCancel, DlgKind::kPush, "Cancel", {460, 518, 550, 546});
    return t;
}

CDlgServSettings::CDlgServSettings(ServerViewCore& core) : Dialog(ServSettingsTemplate()), core_(core) {}

// A mode outside 0..2 leaves all three mode radios unchecked.
bool CDlgServSettings::OnInitDialog() {
    const ServSettingsDialogValues& v = values_;
    CheckItem(kServModeLan, v.mode == 0);
    CheckItem(kServModeAdsl, v.mode == 1);
    CheckItem(kServModeGprs, v.mode == 2);
    SetItemText(kServNickname, v.nickname);
    SetItemText(kServPort, std::to_string(v.port));
    CheckItem(kServBindCheck, v.bindToAddress);
    SetItemText(kServBindAddress, v.bindAddress);
    // The bound address stays in its edit while disabled, so turning the box on again shows it
    // unchanged.
    EnableItem(kServBindAddress, v.bindToAddress);
    SetItemText(kServWelcome, v.welcome);
    // The stored password is kept only as its hash: the edit starts empty and says whether
    // one is stored; it shows what is typed as dots.
    if (auto* edit = qobject_cast<QLineEdit*>(Item(kServPassword))) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setPlaceholderText(v.passwordStored ? kPasswordStoredHint : "");
    }
    // The edit is left empty even when a password is stored; ReadFields then hands the empty text
    // on together with passwordStored, so the check can tell whether an empty edit may stand.
    SetItemText(kServPassword, "");
    CheckItem(kServAllowUnaut, v.allowUnauthenticated);
    SetItemText(kServSessionTimeout, std::to_string(v.sessionTimeoutMin));
    SetItemText(kServReconnection, std::to_string(v.reconnectionMin));
    CheckItem(kServListOnDir, v.listOnDirectory);
    SetItemText(kServDomain, v.domain);
    SetItemText(kServCity, v.city);
    SetItemText(kServLongitude, v.longitude);
    SetItemText(kServLatitude, v.latitude);
    EnableDirectoryFields(v.listOnDirectory);
    // loHz is shown in MHz with six decimals, so 106000000 Hz gives "106.000000"; the gain is
    // shown with one decimal.
    SetItemText(kServLoFreq, FormatFixed6(v.loHz * 1e-6));
    CheckItem(kServLoAbove, v.loAboveSignal);
    SetItemText(kServGain, FormatFixed(v.gainDb, 1));
    // Every opening shows the filter on, without reloading its rules.
    CheckItem(kServIpFilter, true);
    return true;
}

void CDlgServSettings::EnableDirectoryFields(bool on) {
    for (int id : kDirectoryFields) EnableItem(id, on);
}

// Only button clicks on the four switches are handled here; every other id and notification, OK
// and Cancel included, goes to the base dialog.
bool CDlgServSettings::OnCommand(int id, int code) {
    if (code == platform::gui::kBnClicked) {
        switch (id) {
            // IsItemChecked reads the state after the click has already toggled the box.
            case kServListOnDir: EnableDirectoryFields(IsItemChecked(kServListOnDir)); return true;
            case kServBindCheck: EnableItem(kServBindAddress, IsItemChecked(kServBindCheck)); return true;
            case kServIpFilter: OnIpFilter(); return true;
            case kServReloadBlacklist: OnReloadBlacklist(); return true;
            default: break;
        }
    }
    return Dialog::OnCommand(id, code);
}

// The core is switched at the click, so a later Cancel does not undo it.
void CDlgServSettings::OnIpFilter() { core_.SetBlacklistEnabled(IsItemChecked(kServIpFilter)); }

// Ticks the box before asking the core to reload. The message is the core's note, a blank line,
// then the rule count. With an empty note it is the count alone, e.g. "12 rules imported."
void CDlgServSettings::OnReloadBlacklist() {
    CheckItem(kServIpFilter, true);
    const BlacklistReload reload = core_.ReloadBlacklist();
    std::string text = reload.note;
    if (!text.empty()) text += "\n\n";
    text += std::to_string(reload.rules);
    text += " rules imported.";
    platform::gui::ShowMessageBox(nullptr, text, CStatus::kApplicationTitle);
}

// Returns the controls unparsed; CheckServSettings does the parsing and range checks.
ServSettingsFields CDlgServSettings::ReadFields() const {
    ServSettingsFields f;
    // GPRS wins over ADSL, ADSL wins over LAN, and no checked radio reads as LAN (0).
    f.mode = IsItemChecked(kServModeGprs) ? 2 : IsItemChecked(kServModeAdsl) ? 1 : 0;
    f.nickname = ItemText(kServNickname);
    f.port = ItemText(kServPort);
    f.bindToAddress = IsItemChecked(kServBindCheck);
    f.bindAddress = ItemText(kServBindAddress);
    f.welcome = ItemText(kServWelcome);
    f.password = ItemText(kServPassword);
    // This is not a control: it is copied from the values the dialog opened with, so the check
    // knows whether an empty password edit is allowed.
    f.passwordStored = values_.passwordStored;
    f.allowUnauthenticated = IsItemChecked(kServAllowUnaut);
    f.sessionTimeout = ItemText(kServSessionTimeout);
    f.reconnectionTime = ItemText(kServReconnection);
    f.listOnDirectory = IsItemChecked(kServListOnDir);
    f.domain = ItemText(kServDomain);
    f.city = ItemText(kServCity);
    f.longitude = ItemText(kServLongitude);
    f.latitude = ItemText(kServLatitude);
    f.loMHz = ItemText(kServLoFreq);
    f.loAboveSignal = IsItemChecked(kServLoAbove);
    f.gainDb = ItemText(kServGain);
    return f;
}

// On refusal, values_ is left untouched and the dialog stays open with the focus on the control
// the verdict names. On success, plain fields come from f and parsed ones from verdict.values.
void CDlgServSettings::OnOK() {
    const ServSettingsFields f = ReadFields();
    const ServSettingsVerdict verdict = CheckServSettings(f);
    if (!verdict.accepted) {
        platform::gui::ShowMessageBox(nullptr, verdict.message, verdict.caption);
        FocusItem(verdict.control);
        return;
    }
    ServSettingsDialogValues& v = values_;
    v.mode = f.mode;
    v.nickname = f.nickname;
    // The verdict gives parsed and normalised values, e.g. a longitude typed as "12.5" comes back
    // as "12.500000", and 116.5 MHz becomes 116500000 Hz.
    v.port = verdict.values.port;
    v.bindToAddress = f.bindToAddress;
    v.bindAddress = f.bindAddress;
    v.welcome = f.welcome;
    // A blank edit reaches the core as an empty newPassword; passwordStored itself is not changed
    // here.
    v.newPassword = f.password;
    v.allowUnauthenticated = f.allowUnauthenticated;
    v.sessionTimeoutMin = verdict.values.sessionTimeoutMin;
    v.reconnectionMin = verdict.values.reconnectionMin;
    v.listOnDirectory = f.listOnDirectory;
    v.domain = f.domain;
    v.city = f.city;
    v.longitude = verdict.values.longitude;
    v.latitude = verdict.values.latitude;
    v.loHz = verdict.values.loHz;
    v.loAboveSignal = f.loAboveSignal;
    v.gainDb = verdict.values.gainDb;
    EndDialog(platform::gui::kIdOk);
}

}  // namespace server
