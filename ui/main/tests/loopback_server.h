#pragma once
// A server on loopback that holds a network client up, for the tests of what the receiver
// program does while it waits on one: a listener whose queue is full, so that the client's
// connect request goes unanswered; one that accepts and never sends a hello; one that sends a
// hello (on the default cipher pair, with no down-converter) and never answers the client's
// reply to it. 127.0.0.1, at a port the system chooses, served by a thread of its own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "engine/net/tests/session_script.h"

namespace ui::mainwnd::testing {

class LoopbackServer {
public:
    // What the server does with the program's connection.
    enum class Kind {
        kNone,             // no server
        kQueueFull,        // listens, its queue full: the program's connect waits for an answer
        kSilent,           // accepts and never sends a hello
        kHelloThenSilent,  // sends a hello, then never answers the program's reply to it
    };

    explicit LoopbackServer(Kind kind) : kind_(kind) {
        if (kind == Kind::kNone) return;
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        // A queue of one that one connection of the test's own fills: the kernel then drops
        // the program's connect request, which waits for an answer.
        const int backlog = kind == Kind::kQueueFull ? 0 : 8;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            listen(listener_, backlog) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            return;
        port_ = ntohs(a.sin_port);
        if (kind == Kind::kQueueFull) {
            filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (connect(filler_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) port_ = 0;
            return;
        }
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackServer() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
        for (int fd : {listener_, filler_, connection_})
            if (fd >= 0) close(fd);
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const { return port_; }
    int Connections() const { return connections_.load(); }
    // The program waits on this peer: its connect request is unanswered, its connection
    // accepted, or its reply to the hello received.
    bool ProgramWaits() const {
        switch (kind_) {
            case Kind::kNone: return false;
            case Kind::kQueueFull: return ConnectRequestPending();
            case Kind::kSilent: return connections_.load() > 0;
            case Kind::kHelloThenSilent: return replied_.load();
        }
        return false;
    }

private:
    // A socket of this machine that has sent its connect request to the port and has no
    // answer: state 02 (SYN_SENT) of /proc/net/tcp, whose addresses are in hexadecimal.
    bool ConnectRequestPending() const {
        std::ifstream table("/proc/net/tcp");
        std::string line;
        char port[8];
        std::snprintf(port, sizeof port, ":%04X", port_);
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            if (remote == std::string("0100007F") + port && state == "02") return true;
        }
        return false;
    }

    void Serve() {
        while (!stop_.load()) {
            pollfd p{connection_ >= 0 ? connection_ : listener_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            if (connection_ < 0) {
                connection_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection_ < 0) continue;
                connections_.fetch_add(1);
                if (kind_ == Kind::kHelloThenSilent) {
                    const sessiontest::Bytes hello =
                        sessiontest::Hello({.converterLoHz = 0, .converterGainMilliDb = 0});
                    if (send(connection_, hello.data(), hello.size(), MSG_NOSIGNAL) < 0) return;
                }
                continue;
            }
            std::uint8_t bytes[512];
            const ssize_t n = recv(connection_, bytes, sizeof bytes, 0);
            if (n > 0) {
                replied_.store(true);
            } else {
                close(connection_);
                connection_ = -1;
            }
        }
    }

    Kind kind_;
    int listener_ = -1;
    int filler_ = -1;
    int connection_ = -1;
    int port_ = 0;
    std::atomic<int> connections_{0};
    std::atomic<bool> replied_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace ui::mainwnd::testing
