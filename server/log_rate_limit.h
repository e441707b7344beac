#pragma once

// The log's rate limit per source. A source (a peer's address, or the server itself) may log
// kBurstLines lines in a window of kWindowMs from its first line; further lines of that
// window are counted, not logged, and once the window has passed the count comes back as one
// summary. A storm of connects or bad commands from one peer therefore costs at most
// kBurstLines + 1 lines every 10 s, and cannot bury other peers' lines or fill the disk.
// The lines that tell how a source's sessions ended have a window of their own, so that the
// source's other lines (a burst of bad commands) cannot use up their room; only a source that
// ends sessions faster than kBurstLines such lines in 10 s loses some of them. The lines
// about a source's password lock-out have a window of their own as well: the lock-out
// itself allows at most two of them per lock-out period (its start, and the first connect
// it refuses), so nothing the source does can use that window up. So do the lines that count
// the commands a source's sessions had dropped, at most one a second and one at each
// session's end, so that a flood of bad commands cannot hide how many were dropped.
// Not thread-safe: the log calls it under its own lock.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace server {

// The kinds of line that have windows of their own, per source.
enum class LineClass {
    kOther,
    kSessionEnd,       // how a session ended
    kLockOut,          // a password lock-out and the connects it refuses
    kDroppedCommands,  // how many of a session's commands were dropped
};

struct SuppressedLines {
    std::string source;
    int count = 0;
    LineClass lines = LineClass::kOther;
};

class CLogRateLimit {
public:
    static constexpr int kBurstLines = 20;
    static constexpr std::int64_t kWindowMs = 10000;
    // Sources tracked at once; beyond them new sources share one window per class of line,
    // so a spread of peers cannot grow the table without bound.
    static constexpr std::size_t kMaxSources = 256;

    // True when a line of this source and class may be logged at nowMs. A window of this
    // source that ended with lines suppressed is appended to ended first.
    bool Admit(const std::string& source, std::int64_t nowMs, std::vector<SuppressedLines>* ended,
               LineClass lines = LineClass::kOther);

    // The windows that have ended by nowMs with lines suppressed; forgets every ended window.
    std::vector<SuppressedLines> TakeEnded(std::int64_t nowMs);

    std::size_t TrackedSources() const { return windows_.size(); }

private:
    struct Window {
        std::int64_t startMs = 0;
        int passed = 0;
        int suppressed = 0;
    };
    // By source and class of line.
    std::map<std::pair<std::string, LineClass>, Window> windows_;
};

// "n lines suppressed" (with what the lines were about for a class of its own), and the
// source in brackets when it has one.
std::string SuppressedLinesText(const SuppressedLines& s);

}  // namespace server
