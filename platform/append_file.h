#pragma once

// A file that is only ever appended to: opened with O_APPEND, so every write lands at the
// end of the file even when another process appends to it too, and never truncated.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace platform {

class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile();  // closes
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Opens the file for appending, creating it with the mode (less the umask) when missing;
    // the folder must exist. Empty on success, else the system's text, or "not a regular
    // file (a FIFO)" for anything but a regular file under the name: a device or FIFO is
    // never opened to wait on (platform/regular_file.h). A file already open is closed first.
    std::string Open(const std::filesystem::path& path, unsigned mode);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Appends all n bytes in one write where the system allows, retrying short writes.
    // False when the system refused them (the system's text in *error, when given); some of
    // them may have been written then.
    bool Append(const void* data, std::size_t n, std::string* error = nullptr);

    // Bytes in the open file now (other writers' included); 0 when none is open.
    std::uint64_t Size() const;
    // True when `path` names the open file (not one that has taken its name since).
    bool IsAt(const std::filesystem::path& path) const;

private:
    int fd_ = -1;
};

}  // namespace platform
