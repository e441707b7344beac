/*
 * Keeps a fixed pool of connection descriptors, capacity plus spares, threaded on an intrusive
 * free list and guarded by one mutex. Take pops a record for an accepted socket, Drop stops it
 * counting toward capacity while the record stays held, and Release resets it and returns it to
 * the free list. Settle marks a taken record so it no longer counts as pending for its address.
 * Drop and Release wake WaitDropped and WaitFreeRecord through one condition variable.
 */
#include "platform/net/connection_list.h"

#include <cassert>

namespace platform {

// Resetting here means a descriptor never taken reads as socket -1 with no server.
CQmConnectionDescriptor::CQmConnectionDescriptor() : receiveBuffer_(kReceiveSize + 1) { Reset(); }

void CQmConnectionDescriptor::Reset() {
    socket_.store(-1);
    address_.store(0);
    port_.store(0);
    localAddress_.store(0);
    server_.store(nullptr);
    closeRequested_.store(0);
}

CQmConnectionList::CQmConnectionList(int capacity, int spares)
    : capacity_(capacity),
      records_(capacity + spares),
      descriptors_(std::make_unique<CQmConnectionDescriptor[]>(static_cast<std::size_t>(records_))) {
    // Each record is pushed on the head, so the free list starts with the last record and Take
    // hands out the highest index first.
    for (int i = 0; i < records_; ++i) {
        CQmConnectionDescriptor& d = At(i);
        d.Reset();
        d.nextFree_ = freeHead_;
        freeHead_ = &d;
    }
}

void CQmConnectionList::SetOnePendingPerAddress(bool on) {
    std::lock_guard<std::mutex> guard(lock_);
    onePendingPerAddress_ = on;
}

void CQmConnectionList::SetPeerTest(PeerTest stillConnected) {
    std::lock_guard<std::mutex> guard(lock_);
    stillConnected_ = stillConnected;
}

CQmConnectionDescriptor* CQmConnectionList::Take(int socket, const Ipv4Endpoint& peer,
                                                 CQmTcpServer* server, Refusal* why,
                                                 CQmConnectionDescriptor** pending) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto refuse = [why, pending](Refusal r, CQmConnectionDescriptor* in) {
        if (why) *why = r;
        if (pending) *pending = in;
        return static_cast<CQmConnectionDescriptor*>(nullptr);
    };
    // With this on, a peer with a taken record that is neither dropped nor settled is refused and
    // pending reports that record; if the peer test says it has gone, the reason becomes
    // kPendingPeerGone.
    if (onePendingPerAddress_) {
        for (int i = 0; i < records_; ++i) {
            CQmConnectionDescriptor& held = descriptors_[static_cast<std::size_t>(i)];
            if (held.taken_ && !held.dropped_ && !held.settled_ &&
                held.address_.load() == peer.address) {
                const bool gone = stillConnected_ && !stillConnected_(held);
                return refuse(gone ? Refusal::kPendingPeerGone : Refusal::kAddressPending, &held);
            }
        }
    }
    // inUse_ counts taken records not yet dropped; with capacity 4 and 2 spares, two dropped
    // records still awaiting Release leave room for two more takes.
    if (inUse_ >= capacity_) return refuse(Refusal::kFull, nullptr);
    CQmConnectionDescriptor* d = freeHead_;
    // Every record is held, some of them dropped and waiting for Release.
    if (!d) return refuse(Refusal::kRecordsClosing, nullptr);
    if (why) *why = Refusal::kNone;
    freeHead_ = d->nextFree_;
    d->nextFree_ = nullptr;
    d->taken_ = true;
    d->dropped_ = false;
    d->settled_ = false;
    d->socket_.store(socket);
    d->address_.store(peer.address);
    d->port_.store(peer.port);
    d->server_.store(server);
    d->closeRequested_.store(0);
    ++inUse_;
    return d;
}

void CQmConnectionList::Drop(CQmConnectionDescriptor* descriptor) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // A descriptor may be dropped only once between Take and Release.
        assert(inUse_ > 0 && !descriptor->dropped_);
        descriptor->dropped_ = true;
        --inUse_;
    }
    dropped_.notify_all();
}

bool CQmConnectionList::WaitDropped(CQmConnectionDescriptor* descriptor,
                                    std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> guard(lock_);
    // True when the record was dropped or released before the wait ran out.
    return dropped_.wait_for(guard, wait,
                             [descriptor] { return !descriptor->taken_ || descriptor->dropped_; });
}

bool CQmConnectionList::WaitFreeRecord(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> guard(lock_);
    const auto room = [this] { return freeHead_ != nullptr && inUse_ < capacity_; };
    // The result is true only when, as the wait ends, a record is free and capacity is not
    // reached.
    return dropped_.wait_for(guard, wait, [&] { return room() || inUse_ >= capacity_; }) &&
           room();
}

void CQmConnectionList::Settle(CQmConnectionDescriptor* descriptor) {
    std::lock_guard<std::mutex> guard(lock_);
    if (descriptor->taken_ && !descriptor->dropped_) descriptor->settled_ = true;
}

void CQmConnectionList::Release(CQmConnectionDescriptor* descriptor) {
    std::lock_guard<std::mutex> guard(lock_);
    // A record dropped earlier was already taken off the count.
    if (!descriptor->dropped_) {
        assert(inUse_ > 0);
        --inUse_;
    }
    descriptor->taken_ = false;
    descriptor->dropped_ = false;
    descriptor->settled_ = false;
    descriptor->Reset();
    descriptor->nextFree_ = freeHead_;
    freeHead_ = descriptor;
    // Wakes waiters, since a released record may be the first free one.
    dropped_.notify_all();
}

int CQmConnectionList::InUse() const {
    std::lock_guard<std::mutex> guard(lock_);
    return inUse_;
}

}  // namespace platform
