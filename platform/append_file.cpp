/*
 * Keeps one write-only, append-mode descriptor, -1 while closed. Open replaces it through
 * OpenOrCreateRegularFile, Append loops on write until every byte is taken, and Size and IsAt
 * query that same descriptor through fstat.
 */
#include "platform/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/regular_file.h"

namespace platform {

AppendFile::~AppendFile() { Close(); }

std::string AppendFile::Open(const std::filesystem::path& path, unsigned mode) {
    // Closing first means the previous descriptor is released before a new one takes its place.
    Close();
    const RegularFileDescriptor opened =
        OpenOrCreateRegularFile(path, O_WRONLY | O_APPEND | O_CREAT, mode);
    fd_ = opened.fd;
    return opened.why;
}

void AppendFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool AppendFile::Append(const void* data, std::size_t n, std::string* error) {
    if (fd_ < 0) {
        if (error) *error = "not open";
        return false;
    }
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t got = ::write(fd_, p, n);
        // A write interrupted by a signal before it wrote anything is simply retried with the same
        // bytes.
        if (got < 0 && errno == EINTR) continue;
        // A zero-byte write would otherwise loop forever, so it is reported as a failure.
        if (got <= 0) {
            if (error) *error = got < 0 ? std::strerror(errno) : "nothing written";
            return false;
        }
        // After a short write, the remaining bytes start where the system stopped.
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

std::uint64_t AppendFile::Size() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || st.st_size < 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

bool AppendFile::IsAt(const std::filesystem::path& path) const {
    struct stat open {};
    struct stat named {};
    if (fd_ < 0 || ::fstat(fd_, &open) != 0 || ::stat(path.c_str(), &named) != 0) return false;
    // Device and inode together identify the file, so a path renamed over or recreated since Open
    // gives a different pair.
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace platform
