#pragma once

// Small helpers over the POSIX socket calls, shared by the socket classes of this folder and
// included by nothing outside it.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

#include "platform/net/ipv4.h"

namespace platform::net_detail {

inline int SetNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return errno;
    return 0;
}

// poll of one socket for the given events. Result > 0 ready, 0 timed out, < 0 failed
// (errno set). A signal does not cut the wait short: the remaining time is waited again.
inline int PollOne(int fd, short events, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pollfd p{fd, events, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const int r = poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (r >= 0 || errno != EINTR) return r;
    }
}

inline sockaddr_in ToSockaddr(Ipv4Endpoint e) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(e.port));
    a.sin_addr.s_addr = e.address;
    return a;
}

inline Ipv4Endpoint FromSockaddr(const sockaddr_in& a) {
    return Ipv4Endpoint{a.sin_addr.s_addr, ntohs(a.sin_port)};
}

// The port a bound socket holds (host order), or 0.
inline int BoundPort(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
    return ntohs(a.sin_port);
}

// Sets SO_LINGER {1, 0}, so that a close resets the connection at once. errno or 0.
inline int SetAbortiveClose(int fd) {
    const linger l{1, 0};
    return setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0 ? 0 : errno;
}

inline int SetNoDelay(int fd) {
    const int one = 1;
    return setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0 ? 0 : errno;
}

// Sends all count bytes within timeoutMs, waiting for room between partial sends, so that a
// message is never cut short in silence. Never raises SIGPIPE. Result: 1 sent, 0 timed out,
// -1 poll failed, -2 send failed; *error is then the errno.
inline int SendAll(int fd, const std::uint8_t* bytes, std::size_t count, int timeoutMs,
                   int* error) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t sent = 0;
    *error = 0;
    while (sent < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() < 0) return 0;
        const int r = PollOne(fd, POLLOUT, static_cast<int>(left.count()));
        if (r < 0) {
            *error = errno;
            return -1;
        }
        if (r == 0) return 0;
        const ssize_t n = send(fd, bytes + sent, count - sent, MSG_NOSIGNAL);
        if (n >= 0) {
            sent += static_cast<std::size_t>(n);
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            *error = errno;
            return -2;
        }
    }
    return 1;
}

}  // namespace platform::net_detail
