// The session object for the hand-shake and command fuzz targets: the manual-clock control
// loop, a window core that keeps the log, and a recording controller (with a recording input)
// behind the real command table. The connection record has no socket, so every reply is
// dropped; the session's own checks run as on a live connection.
// One rig serves every input (a loop thread per input would cost more than the input): each
// input is one connection, admitted by Begin and ended by End. Begin first moves the clock
// past the password guard's window and block and empties the last-connections table, and
// clears the logs, so that no input sees what an earlier one left.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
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
#include "engine/receiver/tests/fake_dsp_input.h"
#include "platform/net/connection_list.h"
#include "server/control_loop.h"
#include "server/password_guard.h"
#include "server/session_owner.h"
#include "server/status.h"
#include "server/tolvane_out_over_ip.h"

namespace sessionfuzz {

inline constexpr const char* kPassword = "s3cret";

[[noreturn]] inline void Fail(const char* target, const char* what, long detail) {
    std::fprintf(stderr, "%s: %s [%ld]\n", target, what, detail);
    std::abort();
}

// The window core: keeps the log lines, counts the session starts; its timers are not run.
class Owner : public server::ISessionOwner {
public:
    void AddLogLine(std::string_view text, bool) override {
        std::lock_guard<std::mutex> guard(lock_);
        lines_.emplace_back(text);
    }
    void ApplyClientConfig(const session::ClientConfig&) override {
        std::lock_guard<std::mutex> guard(lock_);
        ++configs_;
    }
    void StartSession() override {
        std::lock_guard<std::mutex> guard(lock_);
        ++starts_;
    }
    void StartTimer(int, int) override {}
    void KillTimer(int) override {}
    int TakeKeepAlive() override { return 1; }

    std::vector<std::string> Lines() const {
        std::lock_guard<std::mutex> guard(lock_);
        return lines_;
    }
    // Lines that start with text.
    int Count(std::string_view text) const {
        std::lock_guard<std::mutex> guard(lock_);
        int n = 0;
        for (const std::string& l : lines_) n += l.rfind(text, 0) == 0 ? 1 : 0;
        return n;
    }
    int Configs() const {
        std::lock_guard<std::mutex> guard(lock_);
        return configs_;
    }
    int Starts() const {
        std::lock_guard<std::mutex> guard(lock_);
        return starts_;
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(lock_);
        lines_.clear();
        configs_ = 0;
        starts_ = 0;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
    int configs_ = 0;
    int starts_ = 0;
};

// The controller the commands act on, with its input, behind a command table.
struct Controller {
    CFakeDspInput input;
    CFakeTolvaneDsp dsp{nullptr, &input};
    CCmdTable table;
    CCmdForAcqBoard board{&table, &dsp};
    CCmdForTolvaneDsp commands{&table, &dsp};
};

// The server's settings: a stored password (hashed once, with the cheapest limits),
// unauthenticated sessions allowed.
inline server::CStatus& Settings() {
    static server::CStatus* settings = [] {
        auto* s = new server::CStatus(server::MinimumHashLimits());
        s->ServerNickName = "fuzz";
        s->ServerWelcomeMsg = "welcome";
        s->ServerAllowUnaut = 1;
        s->ServerTimeoutUnaut = 10;
        s->ServerTimeoutReconAfter = 5;
        if (!s->SetServerPassword(kPassword)) Fail("session rig", "no password hash", 0);
        return s;
    }();
    return *settings;
}

struct Rig {
    server::CControlLoop loop{server::CControlLoop::Clock::kManual};
    Owner owner;
    Controller controller;
    server::CTolvaneOutOverIp session{&owner, &Settings(), &controller.table, &loop};
    platform::CQmConnectionDescriptor connection;

    Rig() { session.AttachDsp(&controller.dsp); }

    // The one rig, made on first use and kept to the end of the process.
    static Rig& Get() {
        static Rig* rig = new Rig;
        return *rig;
    }

    // Admits the connection: the hello is built and dropped.
    void Begin() {
        loop.AdvanceMs((server::CPasswordGuard::kWindowSeconds +
                        server::CPasswordGuard::kBlockSeconds + 1) * 1000);
        session.LastConnections().Reset(Settings().ServerTimeoutReconAfter,
                                        Settings().ServerTimeoutUnaut);
        owner.Clear();
        controller.dsp.log.Clear();
        controller.input.log.Clear();
        session.OnConnect(&connection);
        if (session.CurrentConnection() == 0) Fail("session rig", "connection not admitted", 0);
    }
    // Ends the connection and its session.
    void End() {
        session.OnDisconnect(&connection);
        loop.Flush();
    }

    std::uint32_t SessionStamp() const { return Settings().sessionStamp.load(); }

    // Plain message bytes, enciphered as one message.
    static std::vector<std::uint8_t> Encipher(std::vector<std::uint8_t> bytes) {
        static const SessionCipher cipher;
        cipher.EncryptMessage(bytes.data(), bytes.size());
        return bytes;
    }

    // The bytes in receives as the connection's thread makes them: at most kReceiveSize
    // bytes each, and a receive ends at `cut` (0: nowhere). Returns where each receive ends.
    std::vector<std::size_t> Receive(const std::vector<std::uint8_t>& bytes, std::size_t cut = 0) {
        std::vector<std::size_t> ends;
        for (std::size_t at = 0; at < bytes.size();) {
            std::size_t end = std::min(bytes.size(),
                                       at + platform::CQmConnectionDescriptor::kReceiveSize);
            if (at < cut && cut < end) end = cut;
            session.OnData(&connection, bytes.data() + at, static_cast<int>(end - at));
            ends.push_back(end);
            at = end;
        }
        return ends;
    }

    // A configuration the server accepts, with the password when `authenticated`.
    std::vector<std::uint8_t> GoodConfig(bool authenticated) const {
        auto config = session::ClientConfig::FromStatus(::CStatus(), 40000, false);
        config.nickName = "tester";
        config.location = "Loopback";
        config.latitude = "45N";
        config.longitude = "9E";
        config.password = authenticated ? kPassword : "";
        config.header.stamp = 0x5EED;
        config.header.peerStamp = SessionStamp();
        std::vector<std::uint8_t> bytes(session::kClientConfigBytes);
        config.Write(bytes.data(), session::kClientConfigBytes);
        return bytes;
    }
};

}  // namespace sessionfuzz
