/*
 * Implements ExclusiveFile over a raw descriptor. Create opens with O_EXCL, so an existing file
 * makes it fail. Append and WriteAt loop over write and pwrite, retrying EINTR and short writes.
 * Every failing method returns through Fail, which keeps the strerror text. SyncAndClose resets
 * fd_, so the destructor closes only a file not already closed.
 */
#include "platform/exclusive_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

ExclusiveFile::~ExclusiveFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool ExclusiveFile::Fail() {
    error_ = std::strerror(errno);
    return false;
}

bool ExclusiveFile::Create(const std::filesystem::path& path) {
    // A second Create on an open object fails with EBUSY rather than losing the open descriptor.
    if (fd_ >= 0) {
        errno = EBUSY;
        return Fail();
    }
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ < 0) return Fail();
    appended_ = 0;
    return true;
}

bool ExclusiveFile::Append(const void* data, std::size_t n) {
    const auto* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t done = ::write(fd_, p, n);
        if (done < 0) {
            if (errno == EINTR) continue;
            return Fail();
        }
        // A zero return for a nonzero count would repeat forever; it is reported as ENOSPC.
        if (done == 0) {
            errno = ENOSPC;
            return Fail();
        }
        p += done;
        n -= static_cast<std::size_t>(done);
        appended_ += static_cast<std::uint64_t>(done);
    }
    return true;
}

bool ExclusiveFile::WriteAt(std::uint64_t offset, const void* data, std::size_t n) {
    const auto* p = static_cast<const char*>(data);
    while (n > 0) {
        // pwrite leaves the descriptor's offset alone, so the next Append still continues where
        // the last one ended.
        const ssize_t done = ::pwrite(fd_, p, n, static_cast<off_t>(offset));
        if (done < 0) {
            if (errno == EINTR) continue;
            return Fail();
        }
        if (done == 0) {
            errno = ENOSPC;
            return Fail();
        }
        p += done;
        n -= static_cast<std::size_t>(done);
        offset += static_cast<std::uint64_t>(done);
    }
    return true;
}

bool ExclusiveFile::Truncate(std::uint64_t size) {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return Fail();
    return true;
}

bool ExclusiveFile::SyncData() {
    if (::fdatasync(fd_) != 0) return Fail();
    return true;
}

std::optional<FileIdentity> ExclusiveFile::Identity() const {
    if (fd_ < 0) return std::nullopt;
    return IdentityOf(fd_);
}

bool ExclusiveFile::SyncAndClose() {
    bool ok = true;
    if (::fsync(fd_) != 0) ok = Fail();
    // A close failure is recorded only when fsync succeeded, so LastError keeps the first cause.
    if (::close(fd_) != 0 && ok) ok = Fail();
    // Reset even after a failure: the file counts as closed either way, and the destructor must
    // not close the number again.
    fd_ = -1;
    return ok;
}

}  // namespace platform
