#pragma once

// A file that is only ever appended to: opened with O_APPEND, so every write lands at the
// end of the file even when another process appends to it too, and never truncated.

#include <cstddef>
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
    // the folder must exist. Empty on success, else the system's text. A file already open
    // is closed first.
    std::string Open(const std::filesystem::path& path, unsigned mode);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Appends all n bytes in one write where the system allows, retrying short writes.
    // False when the system refused them.
    bool Append(const void* data, std::size_t n);

private:
    int fd_ = -1;
};

}  // namespace platform
