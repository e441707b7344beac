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

// Opening a file that is written under a fixed name (a log, a lock, a file written from its
// start): only a regular file, or a new one. As for a read, the name is looked at with stat()
// first, so that a device is never opened and a FIFO never waited on, then opened without
// waiting and looked at again through the descriptor, which catches a FIFO put there between
// the two. flags are open(2)'s access mode with O_CREAT and O_APPEND as wanted; never O_TRUNC,
// which would empty a file before it is known to be a regular one (the caller empties it
// after). mode is a new file's, less the umask.
struct RegularFileDescriptor {
    int fd = -1;  // the caller's to close; its reads and writes wait as a plain open's do
    // Why it was not opened, without the name: "not a regular file (a FIFO)", or the
    // system's text ("No such file or directory" for a missing folder). Empty when opened.
    std::string why;
    bool notRegular = false;  // a device, FIFO, socket or folder is there
};
RegularFileDescriptor OpenOrCreateRegularFile(const std::filesystem::path& path, int flags,
                                              unsigned mode);

// The same as a buffered stream for writing, mode 0644 for a new file: appended to, or
// emptied once it is known to be a regular file.
enum class WriteStart { kAppend, kEmpty };
struct RegularFileStream {
    std::FILE* file = nullptr;  // the caller's to fclose; null when not opened
    std::string why;            // as for RegularFileDescriptor
    bool notRegular = false;
};
RegularFileStream OpenRegularFileToWrite(const std::filesystem::path& path, WriteStart start);

// Why the name may not be written over (by a rename, say): anything but a regular file is
// under it, named with what it is ("<path> is not a regular file (a FIFO)"). Empty for a
// regular file or none. A link is followed to what it names.
std::string NotARegularFile(const std::filesystem::path& path);

// Why a name that no file answers to is no plain missing file: it is a symbolic link to
// nothing ("<path> is a link to <target>, which does not exist"). Empty for anything else,
// a name that does not exist at all included.
std::string DanglingLink(const std::filesystem::path& path);

// What a file of this st_mode is, in words: "a regular file", "a folder", "a FIFO", "a
// character device", "a link"...
const char* FileKindText(unsigned mode);

// A bound as text for the messages: "64 KiB", "16 MiB", "1000 bytes".
std::string ByteCountText(std::uint64_t bytes);

}  // namespace platform
