// Buffers that catch writes and reads outside the bytes a routine was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

// `size` usable bytes that end exactly at an inaccessible page (or, with kGuardBefore, begin
// exactly after one), so any access past that edge faults at once.
class GuardedBuffer {
public:
    enum Edge { kGuardAfter, kGuardBefore };

    explicit GuardedBuffer(size_t size, Edge edge = kGuardAfter);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    uint8_t* data() { return data_; }
    size_t size() const { return size_; }

    template <typename T>
    T* as() {
        return reinterpret_cast<T*>(data_);
    }

private:
    uint8_t* map_ = nullptr;
    size_t mapBytes_ = 0;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// `size` bytes at `offset` bytes past a 64-byte boundary, with canary bytes on both sides.
// intact() tells whether anything outside the data was written.
class CanaryBuffer {
public:
    CanaryBuffer(size_t size, size_t offset, size_t canaryBytes = 256);

    uint8_t* data() { return storage_.data() + start_; }
    size_t size() const { return size_; }
    bool intact() const;

    template <typename T>
    T* as() {
        return reinterpret_cast<T*>(data());
    }

private:
    static constexpr uint8_t kCanary = 0xA5;
    std::vector<uint8_t> storage_;
    size_t start_ = 0;
    size_t size_ = 0;
    size_t canaryBytes_ = 0;
};

}  // namespace testsupport
