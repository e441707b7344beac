#pragma once

// An exclusive advisory lock on a file that its writers replace by renaming a new file over
// it. A writer takes the lock before it reads the file it is about to change and keeps it
// until the new file is in place, so two processes never both change the same old file and
// write over each other's change. Readers need no lock: the rename shows them the old file or
// the new one, whole. The lock belongs to this object's own open file, so two objects of one
// process exclude each other as two processes do; the system drops it when the process ends,
// however it ends.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// Takes an exclusive advisory lock on the open file fd without waiting, trying again when a
// signal interrupts the call. False with errno EWOULDBLOCK while another open file of the
// same file holds it (one of this process too: the lock belongs to the open file, not to
// the process), or with the system's errno when it cannot be taken.
bool TryExclusiveFlock(int fd);

class FileLock {
public:
    FileLock() = default;
    ~FileLock();  // releases
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Locks the file that is at path now, creating it empty (mode 0644 less the umask) when
    // it is missing; the folder must exist. A file renamed over the path while this waited
    // is locked in its place, since the lock on the replaced one guards nothing. False,
    // holding nothing, when the file cannot be opened or another holder keeps the lock
    // beyond `wait`. A lock already held is released first.
    bool Acquire(const std::filesystem::path& path, std::chrono::milliseconds wait);
    void Release();
    bool IsHeld() const { return fd_ >= 0; }

    // The locked file's first bytes, at most maxBytes (fewer when the file is shorter).
    // False when a read fails.
    bool Read(std::vector<std::uint8_t>& bytes, std::size_t maxBytes);

    // The system's text for the last failure.
    const std::string& LastError() const { return error_; }

private:
    bool Fail();

    int fd_ = -1;
    std::string error_;
};

}  // namespace platform
