/*
 * Opens, reads and creates files only when they are regular ones, and turns each refusal into a
 * status and a message that names the path. Open looks at the name with stat, opens it without
 * waiting, then looks again through fstat. Read drains that descriptor into a string against a
 * bound, while OpenRegularFile wraps it in a stdio stream instead. OpenOrCreateRegularFile makes
 * the same two looks for writing and then clears the non-blocking flag, and OpenRegularFileToWrite
 * empties or appends on top of it.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// What a file that is not a regular one is, in words.
const char* KindOf(mode_t mode) { return FileKindText(mode); }

// Every refusal is built here, so bytes stays empty whenever status is not kRead.
FileRead Refused(FileReadStatus status, std::string why) {
    FileRead r;
    r.status = status;
    r.why = std::move(why);
    return r;
}

std::string NotRegularText(mode_t mode) {
    return std::string("not a regular file (") + KindOf(mode) + ")";
}

FileRead NotRegular(const std::filesystem::path& path, mode_t mode) {
    return Refused(FileReadStatus::kNotRegular, path.string() + " is " + NotRegularText(mode));
}

FileRead TooLarge(const std::filesystem::path& path, std::uint64_t maxBytes) {
    return Refused(FileReadStatus::kTooLarge, path.string() + " is larger than " + ByteCountText(maxBytes));
}

FileRead Unreadable(const std::filesystem::path& path, int error) {
    return Refused(FileReadStatus::kUnreadable, path.string() + " cannot be read (" + std::strerror(error) + ")");
}

// Owns the descriptor that Read drains and closes it on every return, including error returns
// after a partial read; copying is deleted so it is closed once.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// fd is 0 or more only with status kRead; the default kMissing lets Open report a missing name by
// returning r untouched.
struct Opened {
    int fd = -1;
    std::uint64_t bytes = 0;
    FileReadStatus status = FileReadStatus::kMissing;
    std::string why;
};

// Opens the file at path for reading when it is a regular file (of at most maxBytes with
// refuseLarger); fd -1 with the reason otherwise.
Opened Open(const std::filesystem::path& path, std::uint64_t maxBytes, bool refuseLarger) {
    Opened r;
    // Copies only status and why, so fd stays -1 in any refusal.
    const auto refuse = [&r](const FileRead& why) {
        r.status = why.status;
        r.why = why.why;
        return r;
    };
    // An empty path counts as missing, without a system call.
    if (path.empty()) return r;
    struct stat named {};
    if (stat(path.c_str(), &named) != 0) {
        const int error = errno;
        // ENOTDIR is no missing file: a plain file stands where a folder of the path should
        // be, so no file can ever be made there.
        if (error == ENOENT) return r;
        return refuse(Unreadable(path, error));
    }
    if (!S_ISREG(named.st_mode)) return refuse(NotRegular(path, named.st_mode));
    // With refuseLarger false, as ReadRegularFileStart and OpenRegularFile pass it, a file of any
    // size passes.
    if (refuseLarger && static_cast<std::uint64_t>(named.st_size) > maxBytes) {
        return refuse(TooLarge(path, maxBytes));
    }

    // Without waiting: a FIFO put in the file's place meanwhile would hold a plain open until
    // some writer came.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        // The name vanished between stat and open, so it is reported as missing, just as if stat
        // had failed with ENOENT.
        if (error == ENOENT) return r;
        return refuse(Unreadable(path, error));
    }
    struct stat opened {};
    FileRead refusal;
    if (fstat(fd, &opened) != 0) {
        refusal = Unreadable(path, errno);
    } else if (!S_ISREG(opened.st_mode)) {
        refusal = NotRegular(path, opened.st_mode);
    } else if (refuseLarger && static_cast<std::uint64_t>(opened.st_size) > maxBytes) {
        refusal = TooLarge(path, maxBytes);
    } else {
        r.fd = fd;
        r.bytes = static_cast<std::uint64_t>(opened.st_size);
        r.status = FileReadStatus::kRead;
        return r;
    }
    // No Descriptor owns fd yet, so each refusal closes it here.
    close(fd);
    return refuse(refusal);
}

FileRead Read(const std::filesystem::path& path, std::uint64_t maxBytes, bool refuseLarger) {
    const Opened opened = Open(path, maxBytes, refuseLarger);
    if (opened.fd < 0) return Refused(opened.status, opened.why);
    const Descriptor fd(opened.fd);
    const std::uint64_t size = opened.bytes;

    FileRead r;
    // Capped at maxBytes, so a 10 MiB file read with a 64 KiB bound reserves only 64 KiB.
    r.bytes.reserve(static_cast<std::size_t>(std::min(size, maxBytes)));
    char buffer[65536];
    // One byte beyond the bound tells a file that grew past it since fstat.
    const std::uint64_t wanted = refuseLarger ? maxBytes + 1 : maxBytes;
    while (r.bytes.size() < wanted) {
        // Never more than the buffer or what is left: with wanted 70000 and 65536 bytes in hand,
        // it asks for 4464.
        const auto ask = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, wanted - r.bytes.size()));
        const ssize_t n = read(fd.get(), buffer, ask);
        // End of file; a file that shrank since fstat is returned shorter without complaint.
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return Unreadable(path, errno);
        }
        r.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    // Reachable only with refuseLarger: with maxBytes 1000 up to 1001 bytes are read, and the file
    // is refused when all 1001 came.
    if (r.bytes.size() > maxBytes) return TooLarge(path, maxBytes);
    r.status = FileReadStatus::kRead;
    return r;
}

}  // namespace

FileRead ReadRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes) {
    return Read(path, maxBytes, true);
}

FileRead ReadRegularFileStart(const std::filesystem::path& path, std::uint64_t maxBytes) {
    return Read(path, maxBytes, false);
}

// Open gets bound 0 with refuseLarger false, so any size passes; bytes is the fstat size at open
// time, and the stream owns the descriptor from here on.
RegularFileOpen OpenRegularFile(const std::filesystem::path& path) {
    const Opened opened = Open(path, 0, false);
    RegularFileOpen r;
    r.status = opened.status;
    r.why = opened.why;
    if (opened.fd < 0) return r;
    r.file = fdopen(opened.fd, "rb");
    if (r.file == nullptr) {
        const int error = errno;
        close(opened.fd);
        const FileRead refused = Unreadable(path, error);
        r.status = refused.status;
        r.why = refused.why;
        return r;
    }
    r.bytes = opened.bytes;
    return r;
}

// Each lambda sets why on r and returns a copy with fd -1; only a run that reaches the end hands
// out a descriptor.
RegularFileDescriptor OpenOrCreateRegularFile(const std::filesystem::path& path, int flags,
                                              unsigned mode) {
    RegularFileDescriptor r;
    const auto notRegular = [&r](mode_t kind) {
        r.why = NotRegularText(kind);
        r.notRegular = true;
        return r;
    };
    const auto failed = [&r](int error) {
        r.why = std::strerror(error);
        return r;
    };
    struct stat named {};
    if (stat(path.c_str(), &named) == 0) {
        if (!S_ISREG(named.st_mode)) return notRegular(named.st_mode);
    } else if (errno != ENOENT) {
        return failed(errno);
    }
    const int fd =
        open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, static_cast<mode_t>(mode));
    if (fd < 0) {
        const int error = errno;
        // Something else took the name since the look above (a FIFO without a reader fails a
        // write open with ENXIO; a folder with EISDIR): named for what it is.
        if (stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode))
            return notRegular(named.st_mode);
        return failed(error);
    }
    struct stat opened {};
    if (fstat(fd, &opened) != 0) {
        const int error = errno;
        close(fd);
        return failed(error);
    }
    if (!S_ISREG(opened.st_mode)) {
        close(fd);
        return notRegular(opened.st_mode);
    }
    // The flag only kept the open from waiting.
    const int status = fcntl(fd, F_GETFL);
    if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        const int error = errno;
        close(fd);
        return failed(error);
    }
    r.fd = fd;
    return r;
}

RegularFileStream OpenRegularFileToWrite(const std::filesystem::path& path, WriteStart start) {
    const bool append = start == WriteStart::kAppend;
    const RegularFileDescriptor opened =
        OpenOrCreateRegularFile(path, O_WRONLY | O_CREAT | (append ? O_APPEND : 0), 0644);
    RegularFileStream r;
    r.why = opened.why;
    r.notRegular = opened.notRegular;
    if (opened.fd < 0) return r;
    if (!append && ftruncate(opened.fd, 0) != 0) {
        r.why = std::strerror(errno);
        close(opened.fd);
        return r;
    }
    // The stdio mode matches the open flags; when fdopen fails, file stays null, the descriptor is
    // closed and why holds the system's text.
    r.file = fdopen(opened.fd, append ? "ab" : "wb");
    if (r.file == nullptr) {
        r.why = std::strerror(errno);
        close(opened.fd);
    }
    return r;
}

// stat follows links, so a link to a FIFO is named as a FIFO; a missing name or a failing stat
// gives empty, as a regular file does.
std::string NotARegularFile(const std::filesystem::path& path) {
    struct stat named {};
    if (stat(path.c_str(), &named) != 0 || S_ISREG(named.st_mode)) return {};
    return NotRegular(path, named.st_mode).why;
}

// Only S_ISLNK needs a mode from lstat, since stat and fstat follow links; type bits that match
// none of these give "not a file".
const char* FileKindText(unsigned mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a link";
    return "not a file";
}

// lstat must show a link, and stat must then fail with ENOENT; any other stat error gives empty. A
// link that cannot be read back is still reported, without its target.
std::string DanglingLink(const std::filesystem::path& path) {
    struct stat link {};
    struct stat named {};
    if (path.empty() || lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return {};
    if (stat(path.c_str(), &named) == 0 || errno != ENOENT) return {};
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error) return path.string() + " is a link to nothing";
    return path.string() + " is a link to " + target.string() + ", which does not exist";
}

// Whole MiB are tried before whole KiB: 16777216 gives "16 MiB", 65536 gives "64 KiB", 1536 gives
// "1536 bytes" because it is no whole KiB, and 1 gives "1 byte".
std::string ByteCountText(std::uint64_t bytes) {
    constexpr std::uint64_t kKiB = 1024;
    constexpr std::uint64_t kMiB = kKiB * 1024;
    if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace platform
