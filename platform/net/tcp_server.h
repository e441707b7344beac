#pragma once

// TCP server: listens on one port, accepts connections on an accept thread and runs one
// receive thread per accepted connection, handing what arrives to three callbacks. The pool
// bounds the live connections at 2; one more is closed at once, unseen by the callbacks, and
// so is one from an address that already has a pending connection, when the owner asks for
// one pending connection per address; a connect from an address whose pending connection's
// peer has hung up waits up to kHungUpWaitMs for that one to be dropped, and so does a
// connect that finds the pool with room but every spare record still held by a dropped
// connection whose close callback runs. IPv4 only.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/net/connection_list.h"

namespace platform {

class CQmTcpServer {
public:
    // On the accept thread, for each accepted connection: 1 lets it live and starts its
    // receive thread; anything else closes it at once, without the close callback. No
    // callback counts as 1.
    using AcceptCallback = int (*)(void* user, CQmConnectionDescriptor* descriptor);
    // On the connection's receive thread when it ends, for whatever reason. By then its
    // socket is closed (Send gives 0) and it no longer counts against the pool; the
    // descriptor still holds its peer and serves no other connection until this returns.
    using CloseCallback = void (*)(void* user, CQmConnectionDescriptor* descriptor);
    // On the connection's receive thread with every non-empty receive (up to 1024 bytes; the
    // layer neither joins nor splits what TCP delivers).
    using ReceiveCallback = void (*)(void* user, CQmConnectionDescriptor* descriptor,
                                     const std::uint8_t* bytes, int count);

    static constexpr int kBacklog = 4;
    static constexpr int kPoolSize = 2;  // live connections
    static constexpr int kAcceptPollMs = 50;
    static constexpr int kReceivePollMs = 10;
    static constexpr int kSendTimeoutMs = 1000;
    // Longest wait of the accept thread for a hung-up pending connection to be dropped. Its
    // receive thread takes one poll at most, but on a loaded machine (a load of 17 on 8
    // processors) it was seen to take more than 20 ms to be run.
    static constexpr int kHungUpWaitMs = 250;

    CQmTcpServer();
    // Stops. A subclass whose callbacks reach its own members stops in its own destructor.
    virtual ~CQmTcpServer();

    CQmTcpServer(const CQmTcpServer&) = delete;
    CQmTcpServer& operator=(const CQmTcpServer&) = delete;

    // Set while stopped.
    void SetCallbacks(void* user, AcceptCallback onAccept, CloseCallback onClose,
                      ReceiveCallback onReceive);

    // On: a connection counts as its address's pending one from its accept until the owner
    // settles it (Settle) or it is dropped, and a further connection from that address
    // meanwhile is closed at once, unseen by the callbacks (after the wait above when the
    // pending one's peer has hung up). Off at construction. Set while stopped.
    void SetOnePendingPerAddress(bool on) { pool_.SetOnePendingPerAddress(on); }
    // The owner has taken the connection in (its hand-shake is done). Any thread, while the
    // connection's record is still its own (until its close callback returns).
    void Settle(CQmConnectionDescriptor* descriptor) { pool_.Settle(descriptor); }

    // Listens on the port (0: any free port, see LocalPort) of all local addresses, or of
    // the given dotted address. 1 started; 0 already started or failed (port in use, bad
    // address), after which Start may be tried again.
    int Start(int port, const char* bindAddress = nullptr);
    // Why the last Start gave 0: the system's error number of the step that failed
    // (EADDRINUSE when another socket listens on the port: the bind, or the listen of a
    // socket bound beside another, refuses it even with SO_REUSEADDR), EINVAL for an address
    // or port that is not one, EALREADY when already started. 0 after a Start that succeeded.
    int StartError() const { return startError_.load(); }

    // Ends every connection (each calls the close callback) and the accept thread, waits
    // for all of them, then closes the listening socket. 1, also when not started. Must not
    // be called from a callback; there it does nothing and returns 0.
    int Stop();

    // Sends all bytes to the connection, waiting at most 1 s for room. 1 sent, or the peer
    // had reset the connection; 0 not connected, no room within the time, or another error.
    int Send(CQmConnectionDescriptor* descriptor, const void* bytes, int length);

    int LocalPort() const { return port_.load(); }
    bool Running() const { return listenSocket_.load() != -1; }
    CQmConnectionList& Pool() { return pool_; }

private:
    void Accept();
    void Receive(CQmConnectionDescriptor* descriptor);
    void CloseSocket(CQmConnectionDescriptor* descriptor);
    bool OnOwnThread() const;

    std::atomic<int> listenSocket_{-1};
    std::atomic<int> port_{0};
    std::atomic<int> startError_{0};
    // One spare record per live one: what a dropped connection holds while its close
    // callback runs.
    CQmConnectionList pool_{kPoolSize, kPoolSize};
    std::atomic<bool> stopRequested_{false};
    void* user_ = nullptr;
    AcceptCallback onAccept_ = nullptr;
    CloseCallback onClose_ = nullptr;
    ReceiveCallback onReceive_ = nullptr;
    std::thread acceptor_;
    std::mutex lifeLock_;  // serialises Start and Stop
};

}  // namespace platform
