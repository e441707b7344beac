#include "platform/program_name.h"

#include <errno.h>
#include <unistd.h>

#include <mutex>

namespace platform {

namespace {

std::mutex gNameLock;
std::string gName;

}  // namespace

void SetProgramName(std::string_view name) {
    const std::lock_guard<std::mutex> hold(gNameLock);
    gName = name;
}

std::string ProgramName() {
    const std::lock_guard<std::mutex> hold(gNameLock);
    return gName.empty() ? std::string(program_invocation_short_name) : gName;
}

void WriteErrorLine(std::string_view line) {
    std::string text = ProgramName();
    text += ": ";
    text += line;
    text += '\n';
    std::string_view rest = text;
    while (!rest.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nowhere to say it
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace platform
