#include "platform/net/connection_list.h"

#include <cassert>

namespace platform {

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
    for (int i = 0; i < records_; ++i) {
        CQmConnectionDescriptor& d = At(i);
        d.Reset();
        d.nextFree_ = freeHead_;
        freeHead_ = &d;
    }
}

CQmConnectionDescriptor* CQmConnectionList::Take(int socket, const Ipv4Endpoint& peer,
                                                 CQmTcpServer* server) {
    std::lock_guard<std::mutex> guard(lock_);
    CQmConnectionDescriptor* d = freeHead_;
    if (!d || inUse_ >= capacity_) return nullptr;
    freeHead_ = d->nextFree_;
    d->nextFree_ = nullptr;
    d->dropped_ = false;
    d->socket_.store(socket);
    d->address_.store(peer.address);
    d->port_.store(peer.port);
    d->server_.store(server);
    d->closeRequested_.store(0);
    ++inUse_;
    return d;
}

void CQmConnectionList::Drop(CQmConnectionDescriptor* descriptor) {
    std::lock_guard<std::mutex> guard(lock_);
    assert(inUse_ > 0 && !descriptor->dropped_);
    descriptor->dropped_ = true;
    --inUse_;
}

void CQmConnectionList::Release(CQmConnectionDescriptor* descriptor) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!descriptor->dropped_) {
        assert(inUse_ > 0);
        --inUse_;
    }
    descriptor->dropped_ = false;
    descriptor->Reset();
    descriptor->nextFree_ = freeHead_;
    freeHead_ = descriptor;
}

int CQmConnectionList::InUse() const {
    std::lock_guard<std::mutex> guard(lock_);
    return inUse_;
}

}  // namespace platform
