#include "platform/instance_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/file_lock.h"

namespace platform {

InstanceLock::~InstanceLock() { Release(); }

void InstanceLock::Release() {
    if (fd_ >= 0) ::close(fd_);  // closing the last descriptor drops the lock
    fd_ = -1;
    number_ = 0;
}

int InstanceLock::Acquire(const std::filesystem::path& folder, const std::string& prefix) {
    Release();
    if (folder.empty() || prefix.empty() || prefix.find('/') != std::string::npos) return 0;
    for (int n = 1; n <= kMaxInstances; ++n) {
        const std::filesystem::path path = folder / (prefix + "-" + std::to_string(n) + ".lock");
        // O_NOFOLLOW: a link planted under the name never makes us create a file elsewhere.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            // A name we cannot open (a link, another user's file) is as good as taken.
            if (errno == ELOOP || errno == EACCES || errno == EPERM) continue;
            return 0;
        }
        // flock locks belong to the open file description, so a second lock from this same
        // process (a second window, a test) is refused as well.
        if (TryExclusiveFlock(fd)) {
            fd_ = fd;
            number_ = n;
            return n;
        }
        ::close(fd);
        if (errno != EWOULDBLOCK) return 0;
    }
    return 0;
}

std::optional<std::filesystem::path> RuntimeDir() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (dir == nullptr || dir[0] != '/') return std::nullopt;
    return std::filesystem::path(dir);
}

}  // namespace platform
