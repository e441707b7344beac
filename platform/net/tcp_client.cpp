/*
 * A TCP client with one connection at a time. ConnectTo makes a non-blocking connect to a
 * dotted-quad peer and waits for it in kPollMs steps. It then starts a receive thread that polls
 * the socket, hands each chunk to the data callback and, on a stop request or when the connection
 * ends, calls the close callback and closes the socket. lifeLock_ orders ConnectTo against
 * Disconnect, and sendLock_ keeps Send off a socket that is being closed.
 */
#include "platform/net/tcp_client.h"

#include <algorithm>
#include <cassert>
#include <chrono>

#include "platform/net/net_trace.h"
#include "platform/net/socket_util.h"
#include "platform/thread_name.h"

namespace platform {

using namespace net_detail;

namespace {
// Set only while a thread runs Receive, so calls made from a client's own callbacks can tell they
// are on its receive thread.
thread_local const CQmTcpClient* tReceivingClient = nullptr;
}

CQmTcpClient::CQmTcpClient() = default;

CQmTcpClient::~CQmTcpClient() {
    // Disconnect joins the receive thread, which cannot be done from that thread.
    assert(!OnOwnThread());
    Disconnect();
}

bool CQmTcpClient::OnOwnThread() const { return tReceivingClient == this; }

void CQmTcpClient::SetCallbacks(void* user, CloseCallback onClose, DataCallback onData) {
    user_ = user;
    onClose_ = onClose;
    onData_ = onData;
}

// 1 when connected with a receive thread running; 0 when already connected, refused, given a bad
// host or port, failed or timed out.
int CQmTcpClient::ConnectTo(const char* host, int port, int timeoutSeconds) {
    // On the receive thread the connection is still open, so this is the "already
    // connected" case; it must not wait for the lock a joining Disconnect holds.
    if (socket_.load() != -1 || OnOwnThread() || refused_.load()) return 0;
    std::lock_guard<std::mutex> life(lifeLock_);
    // Checked again under the lock: another thread may have connected since the first check.
    if (socket_.load() != -1) return 0;
    // Assigning a new thread to a joinable receiver_ would call std::terminate.
    if (receiver_.joinable()) receiver_.join();  // the previous connection's, already ended

    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        NetTrace("CQmTcpClient:ConnectTo: socket() failed rc =%d\n", errno);
        return 0;
    }
    const auto fail = [fd] {
        close(fd);
        return 0;
    };
    if (const int rc = SetAbortiveClose(fd)) {
        NetTrace("CQmTcpClientConnection: setsockopt() failed rc =%d\n", rc);
        return fail();
    }
    if (const int rc = SetNoDelay(fd)) {
        NetTrace("CQmTcpClientConnection: setsockopt(TCP_NODELAY) failed rc =%d\n", rc);
        return fail();
    }
    // Only dotted quads are accepted, no names; a null host fails the same way as a malformed one.
    const auto address = host ? ParseDottedQuad(host) : std::nullopt;
    if (!address || port < 0 || port > 65535) {
        NetTrace("CQmTcpClient:ConnectTo: connect() failed rc =%d\n", EINVAL);
        return fail();
    }
    // Address in the upper 32 bits and port in the lower, so one atomic load gives a matching
    // pair: port 8080 is 0x1F90 in the low bits.
    peer_.store((std::uint64_t{*address} << 32) | static_cast<std::uint64_t>(port));
    if (const int rc = SetNonBlocking(fd)) {
        NetTrace("CQmTcpClientConnection: ioctlsocket failed with error: %ld\n", static_cast<long>(rc));
        return fail();
    }
    const sockaddr_in to = ToSockaddr({*address, port});
    // EINPROGRESS is the usual result of a non-blocking connect.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
        NetTrace("CQmTcpClient:ConnectTo: connect() failed rc =%d\n", errno);
        return fail();
    }
    // Writable means the attempt has ended; SO_ERROR tells whether it connected. The wait is
    // cut in steps, after each of which a refusal from another thread ends it.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(std::max(timeoutSeconds, 0));
    // A negative timeout counts as 0, which gives a single poll that does not wait.
    int ready = 0;
    for (;;) {
        // Rounded up, so 0.3 ms left becomes a 1 ms wait rather than none.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        ready =
            PollOne(fd, POLLOUT, static_cast<int>(std::clamp<decltype(left)>(left, 0, kPollMs)));
        // The loop ends when the socket is ready or poll fails, when this step covered all the
        // time left, or on a refusal.
        if (ready != 0 || left <= kPollMs || refused_.load()) break;
    }
    int error = 0;
    socklen_t len = sizeof error;
    // A refusal wins even over a connect that has just succeeded.
    if (refused_.load()) {
        NetTrace("CQmTcpClient:ConnectTo: given up\n");
        return fail();
    }
    if (ready <= 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) {
        NetTrace("CQmTcpClient:ConnectTo: connect() timed out\n");
        return fail();
    }
    // A previous Disconnect left this true, and the new thread would otherwise stop at once.
    stopRequested_.store(false);
    // Stored before the thread starts, because Receive reads it first.
    socket_.store(fd);
    receiver_ = std::thread(&CQmTcpClient::Receive, this);
    return 1;
}

void CQmTcpClient::Receive() {
    NameCurrentThread("net-rx");
    tReceivingClient = this;
    const int fd = socket_.load();
    NetTrace("CQmTcpClientConnection Connection with [%s:%d] accepted.\n",
             GetPeerAddress().c_str(), GetPeerPort());
    while (!stopRequested_.load()) {
        const int ready = PollOne(fd, POLLIN, kPollMs);
        if (ready < 0) {
            NetTrace("CQmTcpClient::QmTcpClientConnection: select() failed rc =%d\n", errno);
            break;
        }
        // A timeout only rechecks stopRequested_, so Disconnect is seen within one kPollMs step.
        if (ready == 0) continue;
        const ssize_t n = recv(fd, receiveBuffer_, kReceiveSize, 0);
        if (n > 0) {
            OnData(static_cast<int>(n), receiveBuffer_);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        if (n < 0 && errno == ECONNRESET) {
            NetTrace("CQmTcpClient: Connection closed by remote host\n");
        } else {
            NetTrace("CQmTcpClient::QmTcpClientConnection: recv() returned rc =%d\n", n < 0 ? errno : 0);
        }
        // An orderly shutdown by the peer, recv returning 0, ends here and is traced with rc 0.
        break;
    }
    // The socket is still open during the close callback.
    OnClose();
    {
        // Under sendLock_, so a Send under way finishes first and every later Send finds -1.
        std::lock_guard<std::mutex> guard(sendLock_);
        close(fd);
        socket_.store(-1);
    }
    NetTrace("CQmTcpClient: Connection with [%s:%d] closed.\n", GetPeerAddress().c_str(), GetPeerPort());
    tReceivingClient = nullptr;
}

// Nothing here clears it: every later ConnectTo returns 0, and one that is waiting gives up after
// its current step.
void CQmTcpClient::RefuseConnects() { refused_.store(true); }

void CQmTcpClient::Disconnect() {
    // From a callback only the flag is set; the loop ends once the callback has returned.
    if (OnOwnThread()) {
        stopRequested_.store(true);
        return;
    }
    std::lock_guard<std::mutex> life(lifeLock_);
    if (!receiver_.joinable()) return;
    stopRequested_.store(true);
    // Waits at most one poll step plus any callback that is running.
    receiver_.join();
}

int CQmTcpClient::Send(const void* bytes, int count) {
    std::lock_guard<std::mutex> guard(sendLock_);
    const int fd = socket_.load();
    if (fd == -1 || count < 0) return 0;
    int error = 0;
    const int r = SendAll(fd, static_cast<const std::uint8_t*>(bytes), static_cast<std::size_t>(count),
                          kSendTimeoutMs, &error);
    if (r == 1) return 1;
    // A timeout returns 0 without a trace.
    if (r == 0) return 0;
    if (r == -1) {
        NetTrace("CQmTcpClient::Send: select() failed rc =%d\n", error);
        return 0;
    }
    // A reset or broken pipe counts as sent; ending the connection is left to the receive thread.
    if (error == ECONNRESET || error == EPIPE) return 1;
    NetTrace("CQmTcpClient::Send: send() failed rc =%d\n", error);
    return 0;
}

std::string CQmTcpClient::GetPeerAddress() const {
    return Ipv4Text(static_cast<std::uint32_t>(peer_.load() >> 32));
}

int CQmTcpClient::GetPeerPort() const { return static_cast<int>(peer_.load() & 0xFFFF); }

void CQmTcpClient::OnClose() {
    if (onClose_) onClose_(user_, this);
}

// Runs on the receive thread with the bytes still in receiveBuffer_.
void CQmTcpClient::OnData(int count, const std::uint8_t* bytes) {
    if (onData_) onData_(user_, this, bytes, count);
}

}  // namespace platform
