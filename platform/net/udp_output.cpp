/*
 * Sends IPv4 datagrams without blocking from any number of threads. Init opens one non-blocking
 * socket under initLock_. SetDestination packs validity, address and port into one atomic word and
 * stores the source address next to it. Each Send loads both, uses sendmsg with IP_PKTINFO when a
 * source is set and sendto otherwise, counts the offered bytes, and counts datagrams refused for a
 * full buffer as drops.
 */
#include "platform/net/udp_output.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cstring>

#include "platform/net/net_trace.h"
#include "platform/net/socket_util.h"

namespace platform {

using namespace net_detail;

namespace {
// Sits above the 32-bit address (bits 16..47), so a cleared word of 0 reads as no destination.
constexpr std::uint64_t kValid = std::uint64_t{1} << 48;
}

CQmUdpOutput::CQmUdpOutput() = default;

CQmUdpOutput::~CQmUdpOutput() {
    // exchange leaves -1 behind, so the descriptor is closed at most once.
    const int fd = socket_.exchange(-1);
    if (fd != -1) close(fd);
}

int CQmUdpOutput::Init(const char* destination, int port) {
    std::lock_guard<std::mutex> guard(initLock_);
    // An already open socket is kept, and only the destination is set again.
    if (socket_.load() == -1) {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
        if (fd < 0) {
            NetTrace("CQmUdpOutput::Init: socket() failed rc =%d\n", errno);
            return 0;
        }
        if (const int rc = SetNonBlocking(fd)) {
            NetTrace("CQmUdpOutput::Init: ioctlsocket() failed to set Async Mode rc =%d\n", rc);
            close(fd);
            return 0;
        }
        socket_.store(fd);
    }
    // Returns SetDestination's result: with "nowhere" Init gives 0, yet the socket stays open.
    if (destination) return SetDestination(destination, port);
    return 1;
}

int CQmUdpOutput::SetDestination(const char* destination, int port, std::uint32_t source) {
    // Stored even when the destination turns out invalid.
    source_.store(source);
    const auto address = destination ? ParseDottedQuad(destination) : std::nullopt;
    const bool valid = address && port >= 0 && port <= 65535;
    destination_.store(valid ? kValid | (std::uint64_t{*address} << 16) | static_cast<std::uint64_t>(port) : 0);
    // Cleared on every call, including one that fails.
    byteCount_.store(0);
    return valid ? 1 : 0;
}

int CQmUdpOutput::Send(const void* bytes, int length) {
    const int fd = socket_.load();
    // A negative length returns 0 and is not counted.
    if (fd == -1 || length < 0) return 0;
    // Counted before the destination check, so offers to an invalid destination still add to the
    // count.
    byteCount_.fetch_add(length);
    const std::uint64_t d = destination_.load();
    if (!(d & kValid)) return 0;
    // Unpacks the same fields that SetDestination packed.
    const sockaddr_in to = ToSockaddr({static_cast<std::uint32_t>(d >> 16), static_cast<int>(d & 0xFFFF)});
    ssize_t n = 0;
    if (const std::uint32_t source = source_.load(); source != 0) {
        // The source address travels with the datagram (IP_PKTINFO): the socket stays unbound
        // and serves peers on every address of the host.
        iovec data{const_cast<void*>(bytes), static_cast<std::size_t>(length)};
        // Zeroed and aligned for cmsghdr, so the one control message can be built in place.
        alignas(cmsghdr) std::uint8_t control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        msghdr m{};
        m.msg_name = const_cast<sockaddr_in*>(&to);
        m.msg_namelen = sizeof to;
        m.msg_iov = &data;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&m);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        // ipi_ifindex stays 0, so the routing table still picks the interface and only the source
        // address is fixed.
        info.ipi_spec_dst.s_addr = source;
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
        // MSG_DONTWAIT keeps the call from waiting even if the socket were blocking.
        n = sendmsg(fd, &m, MSG_NOSIGNAL | MSG_DONTWAIT);
    } else {
        n = sendto(fd, bytes, static_cast<std::size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT,
                   reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    if (n >= 0) return 1;
    // A full buffer counts as a drop. Other errors are traced below and are not counted as drops.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) {
        dropCount_.fetch_add(1);
        return 0;
    }
    NetTrace("CQmUdpOutput: send() failed rc =%d\n", errno);
    return 0;
}

}  // namespace platform
