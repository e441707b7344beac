#pragma once

// The server's log: every event becomes one line "YYYY/MM/DD hh:mm:ss text" (UTC) that goes
// to the log pane's ring and, while it is open, to the log file. Any thread may log; one lock
// keeps the ring and the file in the same order.
//
// Lines come partly from outside (peers' texts), so before they are stored every byte that is
// not printable ASCII is written as "\xHH", each line is cut to 255 characters, and each
// source has a rate limit (server/log_rate_limit.h). A line logged while a CLogScope with an
// address lives on the thread belongs to that address: the session object opens one
// wherever it logs or works for a session, so that every line a session causes (its
// hand-shake, its bad commands, what its commands make the controller log) is charged to its
// peer. Otherwise a line's source is the first IPv4 address in its text; a line without one
// belongs to the source of the line logged just before it on the same thread, when that came
// within kFollowMs, else to the server itself. Lines about how a session ended, and lines
// about a password lock-out, are logged in a scope that says so and have a budget of their
// own.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "server/log_file.h"
#include "server/log_rate_limit.h"
#include "server/log_ring.h"

namespace server {

class CControlLoop;

// Control loop timer that writes the summaries of ended bursts once a second.
constexpr int kLogSummaryTimer = 12;
constexpr int kLogSummaryPeriodMs = 1000;

class CServerLog {
public:
    static constexpr std::int64_t kFollowMs = 1000;

    struct Clock {
        std::function<std::int64_t()> nowMs;      // for the rate limit; monotonic
        std::function<std::time_t()> utcSeconds;  // for the time stamp
    };
    // The steady clock and the system's time.
    static Clock SystemClock();

    // rotateBytes: the log file's rotation size (log_file.h).
    explicit CServerLog(Clock clock = SystemClock(),
                        std::uint64_t rotateBytes = CServerLogFile::kRotateBytes);
    ~CServerLog();

    CServerLog(const CServerLog&) = delete;
    CServerLog& operator=(const CServerLog&) = delete;

    // Opens the log file for appending. False when it cannot be opened (a FIFO or a folder
    // under its name among the reasons): the ring and standard error say why, the lines go
    // to the ring, and each tries the file again. Lines the file cannot take (a full disk, a
    // file-size limit no file fits under, a FIFO put in its place) go on to the ring; the
    // first of them says so there and on standard error, and the file says how many it lacks
    // once it takes lines again.
    bool OpenFile(const std::filesystem::path& path);
    void CloseFile();
    bool FileOpen() const;
    // True from an OpenFile, whether or not it opened the file, until CloseFile.
    bool FileChosen() const;

    // Time-stamps, escapes, cuts, rate-limits and stores one line. Any thread.
    void AddLogLine(std::string_view text, bool highlight);

    // Writes the summary of every burst whose window has ended. Any thread.
    void FlushSuppressed();

    // Runs FlushSuppressed on the loop every second until DetachLoop (or destruction). The
    // loop must outlive the attachment.
    void AttachLoop(CControlLoop* loop);
    void DetachLoop();

    const CLogRing& Ring() const { return ring_; }

private:
    // `line` is stamp + text.
    void StoreLocked(const std::string& stamp, const std::string& line, bool highlight);
    std::string Stamp() const;

    const Clock clock_;
    // Tells this log from one that lived at the same address before, for the line-follow rule.
    const std::uint64_t id_;
    mutable std::mutex lock_;
    CLogRing ring_;
    CServerLogFile file_;
    // Lines the file could not take since it last took one, and why the first could not.
    std::uint64_t unwritten_ = 0;
    std::string unwrittenWhy_;
    // OpenFile has said why the file could not be opened: the first line it cannot take says
    // nothing more.
    bool openFailureSaid_ = false;
    CLogRateLimit limit_;
    CControlLoop* loop_ = nullptr;
};

// While one lives, the lines this thread logs are charged to a session's peer, and (as
// kSessionEnd, kLockOut or kDroppedCommands) counted as lines about how a session ended,
// about a password lock-out or about the commands a session had dropped. Scopes nest: an
// inner scope without an address keeps the address of the scope around it, and an inner
// kSession scope keeps the outer one's kind of line. Not to be moved to another thread.
class CLogScope {
public:
    enum class Lines { kSession, kSessionEnd, kLockOut, kDroppedCommands };

    // `address` is the peer's dotted address; empty keeps the enclosing scope's.
    explicit CLogScope(std::string address, Lines lines = Lines::kSession);
    ~CLogScope();
    CLogScope(const CLogScope&) = delete;
    CLogScope& operator=(const CLogScope&) = delete;

private:
    std::string outerAddress_;
    LineClass outerLines_;
};

// Every byte outside printable ASCII as "\xHH"; everything else as it stands.
std::string EscapeLogBytes(std::string_view text);

// The first dotted IPv4 address in a text, or empty.
std::string FirstIpv4Address(std::string_view text);

}  // namespace server
