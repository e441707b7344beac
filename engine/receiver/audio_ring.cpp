/*
 * Implements the lock-free single-producer, single-consumer ring. Positions count frames without
 * wrapping and are reduced modulo the capacity only to index storage. The producer fills the slot
 * FreeSlot gives and Publish advances one slot; the reader copies any number of frames, across the
 * wrap, and learns how many slots it finished.
 */
#include "engine/receiver/audio_ring.h"

#include <algorithm>
#include <cstring>
#include <new>

bool CAudioRing::Allocate(int slotFrames) {
    if (slotFrames < 1) return false;
    try {
        // Two int16 values per stereo frame, all zeroed.
        frames_.assign(2 * static_cast<size_t>(kSlots) * static_cast<size_t>(slotFrames), 0);
    } catch (const std::bad_alloc&) {
        frames_.clear();
        slotFrames_ = 0;
        capacityFrames_ = 0;
        return false;
    }
    slotFrames_ = slotFrames;
    capacityFrames_ = static_cast<uint64_t>(kSlots) * static_cast<uint64_t>(slotFrames);
    Clear();
    return true;
}

void CAudioRing::Clear() {
    writePos_.store(0, std::memory_order_relaxed);
    readPos_.store(0, std::memory_order_relaxed);
}

int16_t* CAudioRing::FreeSlot() {
    if (slotFrames_ == 0) return nullptr;
    const uint64_t w = writePos_.load(std::memory_order_relaxed);
    const uint64_t r = readPos_.load(std::memory_order_acquire);
    // Full test: with 480-frame slots (capacity 19200), w=19200 and r=0 give 19680 > 19200, so
    // null until the reader passes 480.
    if (w + static_cast<uint64_t>(slotFrames_) - r > capacityFrames_) return nullptr;
    return frames_.data() + 2 * (w % capacityFrames_);
}

void CAudioRing::Publish() {
    const uint64_t w = writePos_.load(std::memory_order_relaxed);
    writePos_.store(w + static_cast<uint64_t>(slotFrames_), std::memory_order_release);
}

int CAudioRing::Queued() const {
    if (slotFrames_ == 0) return 0;
    // Read position first: the write position loaded after it is at least as new, so the
    // difference is never negative. The reader may have moved on meanwhile; a caller on a
    // third thread could then see more than the ring holds, hence the limit.
    const uint64_t r = readPos_.load(std::memory_order_acquire);
    const uint64_t w = writePos_.load(std::memory_order_acquire);
    const uint64_t s = static_cast<uint64_t>(slotFrames_);
    // Rounds up so a partly read slot still counts: w-r=500 with 480-frame slots gives 2.
    return static_cast<int>(std::min<uint64_t>((w - r + s - 1) / s, kSlots));
}

CAudioRing::ReadResult CAudioRing::Read(int16_t* out, int frames) {
    const uint64_t r = readPos_.load(std::memory_order_relaxed);
    const uint64_t w = writePos_.load(std::memory_order_acquire);
    // A frame count of zero or less copies nothing.
    const uint64_t n = std::min<uint64_t>(w - r, frames > 0 ? static_cast<uint64_t>(frames) : 0);
    uint64_t done = 0;
    while (done < n) {
        const uint64_t at = (r + done) % capacityFrames_;
        // A copy stops at the storage end; the next pass starts at index 0.
        const uint64_t run = std::min(n - done, capacityFrames_ - at);
        std::memcpy(out + 2 * done, frames_.data() + 2 * at, sizeof(int16_t) * 2 * run);
        done += run;
    }
    readPos_.store(r + n, std::memory_order_release);
    const uint64_t s = static_cast<uint64_t>(slotFrames_ > 0 ? slotFrames_ : 1);
    // Counts slot boundaries crossed: r=400, n=600 with 480-frame slots gives 1000/480 - 400/480 =
    // 2.
    return {static_cast<int>(n), static_cast<int>((r + n) / s - r / s)};
}
