#pragma once
// Helpers of the network client's window tests: a runtime folder of the test's own for the
// instance lock files, a run of free loopback UDP ports, the network message lines, and the
// window in a known network state over the source fixture's controller fakes.
#include "ui/main/tests/source_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/gui/gui_thread.h"
#include "testsupport/runtime_folder.h"
#include "ui/netdlg/dlg_cli_settings.h"
#include "ui/netdlg/dlg_server_address.h"

namespace ui::mainwnd::testing {

using testsupport::ScopedRuntimeFolder;

// A UDP socket bound to address:port, or -1.
inline int BoundUdp(const char* address, int port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = inet_addr(address);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

inline void SendUdp(int port, const std::string& text) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    close(fd);
}

// The first port of a run of n ports that nothing holds on loopback now, from the top of
// the unprivileged range down (away from the ports the program's own copies take).
inline int FreePortRun(int n) {
    for (int base = 64000; base > 49000; base -= 97) {
        std::vector<int> held;
        for (int k = 0; k < n; ++k) {
            const int fd = BoundUdp("127.0.0.1", base + k);
            if (fd < 0) break;
            held.push_back(fd);
        }
        const bool all = static_cast<int>(held.size()) == n;
        for (int fd : held) close(fd);
        if (all) return base;
    }
    return 0;
}

// The window's network message lines, top first, once the posted ones are in.
inline std::vector<std::string> NetLines(CMainWnd& w) {
    platform::gui::DrainGuiQueue();
    std::vector<std::string> lines;
    for (const auto& l : w.NetMessages()->Panel().DrawnLines()) lines.push_back(l.text);
    return lines;
}

inline bool HasLine(CMainWnd& w, const std::string& text) {
    for (const auto& l : NetLines(w))
        if (l == text) return true;
    return false;
}

// The source fixture in the network source, with a nickname and a stored server.
struct NetClientTest : SourceTest {
    // The dialogs the requests opened, as the user saw them.
    struct Shown {
        std::string kind;  // "address" or "settings"
        bool passwordFocus = false;
        std::string host, port, password;
    };
    std::vector<Shown> shown;
    // What the user does in the address dialog: null cancels.
    std::function<int(platform::gui::Dialog&)> onAddress;

    void SetUp() override {
        SourceTest::SetUp();
        s.ClientNickname = "Listener";
        s.ServerLastIpAddr = "10.0.0.5";
        s.ServerLastPort = 8014;
        s.ServerLastPassw = "s3cret";
        gui.runModal = [this](platform::gui::Dialog& d) {
            if (auto* a = dynamic_cast<ui::netdlg::CDlgServerAddress*>(&d)) {
                shown.push_back({"address", a->PasswordFocus(), d.ItemText(ui::netdlg::kAddrHost),
                                 d.ItemText(ui::netdlg::kAddrPort), d.ItemText(ui::netdlg::kAddrPassword)});
                return onAddress ? onAddress(d) : platform::gui::kIdCancel;
            }
            if (dynamic_cast<ui::netdlg::CDlgCliSettings*>(&d) != nullptr) shown.push_back({"settings", false, "", "", ""});
            return platform::gui::kIdCancel;
        };
    }
    void Request(const std::string& text) { w->OnConnectRequest(static_cast<int>(text.size()), text.data()); }
    // The remote controller's input starts, with their hosts.
    std::vector<std::string> RemoteStarts() const {
        std::vector<std::string> starts;
        for (const auto& c : remote->log.Calls())
            if (c.rfind("StartInput(", 0) == 0) starts.push_back(c);
        return starts;
    }
};

}  // namespace ui::mainwnd::testing
