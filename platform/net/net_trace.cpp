/*
 * Holds one process-wide trace hook behind a mutex. NetTrace formats into 256 bytes, so longer
 * texts are cut, and calls the hook while holding that mutex.
 */
#include "platform/net/net_trace.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace platform {

namespace {

std::mutex& HookLock() {
    static std::mutex lock;
    return lock;
}

NetTraceHook& Hook() {
    static NetTraceHook hook;
    return hook;
}

}  // namespace

void SetNetTraceHook(NetTraceHook hook) {
    std::lock_guard<std::mutex> guard(HookLock());
    Hook() = std::move(hook);
}

void NetTrace(const char* format, ...) {
    std::lock_guard<std::mutex> guard(HookLock());
    if (!Hook()) return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The lock is still held here, so a hook that calls NetTrace or SetNetTraceHook waits on
    // itself.
    Hook()(text);
}

}  // namespace platform
