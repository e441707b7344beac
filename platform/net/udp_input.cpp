/*
 * Receives IPv4 UDP datagrams on one thread per started input. Start binds a non-blocking socket
 * and launches Receive, which polls that socket together with an eventfd counter and hands each
 * datagram, with its sender, to the callback. Stop and a repeated Start set stopRequested_, bump
 * the eventfd so that poll returns at once, and join the thread; lifeLock_ serialises these calls
 * from other threads. A thread-local pointer lets calls made from inside the callback recognise
 * the receive thread, where they only set the flag. socket_ holds -1 whenever no thread owns a
 * socket.
 */
#include "platform/net/udp_input.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cassert>
#include <cstdint>
#include <vector>

#include "platform/net/net_trace.h"
#include "platform/net/socket_util.h"
#include "platform/thread_name.h"

namespace platform {

using namespace net_detail;

namespace {
// Set by Receive to its own input for the thread's lifetime and cleared on exit; null on every
// other thread.
thread_local const CQmUdpInput* tReceivingInput = nullptr;
}

// The poll time is rounded up to milliseconds: 50000 µs gives 50, 1500 gives 2, and 0 or less
// gives 1. A bufferSize of 0 or less becomes 1. If eventfd fails, wakeFd_ is -1 and a stop is seen
// only at the next poll timeout.
CQmUdpInput::CQmUdpInput(int pollUs, int bufferSize)
    : pollMs_(pollUs > 0 ? (pollUs + 999) / 1000 : 1),
      wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      bufferSize_(bufferSize > 0 ? bufferSize : 1) {}

CQmUdpInput::~CQmUdpInput() {
    // From the receive thread, Stop would only set the flag and the object would be freed under a
    // running thread.
    assert(!OnOwnThread());
    Stop();
    if (wakeFd_ >= 0) close(wakeFd_);
}

void CQmUdpInput::RequestStop() {
    stopRequested_.store(true);
    if (wakeFd_ < 0) return;  // the thread sees the flag within pollMs_
    const std::uint64_t one = 1;
    // Adds 1 to the eventfd counter, which makes it readable and ends the receiver's poll.
    [[maybe_unused]] const ssize_t n = write(wakeFd_, &one, sizeof one);
}

bool CQmUdpInput::OnOwnThread() const { return tReceivingInput == this; }

int CQmUdpInput::Start(int port, DatagramCallback onDatagram, void* user, const char* bindAddress) {
    // From the callback, Start ends the input the way Stop does there and returns 0.
    if (OnOwnThread()) {
        stopRequested_.store(true);
        return 0;
    }
    std::lock_guard<std::mutex> life(lifeLock_);
    // Joinable with socket_ at -1 means Receive ended on its own after an error: the thread is
    // joined and a new start goes ahead.
    if (receiver_.joinable()) {
        // Running: this call ends it. Ended by a socket error: only the join is left.
        const bool wasRunning = socket_.load() != -1;
        RequestStop();
        receiver_.join();
        if (wasRunning) return 0;
    }

    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) {
        NetTrace("CQmUdpInput:Start: socket() failed rc =%d\n", errno);
        return 0;
    }
    // No SO_REUSEADDR or SO_REUSEPORT: a port that another socket holds makes the bind fail.
    const auto address = bindAddress ? ParseDottedQuad(bindAddress) : std::optional<std::uint32_t>(htonl(INADDR_ANY));
    // A missing address gives 0 here, but the check below refuses it before bind is called.
    const sockaddr_in local = ToSockaddr({address.value_or(0), port});
    if (!address || port < 0 || port > 65535 ||
        bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        // errno means nothing for an unparsed address, so EINVAL is reported instead.
        NetTrace("CQmUdpInput:Start: bind() failed rc =%d\n", address ? errno : EINVAL);
        close(fd);
        return 0;
    }
    if (const int rc = SetNonBlocking(fd)) {
        NetTrace("CQmUdpInput::Start: ioctlsocket() failed to set Async Mode rc =%d\n", rc);
        close(fd);
        return 0;
    }
    // With port 0, this is the port the system chose.
    localPort_.store(BoundPort(fd));
    onDatagram_ = onDatagram;
    user_ = user;
    // Cleared before the thread starts, or the new thread would exit at once on the previous stop.
    stopRequested_.store(false);
    if (wakeFd_ >= 0) {
        // Reading an eventfd returns its counter and resets it to 0. On a non-blocking eventfd
        // with nothing pending, the read fails at once.
        std::uint64_t pending = 0;  // a wake left by the last Stop
        [[maybe_unused]] const ssize_t n = read(wakeFd_, &pending, sizeof pending);
    }
    // Stored before the thread starts, so Running is already true when Start returns and Receive
    // finds the socket.
    socket_.store(fd);
    receiver_ = std::thread(&CQmUdpInput::Receive, this);
    return 1;
}

void CQmUdpInput::Receive() {
    NameCurrentThread("net-udp-rx");
    tReceivingInput = this;
    const int fd = socket_.load();
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(bufferSize_));
    while (!stopRequested_.load()) {
        pollfd waits[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        // Receive never reads the eventfd, so after a wake it stays readable until the next Start
        // drains it.
        const int ready = poll(waits, wakeFd_ >= 0 ? 2 : 1, pollMs_);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            NetTrace("CQmUdpInput::QmUdpInputReceive: select() failed rc =%d\n", errno);
            break;
        }
        // Only the eventfd fired, or poll timed out: the loop goes back to check the flag.
        if (waits[0].revents == 0) continue;  // timed out, or woken to stop
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        // MSG_TRUNC makes the result the datagram's whole length, so that an oversized one
        // is seen as such.
        const ssize_t n = recvfrom(fd, buffer.data(), buffer.size(), MSG_TRUNC,
                                   reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n < 0) {
            // The socket is non-blocking, so a datagram gone between poll and recvfrom gives
            // EAGAIN rather than a wait.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            NetTrace("CQmUdpInput::CQmUdpInputReceive: recvfrom() returned rc =%d\n", errno);
            break;
        }
        // With a 100-byte buffer, a 101-byte datagram gives n = 101 and is skipped. Its bytes are
        // already consumed, so the next recvfrom reads the next datagram.
        if (n > bufferSize_) {
            NetTrace("CQmUdpInput: datagram of %zd bytes dropped, larger than the %d-byte buffer\n",
                     n, bufferSize_);
            continue;
        }
        // n = 0 is delivered as an empty datagram.
        if (onDatagram_) onDatagram_(user_, this, buffer.data(), static_cast<int>(n), FromSockaddr(from));
    }
    NetTrace("CQmUdpInputReceive: terminated.\n");
    close(fd);
    // Cleared only after the close, so Running turns false once the socket is gone.
    socket_.store(-1);
    tReceivingInput = nullptr;
}

void CQmUdpInput::Stop() {
    // Joining from the receive thread would join itself, so only the flag is set here.
    if (OnOwnThread()) {
        stopRequested_.store(true);
        return;
    }
    std::lock_guard<std::mutex> life(lifeLock_);
    // A second Stop, or a Stop before any Start, returns here.
    if (!receiver_.joinable()) return;
    RequestStop();
    receiver_.join();
}

}  // namespace platform
