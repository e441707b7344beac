#pragma once

// A file that one writer at a time, of this process or another, writes from its start. Open
// takes an exclusive advisory lock on the file, without waiting, before it empties it, so a
// second writer is refused before it has touched a byte of the first's. The lock lasts until
// Close, or the process's end however it ends.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

class SingleWriterFile {
public:
    enum class OpenResult {
        kOpened,  // locked and emptied
        kBusy,    // another writer holds it: nothing of it was changed
        kFailed,  // it cannot be created or opened (LastError says why)
    };

    SingleWriterFile() = default;
    ~SingleWriterFile();  // Close()
    SingleWriterFile(const SingleWriterFile&) = delete;
    SingleWriterFile& operator=(const SingleWriterFile&) = delete;

    // Creates the file (mode 0644 less the umask) or opens the one there, locks it, then cuts
    // it to nothing. The folder must exist. A file already open here is closed first. A FIFO,
    // a device or a folder under the name is refused at once, untouched, with what it is
    // ("not a regular file (a FIFO)"): it is never waited on until a reader comes.
    OpenResult Open(const std::filesystem::path& path);
    bool IsOpen() const { return stream_ != nullptr; }
    // The open file as a buffered stream for writing; null when none is open.
    std::FILE* Stream() const { return stream_; }

    // Closes the stream, which writes what it still holds, then, when keepBytes is given,
    // cuts the file to that size (a part of a line that the disk took only in part goes),
    // and only then drops the lock: no other writer has the file between the two. 0, or
    // errno of the first step that failed.
    int Close(std::optional<std::uint64_t> keepBytes = std::nullopt);

    // True when path names the open file still, not one that has taken its name since (or
    // nothing: the file removed or moved away).
    bool IsAt(const std::filesystem::path& path) const;
    // Where the open file is now: a name it has (it may have been moved), or empty when it
    // has none that can be told: removed (*removed is then set), or named no longer where it
    // was opened though other names of it remain.
    std::filesystem::path CurrentName(bool* removed = nullptr) const;

    // The system's text for the last failure of Open.
    const std::string& LastError() const { return error_; }

private:
    std::FILE* stream_ = nullptr;
    // A second descriptor of the same open file, which keeps the lock while the stream closes.
    int lockFd_ = -1;
    std::string error_;
};

}  // namespace platform
