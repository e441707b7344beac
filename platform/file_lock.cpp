#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/regular_file.h"

namespace platform {

namespace {

// How often a waiting Acquire tries the lock again. A holder keeps it for one read and one
// small write, a few milliseconds.
constexpr std::chrono::milliseconds kRetryPeriod{2};

// Whether path still names the file open as fd.
bool StillAtPath(int fd, const std::filesystem::path& path) {
    struct stat open {};
    struct stat named {};
    if (::fstat(fd, &open) != 0 || ::stat(path.c_str(), &named) != 0) return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace

bool TryExclusiveFlock(int fd) {
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

FileLock::~FileLock() { Release(); }

bool FileLock::Fail() {
    error_ = std::strerror(errno);
    return false;
}

void FileLock::Release() {
    if (fd_ >= 0) ::close(fd_);  // closing the descriptor drops the lock
    fd_ = -1;
}

bool FileLock::Acquire(const std::filesystem::path& path, std::chrono::milliseconds wait) {
    Release();
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // Read-only: the writers replace the file, they never write into it. A regular file
        // only, never waited on: a FIFO in its place would hold the open until a writer came.
        const RegularFileDescriptor opened =
            OpenOrCreateRegularFile(path, O_RDONLY | O_CREAT, 0644);
        if (opened.fd < 0) {
            error_ = opened.why;
            return false;
        }
        const int fd = opened.fd;
        bool locked = TryExclusiveFlock(fd);
        while (!locked && errno == EWOULDBLOCK && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(kRetryPeriod);
            locked = TryExclusiveFlock(fd);
        }
        if (!locked) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return Fail();
        }
        if (StillAtPath(fd, path)) {
            fd_ = fd;
            return true;
        }
        // Replaced (or removed) while this waited: the new file is the one to lock.
        ::close(fd);
        if (std::chrono::steady_clock::now() >= deadline) {
            errno = EWOULDBLOCK;
            return Fail();
        }
    }
}

bool FileLock::Read(std::vector<std::uint8_t>& bytes, std::size_t maxBytes) {
    bytes.assign(maxBytes, 0);
    std::size_t done = 0;
    while (done < maxBytes) {
        const ssize_t n = ::pread(fd_, bytes.data() + done, maxBytes - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            bytes.clear();
            return Fail();
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return true;
}

}  // namespace platform
