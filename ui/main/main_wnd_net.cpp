// The main window's side of the network client: connection requests from other local
// programs, the numbering of running copies, the network settings and server address
// dialogs, the connect procedure and what the session reports back (the server's
// configuration, the end of the session).
#include "ui/main/main_wnd_net.h"

#include <climits>
#include <cstdio>
#include <utility>

#include "engine/control/tolvane_dsp.h"
#include "engine/net/acq_board_over_ip.h"
#include "engine/receiver/acq_board_tables.h"
#include "engine/receiver/dsp_input.h"
#include "platform/gui/gui_system.h"
#include "platform/gui/gui_thread.h"
#include "platform/gui/modal_gate.h"
#include "platform/net/ipv4.h"
#include "platform/net/resolve.h"
#include "ui/main/main_wnd.h"
#include "ui/netdlg/dlg_cli_settings.h"
#include "ui/netdlg/dlg_server_address.h"
#include "platform/gui/dlg_text.h"

namespace ui::mainwnd {

namespace {

constexpr int kAm = 0, kDrm = 7, kUser = 8;
constexpr int kModeLan = 0, kModeAdsl = 1, kModeGprs = 2;
// The lock files of the running copies: $XDG_RUNTIME_DIR/tolvane-<n>.lock.
constexpr const char* kInstancePrefix = "tolvane";
// Requests come from programs on this machine only.
constexpr const char* kListenerAddress = "127.0.0.1";

// The window behind a handle (GUI thread); null when it is gone.
CMainWnd* WindowOf(platform::gui::WndHandle handle) { return dynamic_cast<CMainWnd*>(handle.Get()); }

}  // namespace

// ---- What the network input reports ----

void MainWndNetClient::AddNetMessage(std::string_view text) { w_.AddNetMessage(std::string(text)); }
void MainWndNetClient::ApplyServerConfig(const session::ServerHello& hello) { w_.ApplyServerConfig(hello); }
void MainWndNetClient::OnServerDisconnected() { w_.OnServerDisconnected(); }
void MainWndNetClient::SetAutoNotch(int on) { w_.SetAutoNotch(on); }
void MainWndNetClient::SetCwPeak(int on) { w_.SetCwPeak(on); }
void MainWndNetClient::EnableAudioDelay(int on) { w_.EnableAudioDelay(on); }

void MainWndNetClient::UpdateSpanLabel() {
    platform::gui::PostToGui([h = handle] {
        if (CMainWnd* w = WindowOf(h)) w->UpdateSpanLabel();
    });
}

// ---- State ----

MainWndNet& CMainWnd::Net() {
    if (!net_) net_ = std::make_unique<MainWndNet>(*this);
    return *net_;
}

CNetClientWindow& CMainWnd::NetClient() { return Net().client; }
int CMainWnd::RequestPort() const { return net_ ? net_->requestPort : 0; }
int CMainWnd::InstanceNumber() const { return net_ ? net_->instanceNumber : 1; }
std::uint32_t CMainWnd::ServerMapIdentifier() const { return net_ ? net_->serverMapId : 0; }
void CMainWnd::SetRequestPortBase(int port) { Net().portBase = port; }
void CMainWnd::SetLookUp(platform::Ipv4LookupStart lookUp) { Net().lookUp = std::move(lookUp); }

// ---- Setting up: listener, instance number, title ----

int CMainWnd::FindFreeUdpPort() {
    MainWndNet& n = Net();
    // The socket that binds is the listener itself, so no other program can take the port
    // between the search and the start.
    for (int p = n.portBase; p <= 65535; ++p) {
        if (n.listener.Start(p, &CMainWnd::OnRequestDatagram, &n, kListenerAddress) == 1) return p;
    }
    return 0;
}

int CMainWnd::CountInstances() {
    MainWndNet& n = Net();
    const auto folder = platform::RuntimeDir();
    const int number = folder ? n.instance.Acquire(*folder, kInstancePrefix) : 0;
    // Without a runtime folder the copies cannot tell each other apart: each is the first.
    n.instanceNumber = number > 0 ? number : 1;
    return n.instanceNumber;
}

std::uint32_t CMainWnd::ServerMapId(int requestPort, int instance) {
    const auto v = static_cast<std::uint32_t>(requestPort * 100 + instance);
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

void CMainWnd::StartRequestListener() {
    MainWndNet& n = Net();
    n.client.handle = Handle();
    n.requestPort = FindFreeUdpPort();
    const int number = CountInstances();
    n.serverMapId = ServerMapId(n.requestPort, number);
    SetTitle("Tolvane #" + std::to_string(number));
}

// ---- Requests ----

bool CMainWnd::ParseConnectRequest(std::string_view text, std::string& host, int& port, bool& password) {
    if (text.size() > kMaxRequestChars) return false;
    const std::size_t colon = text.find(':');
    // An empty host would name the local receiver to the input.
    if (colon == std::string_view::npos || colon == 0) return false;
    const auto number = platform::gui::ReadDecimal(text.substr(colon + 1));
    if (!number || *number < 1 || *number > 65535) return false;
    host = std::string(text.substr(0, colon));
    port = static_cast<int>(*number);
    password = text.back() == 'P';
    return true;
}

void CMainWnd::OnRequestDatagram(void* user, platform::CQmUdpInput*, const std::uint8_t* data, int length,
                                 const platform::Ipv4Endpoint&) {
    // Too long to be a request: dropped before anything is copied.
    if (length < 0 || length > kMaxRequestChars) return;
    const auto* n = static_cast<const MainWndNet*>(user);
    std::string text(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    // A request switches the source: it waits for any modal window (RECORD's or "File.."'s
    // file dialog, a box), whose answer applies to the source it was opened in.
    platform::gui::PostToGuiOutsideModal([h = n->client.handle, text = std::move(text)] {
        if (CMainWnd* w = WindowOf(h)) w->OnConnectRequest(static_cast<int>(text.size()), text.data());
    });
}

void CMainWnd::OnConnectRequest(int length, const char* data) {
    if (length < 0 || length > kMaxRequestChars) return;
    std::string text(data, static_cast<std::size_t>(length));
    // Read as the terminated string it is sent as.
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    MainWndNet& n = Net();
    // Once the exit has begun a request is dropped, never run: its connect would hold the exit
    // up (and its dialogs would be closed at once).
    if (ExitBegun() || n.requests.size() >= MainWndNet::kMaxWaitingRequests) return;
    n.requests.push_back(std::move(text));
    // The dialogs of a request run their own event loops, in which the next request may
    // arrive, and its host may be looked up: it waits until this one is done.
    if (n.handling) return;
    HandleConnectRequests();
}

void CMainWnd::HandleConnectRequests() {
    MainWndNet& n = Net();
    n.handling = true;
    while (!n.requests.empty()) {
        if (ExitBegun()) {
            n.requests.clear();
            break;
        }
        const std::string next = std::move(n.requests.front());
        n.requests.pop_front();
        if (HandleConnectRequest(next)) return;
    }
    n.handling = false;
}

bool CMainWnd::EnsureNickname() {
    while (status_.ClientNickname.empty()) {
        if (OnNetworkSettings() != platform::gui::kIdOk) return false;
    }
    return true;
}

bool CMainWnd::HandleConnectRequest(const std::string& text) {
    if (status_.InputSource != kSourceNetwork) OnSource(kSourceNetwork);
    if (!EnsureNickname()) return false;
    std::string host;
    int port = 0;
    bool askPassword = false;
    if (!ParseConnectRequest(text, host, port, askPassword)) return false;
    StopInput(dsp_);
    // The stored password belongs to the stored host: it is never offered to another one.
    const bool storedHost = !status_.ServerLastIpAddr.empty() && host == status_.ServerLastIpAddr;
    if (askPassword) {
        ui::netdlg::CDlgServerAddress dlg(true);
        dlg.SetValues({host, port, storedHost ? status_.ServerLastPassw : std::string()});
        dlg.SetMap(status_.ServerMapPage, Net().serverMapId);
        if (Net().lookUp) dlg.SetLookUp(Net().lookUp);
        if (dlg.DoModal(this) != platform::gui::kIdOk) return false;
        const ui::netdlg::ServerAddressValues& v = dlg.Values();
        status_.ServerLastPassw = v.password;
        status_.ServerLastIpAddr = v.host;
        status_.ServerLastPort = v.port;
        ConnectTo(dlg.Address(), v.host, v.port);
        return false;
    }
    // Without the password dialog the request connects at once: with the stored password to
    // the stored host, with none to another (which then becomes the stored host).
    if (!storedHost) status_.ServerLastPassw.clear();
    status_.ServerLastIpAddr = host;
    status_.ServerLastPort = port;
    if (const auto address = platform::ParseDottedQuad(host)) {
        ConnectTo(platform::Ipv4Text(*address), host, port);
        return false;
    }
    // A name's connect follows from the event loop once the name has an address, like the
    // request itself outside any modal window.
    MainWndNet& n = Net();
    const std::uint64_t number = ++n.lookupNumber;
    n.lookingUp = true;
    platform::Ipv4Found found = [h = n.client.handle, number, host,
                                 port](std::optional<std::uint32_t> address) {
        platform::gui::PostToGuiOutsideModal([h, number, host, port, address] {
            if (CMainWnd* w = WindowOf(h)) w->OnRequestHostFound(number, host, port, address);
        });
    };
    n.lookup = n.lookUp ? n.lookUp(host, std::move(found))
                        : std::make_unique<platform::Ipv4Lookup>(host, std::move(found));
    return true;
}

void CMainWnd::OnRequestHostFound(std::uint64_t number, const std::string& host, int port,
                                  std::optional<std::uint32_t> address) {
    MainWndNet& n = Net();
    // The answer of a lookup given up, which came before it was.
    if (!n.lookingUp || number != n.lookupNumber) return;
    n.lookingUp = false;
    n.lookup.reset();
    if (ExitBegun()) {
        n.requests.clear();
        n.handling = false;
        return;
    }
    // A user who has left the network source meanwhile is not taken back to it.
    if (status_.InputSource == kSourceNetwork)
        ConnectTo(address ? platform::Ipv4Text(*address) : std::string(), host, port);
    HandleConnectRequests();
}

void CMainWnd::GiveUpWaitingRequests() {
    MainWndNet& n = Net();
    // Without a lookup under way no request waits: one handled now is in its own dialogs.
    if (!n.lookingUp) return;
    n.lookingUp = false;
    n.lookup.reset();
    n.requests.clear();
    n.handling = false;
}

// ---- Dialogs ----

int CMainWnd::OnNetworkSettings() {
    ui::netdlg::CliSettingsValues v;
    v.port = status_.ClientPort;
    v.nickname = status_.ClientNickname;
    v.country = status_.ClientCountry;
    v.longitude = status_.ClientLong;
    v.latitude = status_.ClientLat;
    v.videoRate = status_.ClientVideoRate;
    ui::netdlg::CDlgCliSettings dlg(v);
    const int result = dlg.DoModal(this);
    if (result != platform::gui::kIdOk) return result;
    const ui::netdlg::CliSettingsValues& out = dlg.Values();
    status_.ClientPort = out.port;
    status_.ClientNickname = out.nickname;
    status_.ClientCountry = out.country;
    status_.ClientLong = out.longitude;
    status_.ClientLat = out.latitude;
    status_.ClientVideoRate = out.videoRate;
    // The refresh limit shapes the waterfall's speed.
    SetWaterfallSpeed(status_.WFVel);
    return result;
}

void CMainWnd::OnServerAddress() {
    if (!EnsureNickname()) return;
    ui::netdlg::CDlgServerAddress dlg(false);
    dlg.SetValues({status_.ServerLastIpAddr, status_.ServerLastPort, status_.ServerLastPassw});
    dlg.SetMap(status_.ServerMapPage, Net().serverMapId);
    if (Net().lookUp) dlg.SetLookUp(Net().lookUp);
    if (dlg.DoModal(this) != platform::gui::kIdOk) return;
    // The user's own choice: a request made before it, whose connect would carry the port and
    // password stored here for this server, is given up.
    GiveUpWaitingRequests();
    const ui::netdlg::ServerAddressValues& v = dlg.Values();
    status_.ServerLastIpAddr = v.host;
    status_.ServerLastPort = v.port;
    status_.ServerLastPassw = v.password;
    StopInput(dsp_);
    ConnectTo(dlg.Address(), v.host, v.port);
}

// ---- Connecting ----

void CMainWnd::ConnectTo(const std::string& address, const std::string& host, int port) {
    platform::gui::BeginWaitCursor();
    AddNetMessage(" ");
    AddNetMessage("Connecting to host " + host + ":" + std::to_string(port) + "...");
    RestartFadeIn();
    {
        std::lock_guard<std::mutex> hold(Net().pendingLock);
        Net().pendingHello.reset();
    }
    if (address.empty()) {
        // A host name that did not resolve.
        AddNetMessage("Connection to host failed");
    } else if (dsp_ != nullptr && dsp_ == remoteDsp_ && dsp_->StartInput(address) == 1) {
        // The hello arrived while this thread waited for the reply: it is applied before
        // the controls are refreshed.
        ApplyPendingServerConfig();
        Start();
        RefreshInputControls();
    }
    platform::gui::EndWaitCursor();
}

// ---- What the session reports ----

void CMainWnd::ApplyServerConfig(const session::ServerHello& hello) {
    if (!net_) return;
    {
        std::lock_guard<std::mutex> hold(net_->pendingLock);
        net_->pendingHello = hello;
    }
    if (platform::gui::IsGuiThread()) {
        ApplyPendingServerConfig();
        return;
    }
    platform::gui::PostToGui([h = net_->client.handle] {
        if (CMainWnd* w = WindowOf(h)) w->ApplyPendingServerConfig();
    });
}

void CMainWnd::ApplyPendingServerConfig() {
    std::optional<session::ServerHello> hello;
    {
        std::lock_guard<std::mutex> hold(Net().pendingLock);
        hello.swap(Net().pendingHello);
    }
    // A late report for a session the user has left behind changes nothing.
    if (hello && status_.InputSource == kSourceNetwork) ApplyServerConfigNow(*hello);
}

void CMainWnd::ApplyServerConfigNow(const session::ServerHello& hello) {
    status_.ServerMode.store(hello.serverMode);
    if (hello.serverMode == kModeLan || hello.serverMode == kModeAdsl || hello.serverMode == kModeGprs) {
        // DRM and USER need the wide audio of a LAN server.
        const bool wide = hello.serverMode == kModeLan;
        Check(340 + kDrm)->SetEnabled(wide);
        Check(340 + kUser)->SetEnabled(wide);
    }
    if (remoteDsp_ != nullptr) {
        if (auto* input = dynamic_cast<CAcqBoardOverIp*>(remoteDsp_->GetInput());
            input != nullptr && hello.adcSamplingRate <= static_cast<std::uint32_t>(INT_MAX))
            input->SetAdcClockHz(static_cast<int>(hello.adcSamplingRate));
    }
    // The server's down-converter takes the place of any local one. The centre is shown
    // through the converter in use, so it moves from the old LO to the server's here, once:
    // a second connect to the same server finds it converted already.
    const std::int64_t receiverHz = ToTunerFrequency(status_.CenterFreq, status_.ConverterOffset);
    status_.ExtDCOffsetIdx = 0;
    status_.ConverterOffset = static_cast<int>(hello.extDcFreq);
    status_.ConverterGain = hello.extDcGain * 0.001;
    status_.CenterFreq = ClampHzToInt(ToDisplayFrequency(receiverHz, status_.ConverterOffset));
    if (dlgFreq_ && dlgFreq_->IsVisible()) dlgFreq_->Refresh();
    if (secDisplay_.IsCreated()) secDisplay_.HideNotch();
}

void CMainWnd::OnServerDisconnected() {
    if (platform::gui::IsGuiThread()) {
        OnServerDisconnectedNow();
        return;
    }
    if (!net_) return;
    platform::gui::PostToGui([h = net_->client.handle] {
        if (CMainWnd* w = WindowOf(h)) w->OnServerDisconnectedNow();
    });
}

void CMainWnd::OnServerDisconnectedNow() {
    // Leaving the network source ends the session too; the new source sets its own buttons.
    if (status_.InputSource != kSourceNetwork) return;
    if (status_.DemIdx == kDrm || status_.DemIdx == kUser) OnModeButton(kAm);
    Check(340 + kDrm)->SetEnabled(false);
    Check(340 + kUser)->SetEnabled(false);
    // No spectrum follows the session's last one: the displays are emptied rather than left
    // showing it as if it were live, and the meter reads no signal at once.
    if (display_.IsCreated()) display_.ClearTraces();
    if (secDisplay_.IsCreated()) secDisplay_.ClearTracesAndRedraw();
    if (dsp_ != nullptr) dsp_->UpdateSMeter();
}

}  // namespace ui::mainwnd
