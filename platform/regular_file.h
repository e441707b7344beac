#pragma once

// Reading a file that a setting or a fixed name points at (station and user lists, rule
// lists, firmware, bitstreams, settings files): only a regular file is read, and only up to a
// bound that fits its kind. A name that points at a device (/dev/zero), a FIFO, a socket or a
// folder is refused before anything is read from it, so it can neither block the reader (a
// FIFO's open waits for a writer) nor keep it reading for ever.
//
// The file is looked at with stat() first, so a device is never opened (an open alone can
// move a serial line's modem lines or rewind a tape), then opened without waiting and looked
// at again through the open descriptor, which is what is read: a name swapped for something
// else between the two is refused as well.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace platform {

enum class FileReadStatus {
    kRead,        // the whole file is in bytes
    kMissing,     // no file of that name, nor perhaps its folder (many callers take that as
                  // an empty one); a plain file where a folder of the path should be is
                  // kUnreadable
    kNotRegular,  // a device, FIFO, socket or folder
    kTooLarge,    // more than the bound, counted as it was read too (the file may grow)
    kUnreadable,  // it could not be opened or read
};

struct FileRead {
    FileReadStatus status = FileReadStatus::kMissing;
    std::string bytes;  // the whole file when status is kRead, else empty
    // Why the file was not read, naming it, for a message or a log line ("/dev/zero is not a
    // regular file (a character device)"); empty when read.
    std::string why;

    bool ok() const { return status == FileReadStatus::kRead; }
};

// The whole file at `path` when it is a regular file of at most maxBytes.
FileRead ReadRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes);

// The first maxBytes bytes of a regular file of any length (all of a shorter one), for a
// format of fixed size that ignores what follows it.
FileRead ReadRegularFileStart(const std::filesystem::path& path, std::uint64_t maxBytes);

// A regular file of any size opened for reading, for a reader that reads it in pieces (a
// recording played back). file is null when it was not opened; status and why then say why
// as for a read.
struct RegularFileOpen {
    std::FILE* file = nullptr;  // the caller's to fclose
    std::uint64_t bytes = 0;    // its size when opened
    FileReadStatus status = FileReadStatus::kMissing;
    std::string why;
};
RegularFileOpen OpenRegularFile(const std::filesystem::path& path);

// A bound as text for the messages: "64 KiB", "16 MiB", "1000 bytes".
std::string ByteCountText(std::uint64_t bytes);

}  // namespace platform
