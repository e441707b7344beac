#pragma once

// The modal dialog "Connect to Tolvane server": the server's host name or dotted address,
// its port and an optional password. "Connect" checks them in a fixed order and looks a
// host name up; the first failure shows its box, puts the focus on its field and keeps the
// dialog open. The lookup runs off the GUI thread, which goes on answering meanwhile: the
// checks after it follow once its answer has come, on the fields as "Connect" found them,
// which take no typing until then; a second "Connect" meanwhile is not taken, and "Close"
// abandons it. "Show Map" opens the page of the servers' map for this program's server
// identifier; without a page address the button is disabled.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/gui/dialog.h"
#include "platform/net/resolve.h"

namespace ui::netdlg {

enum ServerAddressId {
    kAddrShowMap = 3,
    kAddrHost = 1061,
    kAddrPort = 1062,
    kAddrPassword = 1063,
};

struct ServerAddressValues {
    std::string host;  // as entered
    int port = 8014;
    std::string password;
};

platform::gui::DialogTemplate ServerAddressTemplate();

class CDlgServerAddress : public platform::gui::Dialog {
public:
    // Starts looking a name up: `found` gets its address (network order; nothing when it does
    // not resolve) once, on any thread, unless what the call returned (which may be null) is
    // destroyed first.
    using LookUp = platform::Ipv4LookupStart;

    // passwordFocus: a connection request asks for the password; the dialog then comes to
    // the front with the focus on the password.
    explicit CDlgServerAddress(bool passwordFocus);

    void SetValues(const ServerAddressValues& values) { values_ = values; }
    // The map page's address (empty: no map) and the identifier appended to it.
    void SetMap(std::string page, std::uint32_t serverId);
    // The system resolver's unless replaced (tests).
    void SetLookUp(LookUp lookUp) { lookUp_ = std::move(lookUp); }

    bool PasswordFocus() const { return passwordFocus_; }
    // After "Connect": the fields, and the dotted address the host gave.
    const ServerAddressValues& Values() const { return values_; }
    const std::string& Address() const { return address_; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(int id, int code) override;

private:
    // The fields as they were at a "Connect".
    struct Entered {
        std::string host, port, password;
    };
    void Refuse(const char* message, const char* caption, int id);
    // The three fields take no typing while locked.
    void LockFields(bool locked);
    // The checks after the host's, with its address.
    void CheckTheRest(const Entered& entered, std::uint32_t address);
    void OnHostFound(const Entered& entered, std::optional<std::uint32_t> address);

    bool passwordFocus_;
    ServerAddressValues values_;
    std::string address_;
    std::string mapPage_;
    std::uint32_t serverId_ = 0;
    LookUp lookUp_;
    // The lookup under way after "Connect".
    std::unique_ptr<platform::Ipv4Lookup> lookup_;
    bool lookingUp_ = false;
};

}  // namespace ui::netdlg
