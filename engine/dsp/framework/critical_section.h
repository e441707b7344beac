// The lock of one DSP chain.
#pragma once

#include <mutex>

// One per chain, owned by the chain's head and shared by every block below it. Recursive:
// a thread that holds it may take it again (a display refresh that holds the chain lock
// selects a spectrum switch, which takes it once more).
using CCriticalSection = std::recursive_mutex;

// Holds a chain lock for its lifetime, or nothing when the block has none yet (a block that
// is not connected to a chain).
class CDspLockGuard {
public:
    explicit CDspLockGuard(CCriticalSection* lock) : lock_(lock) {
        if (lock_ != nullptr) lock_->lock();
    }
    ~CDspLockGuard() {
        if (lock_ != nullptr) lock_->unlock();
    }
    CDspLockGuard(const CDspLockGuard&) = delete;
    CDspLockGuard& operator=(const CDspLockGuard&) = delete;

private:
    CCriticalSection* lock_;
};
