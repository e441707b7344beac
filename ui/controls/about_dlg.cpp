/*
 * Lays out the About box in code and wires its two settings buttons. AboutTemplate places a
 * 32-pixel painted icon, the two title lines, five label and value rows and a row of three buttons
 * under them. The constructor gives that template to Dialog and maps the two settings buttons to
 * their handlers. OnInitDialog copies the caller's public fields into the value fields and button
 * states, and each settings handler records its request before closing as OK, so the caller reads
 * it once DoModal has returned.
 */
#include "ui/controls/about_dlg.h"

#include "resources/skin/skin_store.h"

namespace ui::controls {

namespace {

using platform::gui::DialogTemplate;
using platform::gui::DlgKind;
using platform::gui::kDlgDefault;
using platform::gui::kIdOk;

// Ids of the controls that nothing addresses: the icon, the two title lines and the labels.
enum : int { kIcon = 2000, kName, kDescription, kFirstLabel };

constexpr int kLabelLeft = 12;
constexpr int kValueLeft = 140;
constexpr int kRight = 340;
constexpr int kFirstRow = 66;
constexpr int kRowStep = 20;

DialogTemplate AboutTemplate(const AboutBoxText& text) {
    DialogTemplate t{text.title, {352, 206}, {}};
    // The icon's area is painted by OnPaintArea, not drawn by a control, so its text stays empty.
    t.controls.push_back({kIcon, DlgKind::kPainted, "", {kLabelLeft, 12, kLabelLeft + 32, 44}});
    t.controls.push_back({kName, DlgKind::kStatic, text.programName, {56, 10, kRight, 28}});
    t.controls.push_back({kDescription, DlgKind::kStatic, text.description, {56, 28, kRight, 46}});
    const struct {
        const char* label;
        int valueId;
    } rows[] = {
        {"Serial Number:", CAboutDlg::kSerialNumber},
        {"Hardware Version:", CAboutDlg::kHardwareVersion},
        {"Software Version: ", CAboutDlg::kSoftwareVersion},
        {"Lib Version: ", CAboutDlg::kLibraryVersion},
        {"CPU Type: ", CAboutDlg::kCpuType},
    };
    // Each row is 18 pixels tall, and the rows are 20 pixels apart, so they leave a 2-pixel gap
    // between them.
    int y = kFirstRow;
    int labelId = kFirstLabel;
    for (const auto& r : rows) {
        t.controls.push_back(
            {labelId++, DlgKind::kStatic, r.label, {kLabelLeft, y, kValueLeft - 4, y + 18}});
        t.controls.push_back({r.valueId, DlgKind::kStatic, "", {kValueLeft, y, kRight, y + 18}});
        y += kRowStep;
    }
    // After the five rows y is 66 + 5 * 20 = 166, so the buttons sit from 180 to 206, which is the
    // bottom of the 352 x 206 box.
    const int by = y + 14;
    t.controls.push_back({CAboutDlg::kSoftwareSettings,
                          DlgKind::kPush,
                          ui_text::kAboutSoftwareSettings,
                          {kLabelLeft, by, kLabelLeft + 124, by + 26}});
    t.controls.push_back({CAboutDlg::kNetworkSettings,
                          DlgKind::kPush,
                          text.secondButton,
                          {kLabelLeft + 130, by, kLabelLeft + 254, by + 26}});
    t.controls.push_back(
        {kIdOk, DlgKind::kPush, "OK", {kRight - 70, by, kRight, by + 26}, kDlgDefault});
    return t;
}

}  // namespace

CAboutDlg::CAboutDlg(const AboutBoxText& text) : Dialog(AboutTemplate(text)) {
    // The lambdas hold this, so the mapping lasts only as long as the dialog object.
    Map().Command(kSoftwareSettings, [this] { OnSoftwareSettings(); });
    Map().Command(kNetworkSettings, [this] { OnNetworkSettings(); });
}

bool CAboutDlg::OnInitDialog() {
    EnableItem(kSoftwareSettings, softwareSettingsEnabled);
    EnableItem(kNetworkSettings, networkSettingsEnabled);
    SetItemText(kSerialNumber, serialNumber);
    SetItemText(kHardwareVersion, hardwareVersion);
    SetItemText(kSoftwareVersion, softwareVersion);
    SetItemText(kLibraryVersion, libraryVersion);
    // Only this value field is chosen from a flag rather than copied from a string.
    SetItemText(kCpuType, intelProcessor ? "Intel" : "Non Intel");
    return true;
}

void CAboutDlg::OnPaintArea(int id, platform::gui::MemDC& dc) {
    if (id != kIcon) return;
    // The skin bitmap is loaded on each paint and copied at its own size to the area's top-left
    // corner.
    const platform::gui::MemDC icon =
        resources::skin::LoadSkinBitmap(resources::skin::kProgramIcon);
    dc.BitBlt(0, 0, icon.Width(), icon.Height(), icon, 0, 0);
}

void CAboutDlg::OnSoftwareSettings() {
    // The flag is set before OnOK closes the box, so it is already there when the caller reads it
    // after DoModal.
    softwareSettingsRequested_ = true;
    OnOK();
}

void CAboutDlg::OnNetworkSettings() {
    networkSettingsRequested_ = true;
    OnOK();
}

}  // namespace ui::controls
