/*
 * Keeps one program name for the whole process behind a mutex and prefixes each error line with
 * it, using the executable's short name until one is set.
 */
#include "platform/program_name.h"

#include <errno.h>

#include <mutex>

#include "platform/error_output.h"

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
    WriteErrorLineAsIs(text);
}

}  // namespace platform
