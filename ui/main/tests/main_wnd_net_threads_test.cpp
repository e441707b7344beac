// The network client's window against a scripted server on loopback: requests that connect
// at once or through the address dialog, what the server is told, the server's
// configuration and the end of the session arriving on the network threads, and host names
// that answer late.
#include "ui/main/tests/net_client_fixture.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "engine/net/acq_board_over_ip.h"
#include "engine/net/net_client_window.h"
#include "engine/net/session_cipher.h"
#include "engine/net/tests/session_script.h"
#include "engine/net/tolvane_dsp_over_ip.h"
#include "platform/gui/testbench/gui_bench.h"
#include "platform/net/ipv4.h"
#include "platform/net/tests/held_lookups.h"
#include "platform/net/tests/net_test_support.h"

namespace ui::mainwnd::testing {
namespace {

using platform::gui::Dialog;
using platform::gui::kIdCancel;
using platform::gui::kIdOk;
namespace bench = platform::gui::bench;

// Runs the posted work until pred holds.
bool Until(const std::function<bool()>& pred) {
    return bench::PumpUntil([&] {
        platform::gui::DrainGuiQueue();
        return pred();
    });
}

// A server on a loopback address that takes each client through the hand-shake (its hello,
// then an authenticated reply) and keeps the password each one sent. Its sessions stay open
// until EndSessions.
class AnsweringServer {
public:
    // port 0: one the system chooses.
    AnsweringServer(const char* address, int port, const CStatus& s) : s_(s) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = inet_addr(address);
        socklen_t size = sizeof a;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            listen(listener_, 4) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~AnsweringServer() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
        close(listener_);
    }
    AnsweringServer(const AnsweringServer&) = delete;
    AnsweringServer& operator=(const AnsweringServer&) = delete;

    int Port() const { return port_; }
    std::vector<std::string> Passwords() { return passwords_.Get(); }
    void EndSessions() { end_.store(true); }

private:
    void Serve() {
        std::vector<int> sessions;
        while (!stop_.load()) {
            if (end_.exchange(false)) {
                for (int fd : sessions) close(fd);
                sessions.clear();
            }
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            sessions.push_back(fd);
            const sessiontest::Bytes hello = sessiontest::Hello();
            send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
            constexpr auto kConfigBytes = static_cast<std::size_t>(session::kClientConfigBytes);
            const std::string config = platform::testing::ReadBytes(fd, kConfigBytes);
            if (config.size() != kConfigBytes) continue;
            sessiontest::Bytes b(config.begin(), config.end());
            SessionCipher().DecryptMessage(b.data(), b.size());
            const std::string password = session::ClientConfig::Read(b.data()).password;
            passwords_.Update([&](std::vector<std::string>& p) { p.push_back(password); });
            const sessiontest::Bytes reply =
                sessiontest::Message(session::ReplyAuthenticated, s_.clientStamp.load(),
                                     session::SessionReply::SizeOf(session::ReplyAuthenticated));
            send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
        for (int fd : sessions) close(fd);
    }

    const CStatus& s_;
    int listener_ = -1;
    int port_ = 0;
    platform::testing::Watched<std::vector<std::string>> passwords_;
    std::atomic<bool> end_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The window with the real network input and remote controller, in the network source,
// and a server socket on loopback. The window is created but not shown: showing starts the
// toolkit's own pooled threads, which are not what these tests check.
struct LoopbackTest : ::testing::Test {
    struct StartUp {
        StartUp() { vspStartUp(); }
    } startUp;
    ScopedRuntimeFolder runtime;
    platform::gui::bench::FakeGui gui;
    std::unique_ptr<RecordingMainWnd> w = std::make_unique<RecordingMainWnd>(EmptyDataFolder());
    CStatus& s = w->Settings();
    StoringInput input;
    TransportAudio audio;
    std::unique_ptr<TransportDsp> local;
    CAcqBoardOverIp netInput;
    std::unique_ptr<CTolvaneDspOverIp> remote;  // goes before the input it reads
    int listener = -1;
    int peer = -1;
    int serverPort = 0;
    std::thread server;
    std::mutex seenLock;
    std::vector<std::string> passwordsSeen;
    std::vector<std::string> dialogPasswords;

    void SetUp() override {
        s.X = 40;
        s.Y = 30;
        s.W = kBaseWidth;
        s.H = kBaseHeight;
        s.DdcSamplingRateIdx = 0;
        s.CurrentRateKsps = 125.0;
        s.MainFFTIdx = 8;
        s.MainWidthIdx = 8;
        s.MainFFTPhasesIdx = 0;
        s.CenterFreq = 7100000;
        s.FreqOffset = 0;
        s.TuneMode = 0;
        s.ExtDCOffsetIdx = 0;
        s.ConverterOffset = 0;
        ASSERT_EQ(w->Create(), 1);
        input.status = &s;
        input.maxHz = 100000000;
        local = std::make_unique<TransportDsp>(&s, &input);
        local->s = &s;
        remote = std::make_unique<CTolvaneDspOverIp>(&s);
        netInput.Init(&w->NetClient(), &s);
        remote->BuildChain(&netInput);
        w->SetControllers(local.get(), remote.get(), nullptr);
        w->SetAudioStage(&audio);
        w->SetReceiverPresent(true);
        s.DemIdx = 0;
        s.DemBwIdx.fill(0);
        s.InputSource = -1;
        w->SelectSource(CMainWnd::kSourceReceiver, true);
        listener = platform::testing::Listener();
        serverPort = platform::testing::PortOf(listener);
        const int udp = platform::testing::UdpSocket();
        s.ClientPort = platform::testing::PortOf(udp);
        close(udp);
        s.NetConnTimeOut = 2;
        s.ClientNickname = "Listener";
        s.ServerLastIpAddr = "127.0.0.1";
        s.ServerLastPort = 8014;
        s.ServerLastPassw = "s3cret";
        w->SendCommand(212, platform::gui::kBnClicked);
        gui.runModal = [this](Dialog& d) {
            dialogPasswords.push_back(d.ItemText(ui::netdlg::kAddrPassword));
            d.ClickItem(kIdOk);
            return kIdCancel;
        };
    }
    void TearDown() override {
        netInput.Stop();
        if (server.joinable()) server.join();
        if (peer >= 0) close(peer);
        close(listener);
        platform::gui::DrainGuiQueue();
        w->SetAudioStage(nullptr);
        w->SetDsp(nullptr);
        w->Destroy();
    }

    // The server's side: hello, the client's configuration (its password kept), the reply.
    void Serve(int mode, std::uint32_t adcHz) {
        server = std::thread([this, mode, adcHz] {
            peer = platform::testing::AcceptOne(listener);
            if (peer < 0) return;
            sessiontest::HelloFields fields;
            fields.serverMode = mode;
            fields.adcHz = adcHz;
            const sessiontest::Bytes hello = sessiontest::Hello(fields);
            send(peer, hello.data(), hello.size(), MSG_NOSIGNAL);
            constexpr auto kConfigBytes = static_cast<std::size_t>(session::kClientConfigBytes);
            const std::string config = platform::testing::ReadBytes(peer, kConfigBytes);
            if (config.size() != kConfigBytes) return;
            sessiontest::Bytes b(config.begin(), config.end());
            SessionCipher().DecryptMessage(b.data(), b.size());
            {
                std::lock_guard<std::mutex> hold(seenLock);
                passwordsSeen.push_back(session::ClientConfig::Read(b.data()).password);
            }
            const sessiontest::Bytes reply =
                sessiontest::Message(session::ReplyAuthenticated, s.clientStamp.load(),
                                     session::SessionReply::SizeOf(session::ReplyAuthenticated));
            send(peer, reply.data(), reply.size(), MSG_NOSIGNAL);
        });
    }
    void Request(const std::string& text) { w->OnConnectRequest(static_cast<int>(text.size()), text.data()); }
    std::vector<std::string> Seen() {
        std::lock_guard<std::mutex> hold(seenLock);
        return passwordsSeen;
    }
};

TEST_F(LoopbackTest, RequestForTheStoredHostConnectsWithTheStoredPassword) {
    Serve(1, 80000123);
    Request("127.0.0.1:" + std::to_string(serverPort));
    server.join();
    EXPECT_TRUE(dialogPasswords.empty());
    EXPECT_EQ(Seen(), std::vector<std::string>{"s3cret"});
    EXPECT_EQ(netInput.IsRunning(), 1);
    EXPECT_EQ(s.ServerLastPort, serverPort);
    // The hello's values were in place before the controls were refreshed.
    EXPECT_EQ(s.ServerMode.load(), 1);
    EXPECT_DOUBLE_EQ(netInput.GetAdcClockKHz(), 80000.123);
    EXPECT_EQ(s.ConverterOffset, 100000000);
    EXPECT_DOUBLE_EQ(s.ConverterGain, -2.5);
    EXPECT_FALSE(w->Check(347)->IsEnabledButton());
    EXPECT_TRUE(HasLine(*w, "Connecting to host 127.0.0.1:" + std::to_string(serverPort) + "..."));

    // The server goes away: the window hears it on the GUI thread.
    w->ApplyServerConfig(session::ServerHello{});  // LAN: DRM and USER back
    w->OnModeButton(7);
    ASSERT_EQ(s.DemIdx, 7);
    shutdown(peer, SHUT_RDWR);
    EXPECT_TRUE(Until([&] { return s.DemIdx == 0; }));
    EXPECT_FALSE(w->Check(347)->IsEnabledButton());
    EXPECT_FALSE(w->Check(348)->IsEnabledButton());
    EXPECT_TRUE(Until([&] { return HasLine(*w, "Disconnected from remote host"); }));
}

TEST_F(LoopbackTest, RequestForAnotherHostConnectsAtOnceWithoutTheStoredPassword) {
    s.ServerLastIpAddr = "127.0.0.2";
    Serve(0, 80000000);
    Request("127.0.0.1:" + std::to_string(serverPort));
    server.join();
    EXPECT_TRUE(dialogPasswords.empty());
    EXPECT_EQ(Seen(), std::vector<std::string>{""});
    EXPECT_EQ(s.ServerLastIpAddr, "127.0.0.1");
    EXPECT_EQ(s.ServerLastPassw, "");
    EXPECT_EQ(netInput.IsRunning(), 1);
    EXPECT_TRUE(w->Check(347)->IsEnabledButton());
}

TEST_F(LoopbackTest, ReportsFromOtherThreadsRunOnTheGuiThread) {
    session::ServerHello lan;
    lan.serverMode = 0;
    lan.extDcFreq = 50000000;
    lan.extDcGain = 1500;
    std::thread([&] {
        w->NetClient().ApplyServerConfig(lan);
        w->NetClient().AddNetMessage("from the session");
        w->NetClient().UpdateSpanLabel();
    }).join();
    ASSERT_TRUE(Until([&] { return w->Check(348)->IsEnabledButton(); }));
    EXPECT_EQ(s.ConverterOffset, 50000000);
    EXPECT_DOUBLE_EQ(s.ConverterGain, 1.5);
    EXPECT_TRUE(HasLine(*w, "from the session"));

    w->OnModeButton(8);
    ASSERT_EQ(s.DemIdx, 8);
    std::thread([&] { w->NetClient().OnServerDisconnected(); }).join();
    EXPECT_TRUE(Until([&] { return s.DemIdx == 0 && !w->Check(348)->IsEnabledButton(); }));
}

TEST_F(LoopbackTest, RequestsThroughTheListenerAreHandledOneAtATime) {
    // The first request's dialog is still open when the second arrives: the second waits.
    std::vector<std::string> order;
    gui.runModal = [&](Dialog& d) {
        order.push_back(d.ItemText(ui::netdlg::kAddrPort));
        if (order.size() == 1) {
            SendUdp(w->RequestPort(), "127.0.0.1:6002P");
            bench::PumpUntil([&] {
                platform::gui::DrainGuiQueue();
                return order.size() > 1;
            }, 300);
        }
        return kIdCancel;
    };
    SendUdp(w->RequestPort(), "127.0.0.1:6001P");
    ASSERT_TRUE(Until([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"6001", "6002"}));
}

// A request's host name that answers only after the user has connected to a server of their
// own (whose session has since ended) is given up, with the request that waited behind it:
// nothing goes to that host, neither at the request's port nor at the user's, and the user's
// password goes to the user's server alone. The program's next request is taken at once.
TEST_F(LoopbackTest, ARequestWhoseNameAnswersAfterTheUserChoseAServerIsGivenUp) {
    platform::testing::HeldLookups lookups;
    w->SetLookUp(lookups.Start());
    AnsweringServer own("127.0.0.1", 0, s);
    // The request's host, at the request's port and at the one the user types.
    AnsweringServer requested("127.0.0.3", 0, s);
    AnsweringServer requestedAtOwnPort("127.0.0.3", own.Port(), s);
    ASSERT_TRUE(own.Port() != 0 && requested.Port() != 0 && requestedAtOwnPort.Port() != 0);

    const std::string byAddress = "127.0.0.3:" + std::to_string(requested.Port());
    Request("slowhost:" + std::to_string(requested.Port()));
    ASSERT_TRUE(lookups.WaitAsked("slowhost"));
    Request(byAddress);
    gui.runModal = [&](Dialog& d) {
        d.SetItemText(ui::netdlg::kAddrHost, "127.0.0.1");
        d.SetItemText(ui::netdlg::kAddrPort, std::to_string(own.Port()));
        d.SetItemText(ui::netdlg::kAddrPassword, "users-own-pw");
        d.ClickItem(kIdOk);
        return kIdCancel;
    };
    w->SendCommand(213, platform::gui::kBnClicked);
    ASSERT_EQ(own.Passwords(), std::vector<std::string>{"users-own-pw"});
    own.EndSessions();
    ASSERT_TRUE(Until([&] { return netInput.IsRunning() == 0; }));

    // The name answers; then the program asks again, with the address.
    lookups.Answer(platform::ParseDottedQuad("127.0.0.3"));
    Request(byAddress);
    ASSERT_TRUE(Until([&] { return !requested.Passwords().empty(); }));
    EXPECT_EQ(requestedAtOwnPort.Passwords(), std::vector<std::string>{});
    EXPECT_EQ(requested.Passwords(), std::vector<std::string>{""});
    EXPECT_EQ(own.Passwords(), std::vector<std::string>{"users-own-pw"});
    // The window is connected where the last request took it, and says so.
    EXPECT_EQ(netInput.IsRunning(), 1);
    EXPECT_EQ(s.ServerLastIpAddr, "127.0.0.3");
    EXPECT_EQ(s.ServerLastPort, requested.Port());
    EXPECT_EQ(s.ServerLastPassw, "");
    const std::vector<std::string> lines = NetLines(*w);
    const auto connecting = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& l) {
        return l.rfind("Connecting to host ", 0) == 0;
    });
    ASSERT_NE(connecting, lines.rend());
    EXPECT_EQ(*connecting, "Connecting to host " + byAddress + "...");
}

// "Connect" with a host name: while the name is looked up the person types another server's
// values over the fields; the dialog connects with those of the click. When the name does not
// resolve, the fields take typing again: the person puts the address in place of the name.
TEST_F(LoopbackTest, TheAddressDialogConnectsWithTheValuesOfItsConnectClick) {
    const struct {
        const char* what;
        bool resolves;
    } kCases[] = {{"the name answers", true}, {"the name does not resolve", false}};
    for (const auto& c : kCases) {
        platform::testing::HeldLookups lookups;
        w->SetLookUp(lookups.Start());
        AnsweringServer server("127.0.0.3", 0, s);
        ASSERT_NE(server.Port(), 0);
        const std::size_t boxesBefore = gui.boxes.size();
        gui.runModal = [&](Dialog& d) {
            const auto typeOver = [&d](int id, const std::string& text) {
                d.SelectAllText(id);
                bench::TypeText(d.Item(id), text);
            };
            d.SetItemText(ui::netdlg::kAddrHost, "slowhost");
            d.SetItemText(ui::netdlg::kAddrPort, std::to_string(server.Port()));
            d.SetItemText(ui::netdlg::kAddrPassword, "a-pw");
            d.ClickItem(kIdOk);
            EXPECT_TRUE(lookups.WaitAsked("slowhost")) << c.what;
            typeOver(ui::netdlg::kAddrHost, "127.0.0.1");
            typeOver(ui::netdlg::kAddrPort, "9000");
            typeOver(ui::netdlg::kAddrPassword, "b-pw");
            lookups.Answer(c.resolves ? platform::ParseDottedQuad("127.0.0.3") : std::nullopt);
            auto& dialog = dynamic_cast<ui::netdlg::CDlgServerAddress&>(d);
            EXPECT_TRUE(Until([&] {
                return !dialog.Address().empty() || gui.boxes.size() > boxesBefore;
            })) << c.what;
            if (!c.resolves) {
                typeOver(ui::netdlg::kAddrHost, "127.0.0.3");
                d.ClickItem(kIdOk);
            }
            return kIdCancel;
        };
        w->SendCommand(213, platform::gui::kBnClicked);
        EXPECT_EQ(server.Passwords(), std::vector<std::string>{"a-pw"}) << c.what;
        EXPECT_EQ(netInput.IsRunning(), 1) << c.what;
        EXPECT_EQ(s.ServerLastIpAddr, c.resolves ? "slowhost" : "127.0.0.3") << c.what;
        EXPECT_EQ(s.ServerLastPort, server.Port()) << c.what;
        EXPECT_EQ(s.ServerLastPassw, "a-pw") << c.what;
        ASSERT_EQ(gui.boxes.size(), boxesBefore + (c.resolves ? 0 : 1)) << c.what;
        if (!c.resolves) {
            EXPECT_EQ(gui.boxes.back().caption, "Server DNS Lookup failed");
        }
        netInput.Stop();
    }
}

}  // namespace
}  // namespace ui::mainwnd::testing
