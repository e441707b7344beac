#pragma once

// What a library needs to know about processes: its own id and user, whether another
// process still lives, and the folder of the running executable; and the process-wide
// signal disposition the programs set at start-up.

#include <cstdint>
#include <filesystem>

namespace platform {

std::int32_t CurrentProcessId();
std::uint32_t CurrentUserId();

// False only when no process with this id exists any more (kill(pid, 0) gives ESRCH); a
// process of another user counts as alive. Ids of 0 or below never name a process here.
bool ProcessExists(std::int32_t pid);

// Folder of the running executable (from /proc/self/exe), empty when it cannot be read.
std::filesystem::path ExecutableFolder();

// Makes a write past the process's file-size limit (RLIMIT_FSIZE, "ulimit -f") fail with
// EFBIG instead of ending the whole process with SIGXFSZ, so that the writer handles it as
// it handles a full disk. Process-wide; any thread, any number of times.
void IgnoreFileSizeLimitSignal();

// The process's file-size limit in bytes (RLIMIT_FSIZE's soft limit); UINT64_MAX when there is
// none.
std::uint64_t FileSizeLimit();

}  // namespace platform
