#pragma once

// A small named block of memory shared by the processes of one user, with an exclusive lock
// across those processes (and the threads of this one). Backed by POSIX shared memory: the
// object is created with mode 0600 and refused when another user owns it, so a name one user
// chose cannot be taken over by another.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

class SharedMemory {
public:
    // Opens the object `name` ("/name", one path component), creating it when it does not
    // exist, and maps `bytes` of it. The process that finds it empty (it was just created)
    // runs `initialise` on the mapped bytes while holding the lock, so no other process sees
    // it half filled. Null, with `error` set, when the object cannot be opened, belongs to
    // another user, is open to other users or has a size other than `bytes`.
    static std::unique_ptr<SharedMemory> Open(const std::string& name, std::size_t bytes,
                                              const std::function<void(unsigned char*)>& initialise,
                                              std::string& error);
    // The same for memory only this process sees; `initialise` runs on it.
    static std::unique_ptr<SharedMemory> OpenPrivate(std::size_t bytes,
                                                     const std::function<void(unsigned char*)>& initialise,
                                                     std::string& error);

    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    unsigned char* Data() const { return data_; }
    std::size_t Size() const { return bytes_; }

    // Exclusive lock across processes (flock) and threads; blocks until it is had.
    void Lock();
    void Unlock();

private:
    SharedMemory(int fd, unsigned char* data, std::size_t bytes) : fd_(fd), data_(data), bytes_(bytes) {}

    int fd_;
    unsigned char* data_;
    std::size_t bytes_;
    std::mutex threads_;
};

// Holds a SharedMemory's lock for a scope.
class SharedMemoryLock {
public:
    explicit SharedMemoryLock(SharedMemory& memory) : memory_(memory) { memory_.Lock(); }
    ~SharedMemoryLock() { memory_.Unlock(); }
    SharedMemoryLock(const SharedMemoryLock&) = delete;
    SharedMemoryLock& operator=(const SharedMemoryLock&) = delete;

private:
    SharedMemory& memory_;
};

// Removes a named object (tests clean up with it). False when there was none.
bool RemoveSharedMemory(const std::string& name);

}  // namespace platform
