/*
 * Guards a buffer's edges in two ways: GuardedBuffer puts the data against an inaccessible page of
 * its own anonymous mapping, and CanaryBuffer surrounds the data with kCanary bytes in a vector
 * and checks them afterwards.
 */
#include "testsupport/guarded_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace testsupport {

GuardedBuffer::GuardedBuffer(size_t size, Edge edge) : size_(size) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t dataPages = (size + page - 1) / page;
    // One page beyond the data pages is the guard: with size 100 and 4096-byte pages, 8192 bytes
    // are mapped, the guard starts at 4096 and data_ at 3996.
    mapBytes_ = (dataPages + 1) * page;
    void* m = mmap(nullptr, mapBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::runtime_error("GuardedBuffer: mmap failed");
    map_ = static_cast<uint8_t*>(m);
    if (edge == kGuardAfter) {
        mprotect(map_ + dataPages * page, page, PROT_NONE);
        data_ = map_ + dataPages * page - size;
    } else {
        mprotect(map_, page, PROT_NONE);
        // Only the start is guarded here; the last data page has slack after the data.
        data_ = map_ + page;
    }
}

GuardedBuffer::~GuardedBuffer() { munmap(map_, mapBytes_); }

CanaryBuffer::CanaryBuffer(size_t size, size_t offset, size_t canaryBytes)
    : size_(size), canaryBytes_(canaryBytes) {
    // The 128 extra bytes cover the rounding up to 64 and offset % 64, each at most 63, so at
    // least canaryBytes precede the data and at least canaryBytes + 2 follow it.
    storage_.assign(size + 2 * canaryBytes + 128, kCanary);
    const uintptr_t base = reinterpret_cast<uintptr_t>(storage_.data()) + canaryBytes;
    const uintptr_t aligned = (base + 63) & ~uintptr_t{63};
    start_ = aligned - reinterpret_cast<uintptr_t>(storage_.data()) + offset % 64;
    std::memset(storage_.data() + start_, 0, size);
}

bool CanaryBuffer::intact() const {
    // Every byte outside the data is checked, alignment slack included.
    for (size_t i = 0; i < start_; ++i) {
        if (storage_[i] != kCanary) return false;
    }
    for (size_t i = start_ + size_; i < storage_.size(); ++i) {
        if (storage_[i] != kCanary) return false;
    }
    return true;
}

}  // namespace testsupport
