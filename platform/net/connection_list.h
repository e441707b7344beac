#pragma once

// The fixed pool of connection records of a TCP server. Its capacity bounds how many
// connections may be live at once: the server's pool of 2 holds one session and one
// connection that is being refused while the session runs. A connection stops counting
// the moment it is dropped, but its record stays its own until the close callback has
// returned, so that the callback never sees a record that already serves someone else.
// The spare records are what dropped connections hold meanwhile.
//
// With one pending connection per address, a live connection counts as its address's
// pending one until its owner settles it (a finished hand-shake), and an address never holds
// two: however fast it reconnects, one address cannot fill the pool and keep others out.
//
// A client that hangs up during its hand-shake and connects again at once may find its old
// connection not yet dropped. With a peer test, Take says so (Refusal::kPendingPeerGone,
// naming the old record), and the caller may wait for its receive thread to drop it
// (WaitDropped) and take again: the address still never holds two.
//
// Dropped connections whose close callbacks are slow to return (a busy machine, a peer
// reconnecting in a loop) can hold every spare record while fewer than capacity connections
// are live. Take then says Refusal::kRecordsClosing, and the caller may wait for one of them
// to be released (WaitFreeRecord) and take again, instead of turning a client away from a
// pool with room.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/ipv4.h"

namespace platform {

class CQmTcpServer;

class CQmConnectionDescriptor {
public:
    static constexpr int kReceiveSize = 1024;  // bytes asked of one recv

    CQmConnectionDescriptor();
    virtual ~CQmConnectionDescriptor() = default;

    // Free state: no socket, peer 0.0.0.0 port 0, no server, no close request.
    void Reset();

    std::uint32_t GetAddress() const { return address_.load(); }  // network byte order
    std::string GetAddressText() const { return Ipv4Text(GetAddress()); }
    int GetPort() const { return port_.load(); }  // host byte order
    // The server's own address that the peer connected to (network byte order): on a host
    // with several addresses, the one the peer knows the server by.
    std::uint32_t GetLocalAddress() const { return localAddress_.load(); }
    CQmTcpServer* Server() const { return server_.load(); }
    // The socket, -1 when free or closed. Only its serving thread closes it, after Drop.
    int Socket() const { return socket_.load(); }

    // Asks the receive thread to end the connection; it notices within one poll (10 ms),
    // calls the close callback and frees the record.
    void RequestClose() { closeRequested_.store(1); }
    bool CloseRequested() const { return closeRequested_.load() != 0; }

private:
    friend class CQmConnectionList;
    friend class CQmTcpServer;

    std::atomic<int> closeRequested_{0};
    std::atomic<int> socket_{-1};
    std::atomic<std::uint32_t> address_{0};
    std::atomic<int> port_{0};
    std::atomic<std::uint32_t> localAddress_{0};
    std::atomic<CQmTcpServer*> server_{nullptr};
    std::vector<std::uint8_t> receiveBuffer_;  // kReceiveSize + 1 bytes
    CQmConnectionDescriptor* nextFree_ = nullptr;
    // Under the list's lock.
    bool taken_ = false;    // taken, not yet released
    bool dropped_ = false;  // no longer counted, not yet free
    bool settled_ = false;  // taken in by the owner: no longer its address's pending one
    std::mutex sendLock_;   // keeps the socket open while a Send uses it
    std::thread receiver_;  // the last receive thread that served this record
};

class CQmConnectionList {
public:
    // Why Take gave no record: the pool is full; every free record is still held by a dropped
    // connection's close callback; the address has a pending connection; it has one whose
    // peer has hung up (with a peer test).
    enum class Refusal { kNone, kFull, kRecordsClosing, kAddressPending, kPendingPeerGone };

    // Builds the free list by resetting records 0 .. capacity+spares-1 in turn and pushing
    // each, so the last record is handed out first.
    explicit CQmConnectionList(int capacity, int spares = 0);
    virtual ~CQmConnectionList() = default;

    // Whether a live record's peer is still connected. Called by Take under the list's
    // lock, on records not dropped (whose socket is therefore still open).
    using PeerTest = bool (*)(const CQmConnectionDescriptor& descriptor);

    // On: Take gives no record to an address that has a live connection not yet settled.
    // Off at construction. Set while no record is taken.
    void SetOnePendingPerAddress(bool on);
    // None at construction. Set while no record is taken.
    void SetPeerTest(PeerTest stillConnected);

    // Take, Drop, Settle and Release run under one lock: the accept thread takes and may
    // release, each receive thread drops and releases its own record, the owner settles,
    // Stop reads the count.
    // A record holding socket, peer and server, or nullptr when capacity connections are
    // live, no record is free, or (with one pending connection per address) the peer's
    // address has a pending one; `why`, when given, says which, and `pending` is then that
    // pending record.
    CQmConnectionDescriptor* Take(int socket, const Ipv4Endpoint& peer, CQmTcpServer* server,
                                  Refusal* why = nullptr,
                                  CQmConnectionDescriptor** pending = nullptr);
    // Waits up to `wait` until the record is dropped or released. True when it was. Only the
    // thread that takes records may wait, so the record cannot be taken anew meanwhile.
    bool WaitDropped(CQmConnectionDescriptor* descriptor, std::chrono::milliseconds wait);
    // Waits up to `wait` until a record is free while fewer than capacity connections are
    // live. True when one is; false at once when capacity connections are live.
    bool WaitFreeRecord(std::chrono::milliseconds wait);
    // The owner has taken the connection in: it no longer counts as its address's pending
    // one. Nothing for a record that is free or already dropped.
    void Settle(CQmConnectionDescriptor* descriptor);
    // The connection no longer counts against the capacity; the record keeps its peer and
    // stays out of the free list until Release.
    void Drop(CQmConnectionDescriptor* descriptor);
    // Frees the record, dropping it first if that has not happened.
    void Release(CQmConnectionDescriptor* descriptor);

    int Capacity() const { return capacity_; }
    int Records() const { return records_; }  // capacity + spares
    int InUse() const;                        // live connections: taken, not dropped
    CQmConnectionDescriptor& At(int i) { return descriptors_[static_cast<std::size_t>(i)]; }

private:
    const int capacity_;
    const int records_;
    std::unique_ptr<CQmConnectionDescriptor[]> descriptors_;
    mutable std::mutex lock_;
    std::condition_variable dropped_;  // a record was dropped or released
    int inUse_ = 0;
    bool onePendingPerAddress_ = false;
    PeerTest stillConnected_ = nullptr;
    CQmConnectionDescriptor* freeHead_ = nullptr;
};

}  // namespace platform
