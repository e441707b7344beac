/*
 * Thin POSIX wrappers for the process's id and user, whether another process is alive, the
 * executable's folder, the SIGXFSZ disposition and the file-size limit.
 */
#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <system_error>

#include <sys/resource.h>
#include <unistd.h>

namespace platform {

std::int32_t CurrentProcessId() { return static_cast<std::int32_t>(getpid()); }

std::uint32_t CurrentUserId() { return static_cast<std::uint32_t>(geteuid()); }

bool ProcessExists(std::int32_t pid) {
    if (pid <= 0) return false;
    // Signal 0 checks existence without sending anything. EPERM, meaning another user's process,
    // counts as alive.
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

std::filesystem::path ExecutableFolder() {
    std::error_code error;
    // The error_code overload reports failure instead of throwing.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return exe.parent_path();
}

void IgnoreFileSizeLimitSignal() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

std::uint64_t FileSizeLimit() {
    rlimit limit{};
    // A failed query is treated like an unlimited one.
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace platform
