/*
 * Builds the Network Settings layout, fills its edits from the values given at construction, and
 * checks the fields in order on OK. A failed check shows a box, focuses that field and keeps the
 * dialog open. Each coordinate is rewritten in its edit with six decimals as soon as it passes, so
 * a later refusal still shows the reformatted text. The stored values change only after every
 * check passes.
 */
#include "ui/netdlg/dlg_cli_settings.h"

#include "platform/gui/boxes.h"
#include "platform/gui/dlg_text.h"

namespace ui::netdlg {

namespace {

using platform::gui::DialogTemplate;
using platform::gui::DlgKind;
using platform::gui::FixedSix;
using platform::gui::ReadDecimal;
using platform::gui::ReadReal;

// Marks the static labels, which no code here reads or changes.
constexpr int kNoId = -1;

}  // namespace

DialogTemplate CliSettingsTemplate() {
    DialogTemplate t{"Network Settings", {380, 250}, {}};
    // A row is a label at x 10..130, then the edit from x 135 with the given width, then an
    // optional note 5 units past the edit. An empty note adds no control. For example, longitude
    // with width 110 puts its edit at 135..245 and its note at 250..370.
    auto row = [&t](int y, const char* label, int id, int width, const char* note, unsigned flags = 0) {
        t.controls.push_back({kNoId, DlgKind::kStatic, label, {10, y, 130, y + 22}});
        t.controls.push_back({id, DlgKind::kEdit, "", {135, y, 135 + width, y + 22}, flags});
        if (note[0] != '\0') t.controls.push_back({kNoId, DlgKind::kStatic, note, {140 + width, y, 370, y + 22}});
    };
    row(10, "Client UDP Port", kCliPort, 70, "", platform::gui::kDlgDigitsOnly);
    row(38, "Client Nickname ", kCliNickname, 150, "");
    row(66, "City/Country", kCliCity, 230, "");
    row(94, "Longitude", kCliLongitude, 110, "(+/- xxx.dddddd)");
    row(122, "Latitude", kCliLatitude, 110, "(+/- xx.dddddd)");
    t.controls.push_back({kNoId, DlgKind::kStatic, "Limit Display Refresh Rate to:", {10, 160, 210, 182}});
    t.controls.push_back({kCliVideoRate, DlgKind::kEdit, "", {215, 160, 265, 182}, platform::gui::kDlgDigitsOnly});
    t.controls.push_back({kNoId, DlgKind::kStatic, "%", {270, 160, 290, 182}});
    t.controls.push_back({platform::gui::kIdOk, DlgKind::kPush, "OK", {170, 212, 265, 240}, platform::gui::kDlgDefault});
    t.controls.push_back({platform::gui::kIdCancel, DlgKind::kPush, "Cancel", {275, 212, 370, 240}});
    return t;
}

CDlgCliSettings::CDlgCliSettings(const CliSettingsValues& values)
    : Dialog(CliSettingsTemplate()), values_(values) {}

bool CDlgCliSettings::OnInitDialog() {
    SetItemText(kCliPort, std::to_string(values_.port));
    SetItemText(kCliNickname, values_.nickname);
    SetItemText(kCliCity, values_.country);
    SetItemText(kCliLongitude, values_.longitude);
    SetItemText(kCliLatitude, values_.latitude);
    SetItemText(kCliVideoRate, std::to_string(values_.videoRate));
    return true;
}

// Shows the box without an owner window and focuses the failing field. Each caller returns at
// once, so OnOK never reaches EndDialog.
void CDlgCliSettings::Refuse(const char* message, const char* caption, int id) {
    platform::gui::ShowMessageBox(nullptr, message, caption);
    FocusItem(id);
}

void CDlgCliSettings::OnOK() {
    // Text that ReadDecimal cannot read, such as an empty field, fails the same way as an
    // out-of-range port.
    const auto port = ReadDecimal(ItemText(kCliPort));
    if (!port || *port < 5000 || *port > 65535)
        return Refuse("Client port must be in the range [5000..65535]", "Invalid Client Port", kCliPort);
    const std::string nickname = ItemText(kCliNickname);
    // The length is the stored text's size, so 4 to 15 pass and 3 or 16 are refused.
    if (nickname.size() < 4 || nickname.size() > 15)
        return Refuse("Nickname must be at least 4 and no more than 15 chars long", "Invalid Nickname",
                      kCliNickname);
    const std::string country = ItemText(kCliCity);
    // An empty city passes, since only the upper bound is checked.
    if (country.size() > 31)
        return Refuse("City/Country must be no more than 31 chars long", "Invalid City/Country", kCliCity);
    // The comparisons are written so that a NaN fails them.
    const auto longitude = ReadReal(ItemText(kCliLongitude));
    // Both ends, -180 and 180, pass.
    if (!longitude || !(*longitude >= -180.0 && *longitude <= 180.0))
        return Refuse("Longitude must be in the range [-180..180]", "Invalid Longitude", kCliLongitude);
    // For example, " 12.5" becomes "12.500000" in the edit before the latitude is even read.
    SetItemText(kCliLongitude, FixedSix(*longitude));
    const auto latitude = ReadReal(ItemText(kCliLatitude));
    if (!latitude || !(*latitude >= -90.0 && *latitude <= 90.0))
        return Refuse("Latitude must be in the range [-90..90]", "Invalid Latitude", kCliLatitude);
    SetItemText(kCliLatitude, FixedSix(*latitude));
    const auto rate = ReadDecimal(ItemText(kCliVideoRate));
    if (!rate || *rate < 10 || *rate > 100)
        return Refuse("Video rate must be in the range [10..100%]", "Invalid Video Rate", kCliVideoRate);

    // Values are stored only here, so a refused or cancelled dialog keeps the ones it was built
    // with. The coordinates are read back from the edits to get their six-decimal form.
    values_.port = static_cast<int>(*port);
    values_.nickname = nickname;
    values_.country = country;
    values_.longitude = ItemText(kCliLongitude);
    values_.latitude = ItemText(kCliLatitude);
    values_.videoRate = static_cast<int>(*rate);
    EndDialog(platform::gui::kIdOk);
}

}  // namespace ui::netdlg
