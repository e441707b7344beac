// A ring of equal blocks between one producing and one consuming thread, without locks.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

class CBlockRing {
public:
    // Room for `slots` blocks of `slotBytes` each, empty. False when memory ran out (the
    // ring is then empty and holds nothing). Neither thread may use the ring meanwhile.
    bool Allocate(std::int32_t slots, std::int32_t slotBytes) {
        Free();
        const std::size_t bytes = static_cast<std::size_t>(slots) * static_cast<std::size_t>(slotBytes);
        memory_.reset(new (std::nothrow) std::uint8_t[bytes]);
        if (!memory_) return false;
        // Every page touched now, on the allocating thread: otherwise the producer, a stream
        // thread that must not wait, takes a page fault at each new page of its first lap
        // (a 2 s ring at 2000 kS/s is 4096 pages).
        std::memset(memory_.get(), 0, bytes);
        slots_ = slots;
        slotBytes_ = slotBytes;
        return true;
    }

    void Free() {
        memory_.reset();
        slots_ = 0;
        slotBytes_ = 0;
        write_.store(0, std::memory_order_relaxed);
        read_.store(0, std::memory_order_relaxed);
        readSeen_ = 0;
        writeSeen_ = 0;
    }

    std::int32_t Slots() const { return slots_; }
    std::int32_t SlotBytes() const { return slotBytes_; }

    // Producer: the slot to fill next, or null when every slot holds a block not yet
    // released. Publish hands the filled slot to the consumer.
    std::uint8_t* WriteSlot() {
        const std::uint64_t w = write_.load(std::memory_order_relaxed);
        if (w - readSeen_ >= static_cast<std::uint64_t>(slots_)) {
            readSeen_ = read_.load(std::memory_order_acquire);
            if (w - readSeen_ >= static_cast<std::uint64_t>(slots_)) return nullptr;
        }
        return At(w);
    }
    void Publish() { write_.store(write_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

    // Consumer: the oldest published block, or null when there is none. Release frees it.
    const std::uint8_t* ReadSlot() {
        const std::uint64_t r = read_.load(std::memory_order_relaxed);
        if (r == writeSeen_) {
            writeSeen_ = write_.load(std::memory_order_acquire);
            if (r == writeSeen_) return nullptr;
        }
        return At(r);
    }
    void Release() { read_.store(read_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

private:
    std::uint8_t* At(std::uint64_t position) const {
        return memory_.get() + (position % static_cast<std::uint64_t>(slots_)) * static_cast<std::size_t>(slotBytes_);
    }

    std::unique_ptr<std::uint8_t[]> memory_;
    std::int32_t slots_ = 0;
    std::int32_t slotBytes_ = 0;
    // Blocks published and released since Allocate; they never wrap (2^64 blocks). Only the
    // producer advances write_, only the consumer read_. Each on a cache line of its own, so
    // the two threads do not take the line from each other at every block.
    // Each side also keeps the other's position as last seen, and looks again only when the
    // ring seems full (or empty): most blocks then pass without touching the other's line.
    alignas(64) std::atomic<std::uint64_t> write_{0};
    std::uint64_t readSeen_ = 0;  // producer's
    alignas(64) std::atomic<std::uint64_t> read_{0};
    std::uint64_t writeSeen_ = 0;  // consumer's
};
