#include "platform/net/tcp_server.h"

#include <cassert>
#include <chrono>

#include "platform/net/net_trace.h"
#include "platform/net/socket_util.h"
#include "platform/thread_name.h"

namespace platform {

using namespace net_detail;

namespace {
// The server whose accept or receive thread this is.
thread_local const CQmTcpServer* tServingServer = nullptr;

// The pool's peer test. The record's socket stays open until it is dropped, and the pool asks
// only about records not dropped.
bool PeerStillConnected(const CQmConnectionDescriptor& d) {
    const int fd = d.Socket();
    if (fd == -1) return false;
    pollfd p{fd, POLLRDHUP, 0};
    return poll(&p, 1, 0) == 0;
}
}  // namespace

CQmTcpServer::CQmTcpServer() { pool_.SetPeerTest(&PeerStillConnected); }

CQmTcpServer::~CQmTcpServer() {
    assert(!OnOwnThread());
    Stop();
}

bool CQmTcpServer::OnOwnThread() const { return tServingServer == this; }

void CQmTcpServer::SetCallbacks(void* user, AcceptCallback onAccept, CloseCallback onClose,
                                ReceiveCallback onReceive) {
    user_ = user;
    onAccept_ = onAccept;
    onClose_ = onClose;
    onReceive_ = onReceive;
}

int CQmTcpServer::Start(int port, const char* bindAddress) {
    if (OnOwnThread()) return 0;
    std::lock_guard<std::mutex> life(lifeLock_);
    if (listenSocket_.load() != -1) {
        startError_.store(EALREADY);
        return 0;
    }
    const auto fail = [this](int fd, int error) {
        if (fd >= 0) close(fd);
        startError_.store(error);
        return 0;
    };
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        const int error = errno;
        NetTrace("CQmTcpServer::Start: socket() failed rc =%d\n", error);
        return fail(-1, error);
    }
    // SO_REUSEADDR only lets a restarted server bind while old connections linger in
    // TIME_WAIT; a port that a listening socket holds still makes the bind fail.
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const auto address = bindAddress ? ParseDottedQuad(bindAddress) : std::optional<std::uint32_t>(htonl(INADDR_ANY));
    if (!address || port < 0 || port > 65535) {
        NetTrace("CQmTcpServer::Start: bind() failed rc =%d\n", EINVAL);
        return fail(fd, EINVAL);
    }
    const sockaddr_in local = ToSockaddr({*address, port});
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        const int error = errno;
        NetTrace("CQmTcpServer::Start: bind() failed rc =%d\n", error);
        return fail(fd, error);
    }
    // A socket bound with SO_REUSEADDR beside another that is bound but not yet listening
    // passes the bind; whichever listens second is refused here, with EADDRINUSE too.
    if (listen(fd, kBacklog) != 0) {
        const int error = errno;
        NetTrace("CQmTcpServer::Start: listen() failed rc =%d\n", error);
        return fail(fd, error);
    }
    if (const int rc = SetNonBlocking(fd)) {
        NetTrace("CQmTcpServer::Start: ioctlsocket() failed to set Async Mode rc =%d\n", rc);
        return fail(fd, rc);
    }
    startError_.store(0);
    port_.store(BoundPort(fd));
    stopRequested_.store(false);
    listenSocket_.store(fd);
    acceptor_ = std::thread(&CQmTcpServer::Accept, this);
    return 1;
}

void CQmTcpServer::Accept() {
    NameCurrentThread("net-accept");
    tServingServer = this;
    const int listenFd = listenSocket_.load();
    while (!stopRequested_.load()) {
        const int ready = PollOne(listenFd, POLLIN, kAcceptPollMs);
        if (ready < 0) {
            NetTrace("CQmTcpServer::QmTcpServerAccept: select() failed rc =%d\n", errno);
            break;
        }
        if (ready != 1) continue;
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const int fd = accept4(listenFd, reinterpret_cast<sockaddr*>(&from), &fromLen, SOCK_CLOEXEC);
        if (fd < 0) continue;
        if (const int rc = SetAbortiveClose(fd)) {
            NetTrace("CQmTcpServerAccept : setsockopt(SO_LINGER) failed rc =%d\n", rc);
        }
        if (const int rc = SetNoDelay(fd)) {
            NetTrace("CQmTcpServerAccept : setsockopt(TCP_NODELAY) failed rc =%d\n", rc);
        }
        if (const int rc = SetNonBlocking(fd)) {
            NetTrace("CQmTcpServerAccept ioctlsocket() failed to set Async Mode rc =%d\n", rc);
        }
        const Ipv4Endpoint peer = FromSockaddr(from);
        CQmConnectionList::Refusal why = CQmConnectionList::Refusal::kNone;
        CQmConnectionDescriptor* pending = nullptr;
        CQmConnectionDescriptor* d = pool_.Take(fd, peer, this, &why, &pending);
        // A client that hung up during its hand-shake and connects again at once: its close
        // has reached the old socket before this connect could be accepted, but the old
        // connection's receive thread may not have dropped it yet. It does within one poll,
        // unless a callback holds it.
        if (!d && why == CQmConnectionList::Refusal::kPendingPeerGone &&
            pool_.WaitDropped(pending, std::chrono::milliseconds(kHungUpWaitMs))) {
            d = pool_.Take(fd, peer, this, &why, &pending);
        }
        // A pool with room whose spare records are all held by dropped connections whose close
        // callbacks still run: one is released as its callback returns.
        if (!d && why == CQmConnectionList::Refusal::kRecordsClosing) {
            NetTrace("CQmTcpServer: Connection from [%s:%d] waits for a closing connection's "
                     "record.\n",
                     Ipv4Text(peer.address).c_str(), peer.port);
            if (pool_.WaitFreeRecord(std::chrono::milliseconds(kHungUpWaitMs))) {
                d = pool_.Take(fd, peer, this, &why, &pending);
            }
        }
        if (!d) {
            NetTrace(
                why == CQmConnectionList::Refusal::kFull ||
                        why == CQmConnectionList::Refusal::kRecordsClosing
                    ? "CQmTcpServer: Connection limit reached. Connection from [%s:%d] dropped.\n"
                    : "CQmTcpServer: Connection from [%s:%d] dropped: its address has one "
                      "pending.\n",
                Ipv4Text(peer.address).c_str(), peer.port);
            close(fd);
            continue;
        }
        sockaddr_in local{};
        socklen_t localLen = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) == 0) {
            d->localAddress_.store(local.sin_addr.s_addr);
        }
        NetTrace("CQmTcpServer: Connection from [%s:%d] accepted.\n", d->GetAddressText().c_str(),
                 d->GetPort());
        // The thread that served this record before has released it as its last act.
        if (d->receiver_.joinable()) d->receiver_.join();
        const int verdict = onAccept_ ? onAccept_(user_, d) : 1;
        if (verdict == 1) {
            d->receiver_ = std::thread(&CQmTcpServer::Receive, this, d);
        } else {
            CloseSocket(d);
            pool_.Release(d);
        }
    }
    tServingServer = nullptr;
}

void CQmTcpServer::Receive(CQmConnectionDescriptor* d) {
    NameCurrentThread("net-session");
    tServingServer = this;
    const int fd = d->socket_.load();
    std::uint8_t* buffer = d->receiveBuffer_.data();
    while (!stopRequested_.load() && !d->CloseRequested()) {
        const int ready = PollOne(fd, POLLIN, kReceivePollMs);
        if (ready < 0) {
            NetTrace("CQmTcpServer::QmTcpServerConnection: select() failed rc =%d\n", errno);
            break;
        }
        if (ready == 0) continue;
        const ssize_t n = recv(fd, buffer, CQmConnectionDescriptor::kReceiveSize, 0);
        if (n > 0) {
            if (onReceive_) onReceive_(user_, d, buffer, static_cast<int>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        if (n < 0 && errno == ECONNRESET) {
            NetTrace("CQmTcpServer: Connection closed by remote host\n");
        } else if (n < 0) {
            NetTrace("CQmTcpServer::QmTcpServerConnection: recv() returned rc =%d\n", errno);
        }
        break;
    }
    // The connection stops counting against the pool before its close callback runs, and
    // its socket closes only after it: a client that sees the close and reconnects at once
    // finds room in the pool and the owner done with the connection (a session server would
    // otherwise refuse it as busy). The record stays this connection's until the callback
    // has returned.
    pool_.Drop(d);
    if (onClose_) onClose_(user_, d);
    CloseSocket(d);
    pool_.Release(d);
    tServingServer = nullptr;
}

void CQmTcpServer::CloseSocket(CQmConnectionDescriptor* d) {
    NetTrace("CQmTcpServer: Connection with [%s:%d] closed.\n", d->GetAddressText().c_str(), d->GetPort());
    // The thread serving the record owns the socket; Send borrows it under this lock, so
    // the number is never used after close, nor closed twice.
    std::lock_guard<std::mutex> guard(d->sendLock_);
    const int fd = d->socket_.exchange(-1);
    if (fd != -1) close(fd);
}

int CQmTcpServer::Stop() {
    if (OnOwnThread()) return 0;
    std::lock_guard<std::mutex> life(lifeLock_);
    if (listenSocket_.load() == -1) return 1;
    stopRequested_.store(true);
    // The accept thread first, so that no new receive thread can start behind the joins.
    acceptor_.join();
    for (int i = 0; i < pool_.Records(); ++i) {
        std::thread& t = pool_.At(i).receiver_;
        if (t.joinable()) t.join();
    }
    assert(pool_.InUse() == 0);
    close(listenSocket_.load());
    listenSocket_.store(-1);
    return 1;
}

int CQmTcpServer::Send(CQmConnectionDescriptor* d, const void* bytes, int length) {
    if (!d || length < 0) return 0;
    std::lock_guard<std::mutex> guard(d->sendLock_);
    const int fd = d->socket_.load();
    if (fd == -1) return 0;
    int error = 0;
    const int r = SendAll(fd, static_cast<const std::uint8_t*>(bytes), static_cast<std::size_t>(length),
                          kSendTimeoutMs, &error);
    if (r == 1) return 1;
    if (r == 0) return 0;
    if (r == -1) {
        NetTrace("CQmTcpServer::Send: select() failed rc =%d\n", error);
        return 0;
    }
    if (error == ECONNRESET || error == EPIPE) return 1;
    NetTrace("CQmTcpServer:Send: send() failed rc =%d\n", error);
    return 0;
}

}  // namespace platform
