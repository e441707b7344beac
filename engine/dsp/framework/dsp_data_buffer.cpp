#include "engine/dsp/framework/dsp_data_buffer.h"

#include <cstring>

#include "primitives/aligned_memory.h"
#include "primitives/copy.h"
#include "primitives/fill.h"
#include "primitives/move.h"

namespace {

constexpr int kElementSizes[] = {8, 16, 4, 8, 2, 4, 1};
constexpr int kTypeCount = sizeof kElementSizes / sizeof kElementSizes[0];

// Each type from its own allocator, so the storage is typed as the library expects.
uint8_t* AllocateElements(int type, int32_t count) {
    void* p = nullptr;
    switch (type) {
        case kDspType64f: p = vspAlloc_64f(count); break;
        case kDspType64fc: p = vspAlloc_64fc(count); break;
        case kDspType32f: p = vspAlloc_32f(count); break;
        case kDspType32fc: p = vspAlloc_32fc(count); break;
        case kDspType16s: p = vspAlloc_16s(count); break;
        case kDspType32s: p = vspAlloc_32s(count); break;
        case kDspType8s: p = vspAlloc_8s(count); break;
        default: break;
    }
    return static_cast<uint8_t*>(p);
}

}  // namespace

int DspElementSize(int type) { return type >= 0 && type < kTypeCount ? kElementSizes[type] : 0; }

void DspCopyElements(const void* src, void* dst, int count, int elementSize) {
    switch (elementSize) {
        case 1:
            vspCopy_8u(static_cast<const uint8_t*>(src), static_cast<uint8_t*>(dst), count);
            break;
        case 2:
            vspCopy_16s(static_cast<const int16_t*>(src), static_cast<int16_t*>(dst), count);
            break;
        case 4: vspCopy_32f(static_cast<const float*>(src), static_cast<float*>(dst), count); break;
        case 8:
            vspCopy_32fc(static_cast<const Vsp32fc*>(src), static_cast<Vsp32fc*>(dst), count);
            break;
        default:
            vspCopy_64fc(static_cast<const Vsp64fc*>(src), static_cast<Vsp64fc*>(dst), count);
            break;
    }
}

CDspDataBuffer::CDspDataBuffer(int type, int capacity, int historyLength)
    : type_(type), elementSize_(DspElementSize(type)) {
    if (capacity != 0) Allocate(capacity, historyLength);
}

CDspDataBuffer::~CDspDataBuffer() { vspDealloc(storage_); }

int CDspDataBuffer::Allocate(int capacity, int historyLength) {
    if (capacity < 1 || historyLength < 0 || elementSize_ == 0) return -1;
    if (capacity != capacity_ || historyLength != historyLength_) {
        const int64_t total = int64_t{capacity} + historyLength;
        if (total > INT32_MAX) return -1;
        // The new storage is taken before the old is freed, so a failed allocation leaves
        // the buffer as it was.
        uint8_t* storage = AllocateElements(type_, static_cast<int32_t>(total));
        if (storage == nullptr) return -1;
        vspDealloc(storage_);
        storage_ = storage;
        data_ = storage_ + static_cast<size_t>(historyLength) * elementSize_;
    }
    capacity_ = capacity;
    blockLength_ = capacity;
    historyLength_ = historyLength;
    ZeroHistory();
    Restart();
    return 0;
}

int CDspDataBuffer::SetBlockLength(int n) {
    if (n < 1 || n > capacity_) return -1;
    blockLength_ = n;
    Restart();
    return 0;
}

void* CDspDataBuffer::AdvanceWrite(int n) {
    uint8_t* p = write_;
    write_ += static_cast<ptrdiff_t>(n) * elementSize_;
    filled_ += n;
    return p;
}

void* CDspDataBuffer::AdvanceRead(int n) {
    uint8_t* p = read_;
    read_ += static_cast<ptrdiff_t>(n) * elementSize_;
    return p;
}

int CDspDataBuffer::Rewind() {
    read_ = storage_;
    return blockLength_;
}

void CDspDataBuffer::Compact() {
    if (historyLength_ > 0 && read_ != storage_) {
        // After a whole block the read position stands block-length elements past the
        // storage start: the new history overlaps the old when the history is the longer.
        const ptrdiff_t distance = (read_ - storage_) / elementSize_;
        if (distance >= historyLength_) {
            DspCopyElements(read_, storage_, historyLength_, elementSize_);
        } else if (elementSize_ == 16) {
            vspMove_64fc(reinterpret_cast<const Vsp64fc*>(read_),
                         reinterpret_cast<Vsp64fc*>(storage_), historyLength_);
        } else {
            // The library moves complex doubles only; no block of another type has history.
            std::memmove(storage_, read_, static_cast<size_t>(historyLength_) * elementSize_);
        }
    }
    Restart();
}

void CDspDataBuffer::Reset() {
    ZeroHistory();
    Restart();
}

void CDspDataBuffer::ZeroHistory() {
    if (historyLength_ <= 0 || storage_ == nullptr) return;
    // The library fills 8- and 16-byte elements; +0.0 is all zero bits, so the doubles'
    // fill clears any 8-byte type.
    switch (elementSize_) {
        case 16:
            vspSet_64fc(Vsp64fc{0.0, 0.0}, reinterpret_cast<Vsp64fc*>(storage_), historyLength_);
            break;
        case 8: vspSet_64f(0.0, reinterpret_cast<double*>(storage_), historyLength_); break;
        default:
            std::memset(storage_, 0, static_cast<size_t>(historyLength_) * elementSize_);
            break;
    }
}

void CDspDataBuffer::Restart() {
    read_ = storage_;
    write_ = data_;
    filled_ = 0;
}
