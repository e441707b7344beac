#pragma once
// The main window's side of the network client: the connection-request listener, the
// instance number, the requests waiting their turn and the server configuration that the
// session handed over while the connect was still waiting for its reply.
//
// Threads: the listener's receive thread reads only `client.handle`; the network input's threads
// reach the window through `client`, which posts to the GUI thread; `pendingHello` is shared
// under its lock. Everything else belongs to the GUI thread.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/net/net_client_window.h"
#include "engine/net/session_messages.h"
#include "platform/gui/wnd.h"
#include "platform/instance_lock.h"
#include "platform/net/resolve.h"
#include "platform/net/udp_input.h"

namespace ui::mainwnd {

class CMainWnd;

// The window as the network input sees it. The calls of the receive threads are posted to
// the GUI thread and dropped when the window is gone by then.
class MainWndNetClient final : public CNetClientWindow {
public:
    explicit MainWndNetClient(CMainWnd& w) : w_(w) {}
    // The window's address for the posts; set before any network thread starts.
    platform::gui::WndHandle handle;
    void AddNetMessage(std::string_view text) override;
    void ApplyServerConfig(const session::ServerHello& hello) override;
    void OnServerDisconnected() override;
    void SetAutoNotch(int on) override;
    void SetCwPeak(int on) override;
    void EnableAudioDelay(int on) override;
    void UpdateSpanLabel() override;

private:
    CMainWnd& w_;
};

struct MainWndNet {
    // The listener sleeps until a datagram comes or a stop wakes it (it looks at the stop
    // flag once a second besides), and takes datagrams of up to 1024 bytes whole (a request
    // is at most 22 characters; longer ones are dropped).
    static constexpr int kListenerPollUs = 1000000;
    static constexpr int kListenerBufferBytes = 1024;
    // Requests that arrive while one is handled wait their turn; beyond this many they are
    // dropped.
    static constexpr std::size_t kMaxWaitingRequests = 16;

    explicit MainWndNet(CMainWnd& w) : client(w) {}

    MainWndNetClient client;
    platform::CQmUdpInput listener{kListenerPollUs, kListenerBufferBytes};
    platform::InstanceLock instance;
    int portBase = 48000;
    int requestPort = 0;
    int instanceNumber = 1;
    std::uint32_t serverMapId = 0;
    std::deque<std::string> requests;
    bool handling = false;
    // The lookup of the handled request's host (null when its start kept nothing to abandon);
    // abandoned with the window, or when the user chooses a server. Its number tells its
    // answer from that of one given up.
    std::unique_ptr<platform::Ipv4Lookup> lookup;
    bool lookingUp = false;
    std::uint64_t lookupNumber = 0;
    // How names are looked up; empty: the system resolver.
    platform::Ipv4LookupStart lookUp;

    std::mutex pendingLock;
    std::optional<session::ServerHello> pendingHello;
};

}  // namespace ui::mainwnd
