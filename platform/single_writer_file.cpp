#include "platform/single_writer_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/file_lock.h"
#include "platform/regular_file.h"

namespace platform {

SingleWriterFile::~SingleWriterFile() { Close(); }

SingleWriterFile::OpenResult SingleWriterFile::Open(const std::filesystem::path& path) {
    Close();
    // Never O_TRUNC: the file may be another writer's until the lock says otherwise. A
    // regular file only, never waited on (a FIFO under the name would hold a plain open
    // until some reader came).
    const RegularFileDescriptor opened = OpenOrCreateRegularFile(path, O_WRONLY | O_CREAT, 0644);
    if (opened.fd < 0) {
        error_ = opened.why;
        return OpenResult::kFailed;
    }
    const int fd = opened.fd;
    const auto fail = [this, fd](std::string why) {
        ::close(fd);
        error_ = std::move(why);
        return OpenResult::kFailed;
    };
    if (!TryExclusiveFlock(fd)) {
        const int error = errno;
        fail(std::strerror(error));
        return error == EWOULDBLOCK ? OpenResult::kBusy : OpenResult::kFailed;
    }
    // The stream gets its own descriptor of the same open file, which shares the lock.
    const int streamFd = ::ftruncate(fd, 0) == 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    std::FILE* stream = streamFd >= 0 ? ::fdopen(streamFd, "w") : nullptr;
    if (stream == nullptr) {
        error_ = std::strerror(errno);
        if (streamFd >= 0) ::close(streamFd);
        ::close(fd);
        return OpenResult::kFailed;
    }
    stream_ = stream;
    lockFd_ = fd;
    return OpenResult::kOpened;
}

int SingleWriterFile::Close(std::optional<std::uint64_t> keepBytes) {
    int error = 0;
    if (stream_ != nullptr && std::fclose(stream_) != 0) error = errno;
    stream_ = nullptr;
    if (lockFd_ < 0) return error;
    if (keepBytes && ::ftruncate(lockFd_, static_cast<off_t>(*keepBytes)) != 0 && error == 0) {
        error = errno;
    }
    ::close(lockFd_);  // the last descriptor of the open file: the lock goes with it
    lockFd_ = -1;
    return error;
}

bool SingleWriterFile::IsAt(const std::filesystem::path& path) const {
    struct stat open {};
    struct stat named {};
    if (lockFd_ < 0 || ::fstat(lockFd_, &open) != 0 || ::stat(path.c_str(), &named) != 0)
        return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

std::filesystem::path SingleWriterFile::CurrentName(bool* removed) const {
    if (removed) *removed = false;
    struct stat open {};
    if (lockFd_ < 0 || ::fstat(lockFd_, &open) != 0) return {};
    if (open.st_nlink == 0) {
        if (removed) *removed = true;
        return {};
    }
    // The system keeps the name the file was opened by, as renames change it.
    std::error_code error;
    const std::filesystem::path name =
        std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(lockFd_), error);
    // A name whose link was removed though others remain reads "<name> (deleted)".
    struct stat named {};
    if (error || !name.is_absolute() || ::stat(name.c_str(), &named) != 0 ||
        named.st_dev != open.st_dev || named.st_ino != open.st_ino) {
        return {};
    }
    return name;
}

}  // namespace platform
