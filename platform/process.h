#pragma once

// What a library needs to know about processes: its own id and user, whether another
// process still lives, and the folder of the running executable.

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

}  // namespace platform
