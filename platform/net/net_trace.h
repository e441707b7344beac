#pragma once

// Diagnostics of the socket classes. Every failure formats one fixed text ("CQmTcpClient::Send:
// send() failed rc =%d\n" and the like, the code being errno) and hands it to the trace hook,
// and nowhere else: no text is shown or written to a file. Without a hook the texts are
// dropped. Tests install a hook to read them.

#include <functional>
#include <string>

namespace platform {

using NetTraceHook = std::function<void(const std::string& text)>;

// Replaces the hook (an empty function removes it). The hook may be called from any thread,
// one call at a time.
void SetNetTraceHook(NetTraceHook hook);

// Formats printf-style and passes the text to the hook, if one is set.
void NetTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace platform
