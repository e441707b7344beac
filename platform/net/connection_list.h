#pragma once

// The fixed pool of connection records of a TCP server. Its capacity bounds how many
// connections may be live at once: the server's pool of 2 holds one session and one
// connection that is being refused while the session runs. A connection stops counting
// the moment it is dropped, but its record stays its own until the close callback has
// returned, so that the callback never sees a record that already serves someone else.
// The spare records are what dropped connections hold meanwhile.

#include <atomic>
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
    bool dropped_ = false;  // under the list's lock: no longer counted, not yet free
    std::mutex sendLock_;   // keeps the socket open while a Send uses it
    std::thread receiver_;  // the last receive thread that served this record
};

class CQmConnectionList {
public:
    // Builds the free list by resetting records 0 .. capacity+spares-1 in turn and pushing
    // each, so the last record is handed out first.
    explicit CQmConnectionList(int capacity, int spares = 0);
    virtual ~CQmConnectionList() = default;

    // Take, Drop and Release run under one lock: the accept thread takes and may release,
    // each receive thread drops and releases its own record, Stop reads the count.
    // A record holding socket, peer and server, or nullptr when capacity connections are
    // live or no record is free.
    CQmConnectionDescriptor* Take(int socket, const Ipv4Endpoint& peer, CQmTcpServer* server);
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
    int inUse_ = 0;
    CQmConnectionDescriptor* freeHead_ = nullptr;
};

}  // namespace platform
