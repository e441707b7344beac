/*
 * Stores the server's log lines. AddLogLine finds each line's source: the thread's CLogScope
 * address, else the first IPv4 address in the text, else the source of the thread's previous line.
 * It then stamps and escapes the line, and under lock_ has the rate limit admit it before
 * StoreLocked puts it in the ring and in the chosen file. Per-thread context sits in thread_local
 * state and needs no lock. lock_ guards the ring, the file, the limiter and the count of refused
 * file lines. FlushSuppressed runs on the control loop's timer between AttachLoop and DetachLoop.
 */
#include "server/server_log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/net/ipv4.h"
#include "platform/program_name.h"
#include "server/control_loop.h"

namespace server {

namespace {

// The source of the last line a thread logged, for the line after it.
struct LastSource {
    std::uint64_t log = 0;  // CServerLog::id_; 0 for none
    std::string source;
    std::int64_t ms = 0;
};
// There is one per thread, shared by every CServerLog; the id check in AddLogLine keeps one log
// from following another log's line.
thread_local LastSource tLast;

// The innermost CLogScope of this thread.
struct ScopeState {
    std::string address;
    LineClass lines = LineClass::kOther;
};
thread_local ScopeState tScope;

// Starts at 1, so the id 0 of a default LastSource matches no log.
std::atomic<std::uint64_t> gNextLogId{1};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string EscapeLogBytes(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Printable ASCII 0x20..0x7E passes, backslash included; a tab becomes \x09 and a byte
        // 0xC3 becomes \xC3.
        if (c >= 0x20 && c < 0x7F) {
            out += ch;
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string FirstIpv4Address(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (!IsDigit(text[i])) {
            ++i;
            continue;
        }
        // A run of digits and dots, not glued to a dot or digit before it.
        std::size_t end = i;
        while (end < text.size() && (IsDigit(text[end]) || text[end] == '.')) ++end;
        std::string_view run = text.substr(i, end - i);
        while (!run.empty() && run.back() == '.') run.remove_suffix(1);  // the end of a sentence
        // A run starts at a digit right after a character that is neither digit nor run, so only a
        // dot can be glued to it: "v.10.0.0.1" yields nothing.
        const bool glued = i > 0 && text[i - 1] == '.';
        if (!glued && platform::IsDottedQuad(run)) return std::string(run);
        // The whole run is skipped, so no address is sought from the middle of a run that failed
        // as a whole.
        i = end;
    }
    return {};
}

// The enclosing state is saved here and restored by the destructor, so scopes must end in the
// reverse order of their creation, as stack objects do.
CLogScope::CLogScope(std::string address, Lines lines)
    : outerAddress_(tScope.address), outerLines_(tScope.lines) {
    if (!address.empty()) tScope.address = std::move(address);
    switch (lines) {
        // kSession leaves the enclosing scope's line class in place.
        case Lines::kSession: break;
        case Lines::kSessionEnd: tScope.lines = LineClass::kSessionEnd; break;
        case Lines::kLockOut: tScope.lines = LineClass::kLockOut; break;
        case Lines::kDroppedCommands: tScope.lines = LineClass::kDroppedCommands; break;
    }
}

CLogScope::~CLogScope() {
    tScope.address = std::move(outerAddress_);
    tScope.lines = outerLines_;
}

CServerLog::Clock CServerLog::SystemClock() {
    return Clock{[] {
                     return std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                         .count();
                 },
                 [] { return std::time(nullptr); }};
}

CServerLog::CServerLog(Clock clock, std::uint64_t rotateBytes)
    : clock_(std::move(clock)), id_(gNextLogId.fetch_add(1)), file_(rotateBytes) {}

// Kills the timer whose callback holds this pointer.
CServerLog::~CServerLog() { DetachLoop(); }

bool CServerLog::OpenFile(const std::filesystem::path& path) {
    const std::string stamp = Stamp();
    std::lock_guard<std::mutex> guard(lock_);
    const std::string error = file_.Open(path);
    unwritten_ = 0;
    openFailureSaid_ = false;
    if (error.empty()) return true;
    const std::string said =
        stamp + EscapeLogBytes("Log file " + path.string() + " could not be opened (" + error +
                               "): the lines go on in this pane until it can be");
    // Goes straight to the ring, past the rate limit and StoreLocked, cut to the ring's line
    // length.
    ring_.Add(std::string_view(said).substr(0, CLogRing::kMaxLineChars), true);
    platform::WriteErrorLine(said);
    // Set only when the file is chosen, so the first line StoreLocked then cannot write adds no
    // second report.
    openFailureSaid_ = file_.Chosen();
    return false;
}

void CServerLog::CloseFile() {
    std::lock_guard<std::mutex> guard(lock_);
    file_.Close();
}

bool CServerLog::FileOpen() const {
    std::lock_guard<std::mutex> guard(lock_);
    return file_.IsOpen();
}

bool CServerLog::FileChosen() const {
    std::lock_guard<std::mutex> guard(lock_);
    return file_.Chosen();
}

void CServerLog::AddLogLine(std::string_view text, bool highlight) {
    const std::int64_t nowMs = clock_.nowMs();
    std::string source;
    if (!tScope.address.empty()) {
        // A session's line; the thread's next line outside the scope is not one of them.
        source = tScope.address;
        // Cleared so that the thread's next line outside the scope does not follow the session's
        // address.
        tLast = LastSource{};
    } else {
        source = FirstIpv4Address(text);
        if (source.empty() && tLast.log == id_ && nowMs >= tLast.ms &&
            nowMs - tLast.ms <= kFollowMs) {
            source = tLast.source;
        }
        tLast = LastSource{id_, source, nowMs};
    }

    const std::string stamp = Stamp();
    const std::string line = stamp + EscapeLogBytes(text);
    std::vector<SuppressedLines> ended;
    std::lock_guard<std::mutex> guard(lock_);
    // Summaries of bursts that the limiter ended go in before the admitted line, in the ring and
    // the file alike.
    const bool admitted = limit_.Admit(source, nowMs, &ended, tScope.lines);
    for (const SuppressedLines& s : ended) StoreLocked(stamp, stamp + SuppressedLinesText(s), true);
    if (admitted) StoreLocked(stamp, line, highlight);
}

void CServerLog::FlushSuppressed() {
    const std::int64_t nowMs = clock_.nowMs();
    const std::string stamp = Stamp();
    std::lock_guard<std::mutex> guard(lock_);
    for (const SuppressedLines& s : limit_.TakeEnded(nowMs))
        StoreLocked(stamp, stamp + SuppressedLinesText(s), true);
}

void CServerLog::AttachLoop(CControlLoop* loop) {
    // Any earlier attachment ends first, so at most one timer runs this log's flush.
    DetachLoop();
    loop_ = loop;
    loop_->SetTimer(kLogSummaryTimer, kLogSummaryPeriodMs, [this] { FlushSuppressed(); });
}

void CServerLog::DetachLoop() {
    if (loop_ == nullptr) return;
    loop_->KillTimer(kLogSummaryTimer);
    // A tick already running must end before this object may go.
    if (!loop_->OnLoopThread()) loop_->Flush();
    loop_ = nullptr;
}

void CServerLog::StoreLocked(const std::string& stamp, const std::string& text, bool highlight) {
    const std::string_view line = std::string_view(text).substr(0, CLogRing::kMaxLineChars);
    ring_.Add(line, highlight);
    // With no file chosen, the line stays in the ring and nothing is counted.
    if (!file_.Chosen()) return;
    // After 3 refused lines, the next line the file takes is preceded by "3 lines not written to
    // the log file (why)".
    if (unwritten_ > 0) {
        // The file takes lines again: first what it lacks.
        const std::string lacks = stamp + std::to_string(unwritten_) +
                                  (unwritten_ == 1 ? " line" : " lines") +
                                  " not written to the log file (" + unwrittenWhy_ + ")";
        if (!file_.WriteLine(lacks).empty()) {
            // The count line failed too: the current line is counted as lacking and is not tried.
            ++unwritten_;
            return;
        }
        unwritten_ = 0;
    }
    const std::string why = file_.WriteLine(line);
    if (why.empty()) {
        openFailureSaid_ = false;
        return;
    }
    // Only the first refusal of a run keeps its reason and reports it; later ones only count.
    if (unwritten_++ == 0) {
        unwrittenWhy_ = EscapeLogBytes(why);
        // exchange also clears the flag, so only the first refusal after a failed open stays
        // silent.
        if (std::exchange(openFailureSaid_, false)) return;
        const std::string said = stamp + "Log file takes no more lines (" + unwrittenWhy_ +
                                 "): they go on in this pane until it does";
        ring_.Add(std::string_view(said).substr(0, CLogRing::kMaxLineChars), true);
        platform::WriteErrorLine(said);
    }
}

std::string CServerLog::Stamp() const {
    const std::time_t t = clock_.utcSeconds();
    std::tm utc{};
    // POSIX gmtime_r gives UTC into the local utc rather than a shared static result.
    gmtime_r(&t, &utc);
    char text[96];  // room for any year the formats allow
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

}  // namespace server
