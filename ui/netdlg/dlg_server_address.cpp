/*
 * Lays out the server connection dialog and checks a "Connect". A host that starts with a letter
 * is looked up off the GUI thread, and any other host is parsed as a dotted address. The password
 * and port are then checked, and the values and the dotted address are stored before closing with
 * OK. During a lookup the three fields are locked, and their text at the click is carried to
 * OnHostFound. The callback posts OnHostFound to the GUI thread through a handle that is resolved
 * back to the dialog there. lookingUp_ rejects a second "Connect" and any answer arriving when no
 * lookup is pending.
 */
#include "ui/netdlg/dlg_server_address.h"

#include <QWidget>

#include <cctype>

#include "platform/gui/boxes.h"
#include "platform/gui/dlg_text.h"
#include "platform/gui/gui_thread.h"
#include "platform/net/ipv4.h"

namespace ui::netdlg {

namespace {

using platform::gui::DialogTemplate;
using platform::gui::DlgKind;
using platform::gui::ReadDecimal;

constexpr int kNoId = -1;
// Host texts of this length and more are refused before any lookup.
constexpr std::size_t kMaxHostChars = 100;
// The longest dotted address, "255.255.255.255".
constexpr std::size_t kMaxDottedChars = 15;
// The server keeps 15 characters and a terminator.
constexpr std::size_t kMaxPasswordChars = 15;

}  // namespace

DialogTemplate ServerAddressTemplate() {
    DialogTemplate t{"Connect to Tolvane server", {360, 200}, {}};
    t.controls.push_back({kNoId, DlgKind::kStatic, "Domain Name or IP Address:", {10, 10, 350, 30}});
    t.controls.push_back({kAddrHost, DlgKind::kEdit, "", {10, 32, 350, 54}});
    t.controls.push_back({kNoId, DlgKind::kStatic, "Port:", {10, 66, 60, 88}});
    t.controls.push_back({kAddrPort, DlgKind::kEdit, "", {60, 66, 130, 88}, platform::gui::kDlgDigitsOnly});
    t.controls.push_back({kNoId, DlgKind::kStatic, "Password  (optional):", {10, 100, 160, 122}});
    t.controls.push_back({kAddrPassword, DlgKind::kEdit, "", {165, 100, 350, 122}, platform::gui::kDlgPassword});
    t.controls.push_back(
        {platform::gui::kIdOk, DlgKind::kPush, "Connect", {10, 160, 115, 188}, platform::gui::kDlgDefault});
    t.controls.push_back({kAddrShowMap, DlgKind::kPush, "Show Map", {127, 160, 232, 188}});
    t.controls.push_back({platform::gui::kIdCancel, DlgKind::kPush, "Close", {245, 160, 350, 188}});
    return t;
}

CDlgServerAddress::CDlgServerAddress(bool passwordFocus)
    : Dialog(ServerAddressTemplate()),
      passwordFocus_(passwordFocus),
      lookUp_([](const std::string& name, platform::Ipv4Found found) {
          return std::make_unique<platform::Ipv4Lookup>(name, std::move(found));
      }) {}

void CDlgServerAddress::SetMap(std::string page, std::uint32_t serverId) {
    mapPage_ = std::move(page);
    serverId_ = serverId;
}

bool CDlgServerAddress::OnInitDialog() {
    // Resets lookup state from an earlier showing. Destroying the object stops its answer, and one
    // already posted is dropped by OnHostFound's lookingUp_ check.
    lookup_.reset();
    lookingUp_ = false;
    SetItemText(kAddrHost, values_.host);
    SetItemText(kAddrPort, std::to_string(values_.port));
    SetItemText(kAddrPassword, values_.password);
    // Show Map is enabled only when SetMap gave a non-empty page.
    EnableItem(kAddrShowMap, !mapPage_.empty());
    if (passwordFocus_) {
        // A request from another program: this dialog must not open behind other windows.
        ShowDialog(true);
        Widget()->activateWindow();
        FocusItem(kAddrPassword);
    }
    return true;
}

bool CDlgServerAddress::OnCommand(int id, int code) {
    if (id == kAddrShowMap && code == platform::gui::kBnClicked) {
        // The identifier is appended as decimal text; for example, serverId 42 adds "42" to the
        // page address. The dialog then closes as Cancel, so Values and Address are not updated.
        if (!mapPage_.empty()) platform::gui::OpenUrl(mapPage_ + std::to_string(serverId_));
        EndDialog(platform::gui::kIdCancel);
        return true;
    }
    return Dialog::OnCommand(id, code);
}

void CDlgServerAddress::Refuse(const char* message, const char* caption, int id) {
    platform::gui::ShowMessageBox(nullptr, message, caption);
    FocusItem(id);
}

void CDlgServerAddress::LockFields(bool locked) {
    // Only the edits are locked; the buttons stay enabled so Close stays available during a
    // lookup.
    for (const int id : {kAddrHost, kAddrPort, kAddrPassword}) EnableItem(id, !locked);
}

void CDlgServerAddress::OnOK() {
    // A "Connect" while a lookup is pending is ignored.
    if (lookingUp_) return;
    // The click's values: a lookup's answer completes the checks with these, and the fields
    // take no typing until it has come.
    const Entered entered{ItemText(kAddrHost), ItemText(kAddrPort), ItemText(kAddrPassword)};
    const std::string& host = entered.host;
    // Lengths of 100 and more are refused before any lookup.
    if (host.size() >= kMaxHostChars)
        return Refuse("Host name must be less than 100 chars long", "Invalid Host Name", kAddrHost);
    // Only a leading letter selects a name lookup; an empty host or one starting with a digit goes
    // to the dotted-address checks.
    if (!host.empty() && std::isalpha(static_cast<unsigned char>(host[0]))) {
        lookingUp_ = true;
        LockFields(true);
        // The callback holds the dialog's handle and a copy of the fields, not the dialog itself,
        // because the answer may come on any thread. lookup_ keeps the request alive until the
        // answer comes or the request is reset.
        lookup_ = lookUp_(host, [h = Handle(), entered](std::optional<std::uint32_t> address) {
            platform::gui::PostToGui([h, entered, address] {
                if (auto* d = dynamic_cast<CDlgServerAddress*>(h.Get()))
                    d->OnHostFound(entered, address);
            });
        });
        return;
    }
    // More than 15 characters cannot be a dotted address, so the text is refused before parsing,
    // under its own caption.
    if (host.size() > kMaxDottedChars)
        return Refuse("Please enter a valid IP Address", "Invalid IP Address Length", kAddrHost);
    const std::optional<std::uint32_t> address = platform::ParseDottedQuad(host);
    if (!address) return Refuse("Please enter a valid IP Address", "Invalid IP address", kAddrHost);
    CheckTheRest(entered, *address);
}

void CDlgServerAddress::OnHostFound(const Entered& entered, std::optional<std::uint32_t> address) {
    // Drops an answer that arrives when no lookup is pending.
    if (!lookingUp_) return;
    lookingUp_ = false;
    // Releasing the finished lookup leaves lookup_ empty for the next "Connect".
    lookup_.reset();
    // Before any refusal's focus, which a disabled field would not take.
    LockFields(false);
    if (!address) return Refuse("Please enter a valid Server name", "Server DNS Lookup failed", kAddrHost);
    CheckTheRest(entered, *address);
}

void CDlgServerAddress::CheckTheRest(const Entered& entered, std::uint32_t address) {
    // Up to 15 characters pass; 16 is refused.
    if (entered.password.size() > kMaxPasswordChars)
        return Refuse("Password must be less than 15 chars", "Invalid Password", kAddrPassword);
    const auto port = ReadDecimal(entered.port);
    if (!port || *port < 5000 || *port > 65535)
        return Refuse("Server port must be in the range [5000..65535]", "Invalid Server Port", kAddrPort);
    // The host is kept as typed and the address as dotted text of the resolved or parsed value.
    // Both change only here, so any refusal keeps the earlier ones.
    values_ = {entered.host, static_cast<int>(*port), entered.password};
    address_ = platform::Ipv4Text(address);
    EndDialog(platform::gui::kIdOk);
}

}  // namespace ui::netdlg
