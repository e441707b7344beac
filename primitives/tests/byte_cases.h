// Shared by the copy and move tests: random bytes beside inaccessible pages, and a collector
// that reports the first few failing cases of a large table instead of every one.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/guarded_buffer.h"
#include "testsupport/random_vectors.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace bytecases {

// Two buffers of random non-zero bytes (a byte left unwritten can never pass for a copied
// zero), one ending at an inaccessible page and one beginning after one. A routine given
// bytes that touch either page faults as soon as it reads or writes past them.
class GuardedBytes {
public:
    explicit GuardedBytes(size_t capacity, uint64_t seed)
        : after_(capacity, testsupport::GuardedBuffer::kGuardAfter),
          before_(capacity, testsupport::GuardedBuffer::kGuardBefore) {
        auto bytes = testsupport::randomBytes(capacity, seed);
        std::replace(bytes.begin(), bytes.end(), uint8_t{0}, uint8_t{1});
        std::copy(bytes.begin(), bytes.end(), after_.data());
        std::copy(bytes.begin(), bytes.end(), before_.data());
    }

    // `n` bytes that end `pad` bytes before the page after them.
    uint8_t* endingAtGuard(size_t n, size_t pad) { return after_.data() + after_.size() - pad - n; }
    // Bytes that begin `pad` bytes after the page before them.
    uint8_t* startingAtGuard(size_t pad) { return before_.data() + pad; }

    // Under AddressSanitizer, while it lives, up to 64 bytes on either side of [p, p + n) are
    // unaddressable, so that a read past either end is reported even where it cannot fault
    // (within the aligned 16-byte block that ends at a page, or with padding before the page).
    class Fence {
    public:
        Fence(const uint8_t* p, size_t n, testsupport::GuardedBuffer& buffer) {
            const uint8_t* lo = buffer.data();
            const uint8_t* hi = lo + buffer.size();
            below_ = std::max(lo, p - std::min<size_t>(kFenceBytes, p - lo));
            belowBytes_ = p - below_;
            above_ = p + n;
            aboveBytes_ = std::min<size_t>(kFenceBytes, hi - above_);
            poison(true);
        }
        ~Fence() { poison(false); }
        Fence(const Fence&) = delete;
        Fence& operator=(const Fence&) = delete;

    private:
        static constexpr size_t kFenceBytes = 64;
        void poison([[maybe_unused]] bool on) {
#if defined(__SANITIZE_ADDRESS__)
            if (on) {
                ASAN_POISON_MEMORY_REGION(below_, belowBytes_);
                ASAN_POISON_MEMORY_REGION(above_, aboveBytes_);
            } else {
                ASAN_UNPOISON_MEMORY_REGION(below_, belowBytes_);
                ASAN_UNPOISON_MEMORY_REGION(above_, aboveBytes_);
            }
#endif
        }
        const uint8_t* below_;
        size_t belowBytes_;
        const uint8_t* above_;
        size_t aboveBytes_;
    };

    // A fence around [p, p + n), which must lie in one of the two buffers.
    Fence fence(const uint8_t* p, size_t n) {
        const bool inAfter = p >= after_.data() && p < after_.data() + after_.size();
        return Fence(p, n, inAfter ? after_ : before_);
    }

private:
    testsupport::GuardedBuffer after_;
    testsupport::GuardedBuffer before_;
};

// A destination for one case after another: `n` zero bytes `offset` bytes past a 64-byte
// boundary between canary bytes, placed anew for each case without allocating.
class Destination {
public:
    // Room for the canaries, up to 63 bytes to reach a 64-byte boundary and 63 of offset.
    explicit Destination(size_t capacity) : storage_(capacity + 2 * kFenceBytes + 128) {}

    uint8_t* place(size_t n, size_t offset) {
        const auto start = reinterpret_cast<uintptr_t>(storage_.data()) + kFenceBytes;
        data_ =
            storage_.data() + ((start + 63) & ~uintptr_t{63}) - start + kFenceBytes + offset % 64;
        size_ = n;
        std::fill(data_ - kFenceBytes, data_, kCanary);
        std::fill(data_, data_ + n, uint8_t{0});
        std::fill(data_ + n, data_ + n + kFenceBytes, kCanary);
        return data_;
    }

    // Whether the canaries on both sides of the placed bytes are untouched.
    bool intact() const {
        const auto isCanary = [](uint8_t b) { return b == kCanary; };
        return std::all_of(data_ - kFenceBytes, data_, isCanary) &&
               std::all_of(data_ + size_, data_ + size_ + kFenceBytes, isCanary);
    }

private:
    static constexpr size_t kFenceBytes = 256;
    static constexpr uint8_t kCanary = 0xA5;
    std::vector<uint8_t> storage_;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// Reports the first few failures of a table as test failures and counts the rest.
class Failures {
public:
    void add(const std::string& what) {
        if (++count_ <= kReported) ADD_FAILURE() << what;
    }
    ~Failures() {
        EXPECT_EQ(count_, 0) << "failing cases in all (the first " << kReported << " shown)";
    }

private:
    static constexpr int kReported = 8;
    int count_ = 0;
};

inline unsigned offset64(const void* p) {
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p) & 63);
}

}  // namespace bytecases
