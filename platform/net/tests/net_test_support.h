#pragma once

// Helpers of the socket tests: a recorder of the trace texts, a condition to wait on with a
// generous time-out, and a few raw loopback sockets to play the peer.

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/net/net_trace.h"
#include "platform/net/tests/watched.h"

namespace platform::testing {

// Records every trace text while it lives.
class TraceRecorder {
public:
    TraceRecorder() {
        SetNetTraceHook([this](const std::string& text) {
            texts_.Update([&](std::vector<std::string>& texts) { texts.push_back(text); });
        });
    }
    ~TraceRecorder() { SetNetTraceHook({}); }

    bool Contains(const std::string& part) { return Holds(texts_.Get(), part); }
    // True when a text containing `part` came within kWait.
    bool WaitFor(const std::string& part) {
        return texts_.WaitFor([&](const std::vector<std::string>& texts) { return Holds(texts, part); });
    }

private:
    static bool Holds(const std::vector<std::string>& texts, const std::string& part) {
        for (const auto& t : texts) {
            if (t.find(part) != std::string::npos) return true;
        }
        return false;
    }
    Watched<std::vector<std::string>> texts_;
};

inline sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

inline int PortOf(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// A TCP socket listening on a free loopback port.
inline int Listener(int backlog = 4) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = Loopback(0);
    bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    listen(fd, backlog);
    return fd;
}

// Accepts one connection, waiting at most kWait; -1 when none came.
inline int AcceptOne(int listener) {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kWait).count())) != 1) return -1;
    return accept(listener, nullptr, nullptr);
}

// A TCP socket connected to a loopback port, or -1.
inline int ConnectedTo(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = Loopback(port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A TCP socket bound to the loopback address `from` (127.0.0.x) and connected to a loopback
// port, or -1.
inline int ConnectedFrom(const char* from, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local = Loopback(0);
    local.sin_addr.s_addr = inet_addr(from);
    const sockaddr_in a = Loopback(port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A UDP socket bound to a free loopback port.
inline int UdpSocket() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in a = Loopback(0);
    bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    return fd;
}

// Closes with a reset instead of an orderly close.
inline void ResetAndClose(int fd) {
    const linger l{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close(fd);
}

// Reads until the peer ends the connection (0 or an error): true when it did within kWait.
inline bool PeerEnds(int fd) {
    char buffer[256];
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) < 0) return false;
        if (p.revents == 0) continue;
        if (recv(fd, buffer, sizeof buffer, 0) <= 0) return true;
    }
    return false;
}

// Reads exactly n bytes within kWait; fewer when the peer ends or the time runs out.
inline std::string ReadBytes(int fd, std::size_t n) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (got.size() < n && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[2048];
        const ssize_t r = recv(fd, buffer, std::min(sizeof buffer, n - got.size()), 0);
        if (r <= 0) break;
        got.append(buffer, static_cast<std::size_t>(r));
    }
    return got;
}

// The socket of this process at the other end of a loopback TCP connection (the one a socket
// class keeps to itself), or -1.
inline int OtherEnd(int fd) {
    sockaddr_in local{}, peer{};
    socklen_t n = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &n) != 0) return -1;
    n = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &n) != 0) return -1;
    const auto same = [](const sockaddr_in& a, const sockaddr_in& b) {
        return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
    };
    int found = -1;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (const dirent* e = readdir(d)) {
            const int other = std::atoi(e->d_name);
            if (e->d_name[0] == '.' || other == fd) continue;
            sockaddr_in otherLocal{}, otherPeer{};
            n = sizeof otherLocal;
            if (getsockname(other, reinterpret_cast<sockaddr*>(&otherLocal), &n) != 0) continue;
            n = sizeof otherPeer;
            if (getpeername(other, reinterpret_cast<sockaddr*>(&otherPeer), &n) != 0) continue;
            if (same(otherLocal, peer) && same(otherPeer, local)) found = other;
        }
        closedir(d);
    }
    return found;
}

// Waits until a TCP socket's connection is in `state` as the kernel keeps it (TCP_CLOSE_WAIT
// once the peer's FIN has come, TCP_CLOSE once its reset has): true when it was within kWait.
// Reads nothing from the socket and leaves its pending error for the next call to take.
inline bool WaitForTcpState(int fd, int state) {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    for (;;) {
        tcp_info info{};
        socklen_t n = sizeof info;
        if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &n) != 0) return false;
        if (info.tcpi_state == state) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Woken at once by a reset (POLLERR, POLLHUP), else after 10 ms.
        pollfd p{fd, 0, 0};
        poll(&p, 1, 10);
    }
}

// Number of open file descriptors of this process.
inline int OpenDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

}  // namespace platform::testing
