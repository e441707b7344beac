// A session object on loopback with the manual control-loop clock, a fake window core, a
// recording controller behind the real command table, and a blocking test client built from
// the protocol's message layouts and cipher.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/control/status.h"
#include "engine/control/tests/fake_dsp.h"
#include "engine/net/cmd_for_acq_board.h"
#include "engine/net/cmd_for_tolvane_dsp.h"
#include "engine/net/cmd_table.h"
#include "engine/net/session_cipher.h"
#include "engine/net/session_messages.h"
#include "platform/net/tests/watched.h"
#include "server/control_loop.h"
#include "server/session_owner.h"
#include "server/status.h"
#include "server/tolvane_out_over_ip.h"
#include "testsupport/time_scale.h"

namespace session_rig {

using platform::testing::Watched;
using server::CControlLoop;
using server::CTolvaneOutOverIp;

struct LogLine {
    std::string text;
    bool highlight;
};

// The window core: logs, calls and the window's timers on the control loop, dispatched as the
// server's window does (4 expiry check, 5 keep-alive check, 9 last-connections tick).
class FakeOwner : public server::ISessionOwner {
public:
    explicit FakeOwner(CControlLoop* loop) : loop_(loop) {}
    void Attach(CTolvaneOutOverIp* session) { session_ = session; }

    void AddLogLine(std::string_view text, bool highlight) override {
        log.Update([&](std::vector<LogLine>& v) { v.push_back({std::string(text), highlight}); });
    }
    void ApplyClientConfig(const session::ClientConfig& config) override {
        calls.Add("ApplyClientConfig", static_cast<int>(config.centerFreq));
    }
    void StartSession() override {
        calls.Add("StartSession");
        StartTimer(4, 1000);
    }
    void StartTimer(int id, int periodMs) override {
        calls.Add("StartTimer", id, periodMs);
        loop_->SetTimer(id, periodMs, [this, id] { OnTimer(id); });
    }
    void KillTimer(int id) override {
        calls.Add("KillTimer", id);
        loop_->KillTimer(id);
    }
    int TakeKeepAlive() override { return keepAliveFlag.exchange(0); }

    void OnTimer(int id) {
        if (id == 4) session_->CheckSessionExpiry();
        if (id == server::kKeepAliveTimer) session_->CheckKeepAlive();
        if (id == server::kLastConnectionsTimer) session_->LastConnections().Tick();
    }

    // Lines holding text.
    int Count(std::string_view text) {
        const auto lines = log.Get();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const LogLine& l) {
            return l.text.find(text) != std::string::npos;
        }));
    }
    bool WaitCount(std::string_view text, int n) {
        return log.WaitFor([&](const std::vector<LogLine>& lines) {
            return std::count_if(lines.begin(), lines.end(), [&](const LogLine& l) {
                       return l.text.find(text) != std::string::npos;
                   }) >= n;
        });
    }
    bool Highlighted(std::string_view text) {
        for (const LogLine& l : log.Get()) {
            if (l.text.find(text) != std::string::npos) return l.highlight;
        }
        return false;
    }

    Watched<std::vector<LogLine>> log;
    CCallLog calls;
    std::atomic<int> keepAliveFlag{1};

private:
    CControlLoop* loop_;
    CTolvaneOutOverIp* session_ = nullptr;
};

// The controller: records every call, sets the window's keep-alive flag and counts the calls
// the tests wait for.
class SessionDsp : public CFakeTolvaneDsp {
public:
    explicit SessionDsp(FakeOwner* owner) : owner_(owner) {}
    int KeepAlive() override {
        owner_->keepAliveFlag.store(1);
        return Bump(CFakeTolvaneDsp::KeepAlive());
    }
    int SetNoiseBlankerLevel(int level) override {
        return Bump(CFakeTolvaneDsp::SetNoiseBlankerLevel(level));
    }
    int SetSampleRate(int index) override { return Bump(CFakeTolvaneDsp::SetSampleRate(index)); }
    bool WaitApplied(int n) {
        return applied.WaitFor([&](int v) { return v >= n; });
    }
    Watched<int> applied;

private:
    // Counts a call once the fake has logged it.
    int Bump(int result) {
        applied.Update([](int& v) { ++v; });
        return result;
    }
    FakeOwner* owner_;
};

// A blocking loopback client with a generous time-out on every wait.
class TestClient {
public:
    // Each wait's limit: 10 s, grown by the tests' time factor.
    static int WaitMs() {
        return static_cast<int>(testsupport::Scaled(std::chrono::seconds(10)).count());
    }

    TestClient() = default;
    ~TestClient() { Close(); }
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    bool Connect(int port, const char* from = "127.0.0.1", const char* to = "127.0.0.1") {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return false;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return false;
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, to, &server.sin_addr);
        return connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
    }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

    void Send(const void* bytes, std::size_t n) {
        ASSERT_EQ(send(fd_, bytes, n, MSG_NOSIGNAL), static_cast<ssize_t>(n));
    }
    void Send(std::string_view text) { Send(text.data(), text.size()); }

    // Up to n bytes, fewer when the connection ends or nothing comes within the wait.
    std::vector<std::uint8_t> Read(std::size_t n, int waitMs = WaitMs()) {
        std::vector<std::uint8_t> bytes;
        while (bytes.size() < n) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, waitMs) != 1) break;
            std::uint8_t buffer[512];
            const ssize_t got = recv(fd_, buffer, std::min(sizeof buffer, n - bytes.size()), 0);
            if (got <= 0) break;
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
        return bytes;
    }

    // True when the server closes the connection within the wait.
    bool WaitClosed() {
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, WaitMs()) != 1) return false;
            std::uint8_t buffer[256];
            const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return true;
        }
    }

    // The hello, deciphered; its header's length is 0 when none came.
    session::ServerHello ReadHello() {
        auto bytes = Read(session::kHelloBytes);
        if (bytes.size() != session::kHelloBytes) return {};
        cipher_.DecryptMessage(bytes.data(), bytes.size());
        hello_ = session::ServerHello::Read(bytes.data());
        return hello_;
    }

    // The kind of the first message (the hello or a refusal), reading the whole message; 0
    // when none came.
    int ReadFirstKind() {
        auto bytes = Read(session::kHeaderBytes);
        if (bytes.size() != session::kHeaderBytes) return 0;
        cipher_.DecryptMessage(bytes.data(), bytes.size());
        const session::MessageHeader h = session::MessageHeader::Read(bytes.data());
        if (h.length > session::kHeaderBytes) Read(h.length - session::kHeaderBytes);
        return h.kind;
    }

    // One reply, deciphered; kind 0 when none came.
    session::SessionReply ReadReply(int* size = nullptr) {
        auto bytes = Read(session::kReplyBytes);
        if (bytes.size() != session::kReplyBytes) return {};
        std::vector<std::uint8_t> header = bytes;
        cipher_.DecryptMessage(header.data(), header.size());
        const int length = session::MessageHeader::Read(header.data()).length;
        if (length == session::kLongReplyBytes) {
            const auto rest = Read(session::kLongReplyBytes - session::kReplyBytes);
            bytes.insert(bytes.end(), rest.begin(), rest.end());
        }
        cipher_.DecryptMessage(bytes.data(), bytes.size());
        if (size) *size = static_cast<int>(bytes.size());
        return session::SessionReply::Read(bytes.data(), static_cast<int>(bytes.size()));
    }

    // A configuration the server accepts, from a receiver program's default settings.
    static session::ClientConfig DefaultConfig(std::uint16_t udpPort = 40000) {
        auto config = session::ClientConfig::FromStatus(::CStatus(), udpPort, false);
        config.nickName = "tester";
        config.location = "Loopback";
        config.latitude = "45N";
        config.longitude = "9E";
        return config;
    }

    // The configuration cut or zero-padded to size bytes, its header as the caller set it and
    // the hello's stamp echoed (unless forged), enciphered.
    std::vector<std::uint8_t> ConfigBytes(session::ClientConfig config, int size,
                                          bool forged = false) {
        config.header.stamp = 0x5EED;
        config.header.peerStamp = forged ? hello_.header.stamp + 1 : hello_.header.stamp;
        std::vector<std::uint8_t> bytes(
            static_cast<std::size_t>(std::max(size, session::kClientConfigBytes)));
        config.Write(bytes.data(), session::kClientConfigBytes);
        bytes.resize(static_cast<std::size_t>(size));
        cipher_.EncryptMessage(bytes.data(), bytes.size());
        return bytes;
    }

    int fd() const { return fd_; }

private:
    int fd_ = -1;
    SessionCipher cipher_;
    session::ServerHello hello_;
};

// The session object on 127.0.0.1 with its controller, command table and fake window core.
struct Rig {
    struct Options {
        std::string password;
        int allowUnauthenticated = 1;
        int limitMinutes = 10;
        int reconnectMinutes = 5;
        // Off: hand-shakes that end unfinished leave their address free to connect at once.
        bool handshakePenalty = true;
    };

    explicit Rig(const Options& options) : Rig(options, true) {}
    Rig() : Rig(Options{}, true) {}

    Rig(const Options& options, bool start) {
        settings.ServerPort = 0;
        settings.ServerBindIpAddr = 1;
        settings.ServerIpAddr = "127.0.0.1";
        settings.ServerNickName = "rig";
        settings.ServerWelcomeMsg = "welcome";
        settings.ServerAllowUnaut = options.allowUnauthenticated;
        settings.ServerTimeoutUnaut = options.limitMinutes;
        settings.ServerTimeoutReconAfter = options.reconnectMinutes;
        settings.ServerHandshakePenalty = options.handshakePenalty ? 1 : 0;
        if (!options.password.empty()) {
            EXPECT_TRUE(settings.SetServerPassword(options.password));
        }
        password = options.password;
        session = std::make_unique<CTolvaneOutOverIp>(&owner, &settings, &table, &loop);
        owner.Attach(session.get());
        session->AttachDsp(&dsp);
        if (start) {
            EXPECT_EQ(session->StartServer(), 1);
        }
    }

    int Port() const { return session->LocalPort(); }

    // Connects and reads the first message: its kind (0 when closed unanswered).
    int Connect(TestClient& client, const char* from = "127.0.0.1", bool hello = false) {
        client.Close();
        if (!client.Connect(Port(), from)) return 0;
        return hello ? client.ReadHello().header.kind : client.ReadFirstKind();
    }

    // Connects, reads the hello and sends the configuration; the reply is the caller's.
    void Begin(TestClient& client, const session::ClientConfig& config,
               const char* from = "127.0.0.1") {
        ASSERT_EQ(Connect(client, from, true), session::ServerHelloKind);
        const auto bytes = client.ConfigBytes(config, session::kClientConfigBytes);
        client.Send(bytes.data(), bytes.size());
    }

    // A running session from the address; its reply checked.
    void StartSession(TestClient& client, const char* from = "127.0.0.1") {
        auto config = TestClient::DefaultConfig();
        config.password = password;
        Begin(client, config, from);
        const int kind = client.ReadReply().header.kind;
        EXPECT_TRUE(kind == session::ReplyAuthenticated || kind == session::ReplyUnauthenticated)
            << kind;
        loop.Flush();
        EXPECT_TRUE(session->HandshakeDone());
    }

    // Moves the clock in steps, as the window's timers would see it.
    void Advance(std::int64_t ms, std::int64_t stepMs = 1000) {
        for (std::int64_t done = 0; done < ms; done += stepMs)
            loop.AdvanceMs(std::min(stepMs, ms - done));
    }

    CControlLoop loop{CControlLoop::Clock::kManual};
    server::CStatus settings{server::MinimumHashLimits()};
    FakeOwner owner{&loop};
    SessionDsp dsp{&owner};
    CCmdTable table;
    CCmdForAcqBoard board{&table, &dsp};
    CCmdForTolvaneDsp dspCommands{&table, &dsp};
    std::string password;
    std::unique_ptr<CTolvaneOutOverIp> session;
};

}  // namespace session_rig
