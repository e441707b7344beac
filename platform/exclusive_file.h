#pragma once

// A file that is created new for writing and never replaces one that exists. Writes go
// straight to the system (no user-space buffer), so after a failure the caller knows
// exactly which bytes reached the file.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/file_identity.h"

namespace platform {

class ExclusiveFile {
public:
    ExclusiveFile() = default;
    ~ExclusiveFile();  // closes without syncing
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;

    // Creates `path` (mode 0644 less the umask). False, with nothing created, when the file
    // exists, the folder is missing or not writable, or the name is too long.
    bool Create(const std::filesystem::path& path);
    bool IsOpen() const { return fd_ >= 0; }

    // Appends all n bytes, retrying short writes. False on the first failure; the bytes
    // appended before it stay in the file, and AppendedBytes counts them.
    bool Append(const void* data, std::size_t n);
    // Writes n bytes at `offset` without moving the append position.
    bool WriteAt(std::uint64_t offset, const void* data, std::size_t n);
    // Cuts the file to `size` bytes.
    bool Truncate(std::uint64_t size);
    // Waits until the data written so far, and the file's size, are on the medium.
    bool SyncData();
    // Waits until the data are on the medium, then closes. False when either failed (the
    // file is closed in every case).
    bool SyncAndClose();

    // The file open, as the system tells files apart; nothing when none is open.
    std::optional<FileIdentity> Identity() const;

    // Bytes appended since Create.
    std::uint64_t AppendedBytes() const { return appended_; }
    // The system's text for the last failure.
    const std::string& LastError() const { return error_; }

private:
    bool Fail();

    int fd_ = -1;
    std::uint64_t appended_ = 0;
    std::string error_;
};

}  // namespace platform
