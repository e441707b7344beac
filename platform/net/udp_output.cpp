#include "platform/net/udp_output.h"

#include "platform/net/net_trace.h"
#include "platform/net/socket_util.h"

namespace platform {

using namespace net_detail;

namespace {
constexpr std::uint64_t kValid = std::uint64_t{1} << 48;
}

CQmUdpOutput::CQmUdpOutput() = default;

CQmUdpOutput::~CQmUdpOutput() {
    const int fd = socket_.exchange(-1);
    if (fd != -1) close(fd);
}

int CQmUdpOutput::Init(const char* destination, int port) {
    std::lock_guard<std::mutex> guard(initLock_);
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
    if (destination) return SetDestination(destination, port);
    return 1;
}

int CQmUdpOutput::SetDestination(const char* destination, int port) {
    const auto address = destination ? ParseDottedQuad(destination) : std::nullopt;
    const bool valid = address && port >= 0 && port <= 65535;
    destination_.store(valid ? kValid | (std::uint64_t{*address} << 16) | static_cast<std::uint64_t>(port) : 0);
    byteCount_.store(0);
    return valid ? 1 : 0;
}

int CQmUdpOutput::Send(const void* bytes, int length) {
    const int fd = socket_.load();
    if (fd == -1 || length < 0) return 0;
    byteCount_.fetch_add(length);
    const std::uint64_t d = destination_.load();
    if (!(d & kValid)) return 0;
    const sockaddr_in to = ToSockaddr({static_cast<std::uint32_t>(d >> 16), static_cast<int>(d & 0xFFFF)});
    const ssize_t n = sendto(fd, bytes, static_cast<std::size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT,
                             reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (n >= 0) return 1;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) {
        dropCount_.fetch_add(1);
        return 0;
    }
    NetTrace("CQmUdpOutput: send() failed rc =%d\n", errno);
    return 0;
}

}  // namespace platform
