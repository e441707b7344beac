#pragma once

// Numbers the running copies of a program: copy n holds an exclusive lock on the file
// <folder>/<prefix>-<n>.lock for as long as it lives, and a new copy takes the lowest n whose
// file nobody holds. The kernel drops the lock when the holder exits, however it ends, so a
// copy that crashed or was killed frees its number at once; the files themselves stay.

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

class InstanceLock {
public:
    // Numbers beyond this are not tried.
    static constexpr int kMaxInstances = 999;

    InstanceLock() = default;
    ~InstanceLock();  // releases the number
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lowest free number 1..kMaxInstances in folder; 0 when none can be held (the
    // folder is missing or not writable, or every number is taken). A held number is
    // released first.
    int Acquire(const std::filesystem::path& folder, const std::string& prefix);
    void Release();
    int Number() const { return number_; }

private:
    int fd_ = -1;
    int number_ = 0;
};

// $XDG_RUNTIME_DIR when it is an absolute path; nothing otherwise.
std::optional<std::filesystem::path> RuntimeDir();

}  // namespace platform
