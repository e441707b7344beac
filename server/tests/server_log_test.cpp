#include "server/server_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/process.h"
#include "server/control_loop.h"

namespace {

using server::CLogRing;
using server::CServerLog;

// 2026-12-13 02:33:48 UTC.
constexpr std::time_t kUtc = 1797129228;

struct ManualClock {
    std::atomic<std::int64_t> ms{0};
    CServerLog::Clock Clock() {
        return {[this] { return ms.load(); }, [] { return kUtc; }};
    }
};

// A folder of its own under the temporary folder, removed afterwards.
class LogFolder {
public:
    LogFolder() {
        static int count = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("tolvane-log-" + std::to_string(::getpid()) + "-" + std::to_string(++count));
        std::filesystem::remove_all(path_);
    }
    ~LogFolder() { std::filesystem::remove_all(path_); }
    std::filesystem::path File() const { return path_ / "tolvane" / "tolvanesvrlog.txt"; }

private:
    std::filesystem::path path_;
};

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Text(const std::vector<server::LogLine>& lines, std::size_t i) {
    return i < lines.size() ? lines[i].text : std::string("<none>");
}

TEST(CServerLog, StampsEscapesAndCutsEachLineAlikeInRingAndFile) {
    LogFolder folder;
    ManualClock clock;
    CServerLog log(clock.Clock());
    ASSERT_TRUE(log.OpenFile(folder.File()));
    log.AddLogLine("Server started", true);
    log.AddLogLine(std::string("bad\x01\x7F\xFF"
                               "byte\\x"),
                   false);
    log.AddLogLine(std::string(300, 'a'), false);

    const auto lines = log.Ring().Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "2026/12/13 02:33:48 Server started");
    EXPECT_TRUE(lines[0].highlight);
    EXPECT_EQ(lines[1].text, "2026/12/13 02:33:48 bad\\x01\\x7F\\xFFbyte\\x");
    EXPECT_FALSE(lines[1].highlight);
    ASSERT_EQ(lines[2].text.size(), CLogRing::kMaxLineChars);
    EXPECT_EQ(lines[2].text, "2026/12/13 02:33:48 " + std::string(255 - 20, 'a'));

    EXPECT_EQ(ReadAll(folder.File()),
              lines[0].text + "\r\n" + lines[1].text + "\r\n" + lines[2].text + "\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(folder.File().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777 & ~0640, 0u) << std::oct << (st.st_mode & 0777);
}

TEST(CServerLog, RingKeepsTheLast160LinesWithTheirFlags) {
    ManualClock clock;
    CServerLog log(clock.Clock());
    // Each line from a source of its own, so the rate limit stays out of the way.
    for (int i = 1; i <= 165; ++i) {
        log.AddLogLine("10.0." + std::to_string(i / 100) + "." + std::to_string(i % 100) +
                           " line " + std::to_string(i),
                       i % 3 == 0);
    }
    const auto lines = log.Ring().Lines();
    ASSERT_EQ(lines.size(), CLogRing::kCapacity);
    EXPECT_EQ(Text(lines, 0), "2026/12/13 02:33:48 10.0.0.6 line 6");
    EXPECT_EQ(Text(lines, 159), "2026/12/13 02:33:48 10.0.1.65 line 165");
    for (std::size_t k = 0; k < lines.size(); ++k)
        EXPECT_EQ(lines[k].highlight, (k + 6) % 3 == 0) << k;
    EXPECT_EQ(log.Ring().AddedCount(), 165u);
}

TEST(CServerLog, TwoStartsAppendToOneFile) {
    LogFolder folder;
    ManualClock clock;
    {
        CServerLog first(clock.Clock());
        ASSERT_TRUE(first.OpenFile(folder.File()));
        first.AddLogLine("first run", false);
    }
    CServerLog second(clock.Clock());
    ASSERT_TRUE(second.OpenFile(folder.File()));
    second.AddLogLine("second run", false);
    second.CloseFile();
    second.AddLogLine("pane only", false);
    EXPECT_EQ(ReadAll(folder.File()),
              "2026/12/13 02:33:48 first run\r\n2026/12/13 02:33:48 second run\r\n");
    EXPECT_EQ(second.Ring().Lines().size(), 2u);
}

TEST(CServerLog, AFileThatCannotOpenLeavesTheRingAndSaysWhy) {
    LogFolder folder;
    ManualClock clock;
    CServerLog log(clock.Clock());
    std::filesystem::create_directories(folder.File());  // a folder where the file should be
    EXPECT_FALSE(log.OpenFile(folder.File()));
    EXPECT_FALSE(log.FileOpen());
    log.AddLogLine("still shown", false);
    const auto lines = log.Ring().Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].text.find("could not be opened"), std::string::npos) << lines[0].text;
    EXPECT_TRUE(lines[0].highlight);
    EXPECT_EQ(lines[1].text, "2026/12/13 02:33:48 still shown");
}

// Lines "2026/12/13 02:33:48 10.0.0.N line N" from sources of their own, so that the rate
// limit stays out of the way.
void AddNumberedLines(CServerLog& log, int from, int to) {
    for (int i = from; i <= to; ++i) {
        log.AddLogLine("10.0.0." + std::to_string(i) + " line " + std::to_string(i), false);
    }
}

std::string NumberedLines(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) {
        text += "2026/12/13 02:33:48 10.0.0." + std::to_string(i) + " line " + std::to_string(i) +
                "\r\n";
    }
    return text;
}

// Lines 1..9 take 37 bytes each with CR LF, 10..99 39: five of either fit in 200 bytes.
TEST(CServerLog, StartsANewFileAtItsSizeAndKeepsOnePreviousOne) {
    LogFolder folder;
    ManualClock clock;
    CServerLog log(clock.Clock(), 200);
    ASSERT_TRUE(log.OpenFile(folder.File()));
    const auto previous = server::CServerLogFile::PreviousPath(folder.File());
    EXPECT_EQ(previous.filename(), "tolvanesvrlog.old.txt");
    AddNumberedLines(log, 1, 5);
    EXPECT_EQ(ReadAll(folder.File()), NumberedLines(1, 5));
    EXPECT_FALSE(std::filesystem::exists(previous));
    AddNumberedLines(log, 6, 6);
    EXPECT_EQ(ReadAll(previous), NumberedLines(1, 5));
    EXPECT_EQ(ReadAll(folder.File()), NumberedLines(6, 6));
    // Two more turns: the file before the previous one is gone, nothing is cut.
    AddNumberedLines(log, 7, 15);
    EXPECT_EQ(ReadAll(previous), NumberedLines(6, 10));
    EXPECT_EQ(ReadAll(folder.File()), NumberedLines(11, 15));
    EXPECT_EQ(log.Ring().Lines().size(), 15u);
    // A second server on the same file turns it once for both: the first goes on in the new
    // file instead of moving it again.
    CServerLog second(clock.Clock(), 200);
    ASSERT_TRUE(second.OpenFile(folder.File()));
    AddNumberedLines(second, 16, 16);
    AddNumberedLines(log, 17, 17);
    EXPECT_EQ(ReadAll(previous), NumberedLines(11, 15));
    EXPECT_EQ(ReadAll(folder.File()), NumberedLines(16, 17));
}

// A log whose name is a link (here relative, to a file not made yet) turns beside the file
// the link leads to: the link stays and leads to the new file, the previous lines lie beside
// it, and nothing moves into the log's own folder.
TEST(CServerLog, ALogBehindALinkTurnsBesideItsFileAndKeepsTheLink) {
    LogFolder folder;
    ManualClock clock;
    const std::filesystem::path elsewhere =
        folder.File().parent_path().parent_path() / "elsewhere" / "tolvane.log";
    std::filesystem::create_directories(elsewhere.parent_path());
    std::filesystem::create_directories(folder.File().parent_path());
    std::filesystem::create_symlink("../elsewhere/tolvane.log", folder.File());
    CServerLog log(clock.Clock(), 200);
    ASSERT_TRUE(log.OpenFile(folder.File()));
    AddNumberedLines(log, 1, 6);
    std::error_code ec;
    EXPECT_EQ(std::filesystem::read_symlink(folder.File(), ec), "../elsewhere/tolvane.log");
    EXPECT_EQ(ReadAll(elsewhere), NumberedLines(6, 6));
    EXPECT_EQ(ReadAll(elsewhere.parent_path() / "tolvane.old.log"), NumberedLines(1, 5));
    const auto previous = server::CServerLogFile::PreviousPath(folder.File());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(previous)));
}

// A FIFO under either name (the file's, put there while the log runs, or the previous file's
// at a turn) is neither written nor replaced: the first line that meets it says so once, the
// lines go on in the pane, and once the name is free the file takes them again and says how
// many it lacks. A reader holds the FIFO open, so that even a plain open would not wait.
TEST(CServerLog, AFifoUnderEitherNameIsNeverWrittenAndTheFileGoesOnOnceItIsGone) {
    for (const bool atPrevious : {false, true}) {
        SCOPED_TRACE(atPrevious ? "the previous file's name" : "the file's name");
        LogFolder folder;
        ManualClock clock;
        CServerLog log(clock.Clock(), 300);
        ASSERT_TRUE(log.OpenFile(folder.File()));
        const auto previous = server::CServerLogFile::PreviousPath(folder.File());
        AddNumberedLines(log, 1, 8);  // 296 bytes: line 9 would turn the file
        const std::filesystem::path fifo = atPrevious ? previous : folder.File();
        std::filesystem::remove(fifo);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        testing::internal::CaptureStderr();
        AddNumberedLines(log, 9, 11);
        const std::string told = testing::internal::GetCapturedStderr();

        const std::string why = atPrevious
                                    ? "cannot start a new log file: " + previous.string() +
                                          " is not a regular file (a FIFO)"
                                    : folder.File().string() + ": not a regular file (a FIFO)";
        const std::string said = "2026/12/13 02:33:48 Log file takes no more lines (" + why +
                                 "): they go on in this pane until it does";
        const auto lines = log.Ring().Lines();
        ASSERT_EQ(lines.size(), 12u);
        EXPECT_EQ(Text(lines, 8), "2026/12/13 02:33:48 10.0.0.9 line 9");
        EXPECT_EQ(Text(lines, 9), said);
        EXPECT_EQ(Text(lines, 11), "2026/12/13 02:33:48 10.0.0.11 line 11");
        EXPECT_NE(told.find(said), std::string::npos) << told;
        EXPECT_EQ(told.find(said), told.rfind(said)) << told;
        char byte = 0;
        EXPECT_LE(read(reader, &byte, 1), 0);  // nothing went into it
        EXPECT_EQ(std::filesystem::status(fifo).type(), std::filesystem::file_type::fifo);
        close(reader);

        std::filesystem::remove(fifo);
        AddNumberedLines(log, 12, 12);
        EXPECT_EQ(ReadAll(folder.File()),
                  "2026/12/13 02:33:48 3 lines not written to the log file (" + why + ")\r\n" +
                      NumberedLines(12, 12));
        if (atPrevious) {
            EXPECT_EQ(ReadAll(previous), NumberedLines(1, 8));
        }
    }
}

// Sets the process's file-size limit for the test's length (writes beyond it fail, instead of
// ending the process).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        platform::IgnoreFileSizeLimitSignal();
        getrlimit(RLIMIT_FSIZE, &saved_);
        const rlimit lowered{bytes, saved_.rlim_max};
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

private:
    rlimit saved_{};
};

// Under a file-size limit the file turns at the limit; a limit no line fits under leaves the
// file whole, says so once in the pane, and the file tells how many lines it lacks once the
// limit is gone.
TEST(CServerLog, UnderAFileSizeLimitLinesStayWholeAndTheGapIsTold) {
    LogFolder folder;
    ManualClock clock;
    CServerLog log(clock.Clock());
    ASSERT_TRUE(log.OpenFile(folder.File()));
    const auto previous = server::CServerLogFile::PreviousPath(folder.File());
    {
        const FileSizeLimit limit(120);  // three lines of 37 bytes
        AddNumberedLines(log, 1, 4);
        EXPECT_EQ(ReadAll(previous), NumberedLines(1, 3));
        EXPECT_EQ(ReadAll(folder.File()), NumberedLines(4, 4));
    }
    {
        const FileSizeLimit limit(20);  // no line fits
        AddNumberedLines(log, 5, 7);
    }
    EXPECT_EQ(ReadAll(folder.File()), NumberedLines(4, 4));
    EXPECT_EQ(ReadAll(previous), NumberedLines(1, 3));
    const auto lines = log.Ring().Lines();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[5].text,
              "2026/12/13 02:33:48 Log file takes no more lines (File too large): they go on in "
              "this pane until it does");
    EXPECT_TRUE(lines[5].highlight);
    EXPECT_EQ(Text(lines, 7), "2026/12/13 02:33:48 10.0.0.7 line 7");
    AddNumberedLines(log, 8, 8);
    EXPECT_EQ(ReadAll(folder.File()),
              NumberedLines(4, 4) +
                  "2026/12/13 02:33:48 3 lines not written to the log file (File too large)\r\n" +
                  NumberedLines(8, 8));
}

TEST(CServerLog, AFloodFromOneAddressIsLimitedWhileAnothersLinesPass) {
    ManualClock clock;
    CServerLog log(clock.Clock());
    // 100 connects from .2 in 2 s, each logging the refusal and the rule that refused it on
    // the accept thread; .3 logs a line now and then on another thread.
    for (int i = 0; i < 100; ++i) {
        clock.ms = i * 20;
        log.AddLogLine("Connection from 127.0.0.2 refused (blacklisted)", true);
        log.AddLogLine("Blacklist rule: \"127.0.0.2\"", false);
        if (i % 10 == 0) {
            std::thread([&log] {
                log.AddLogLine("Connection from 127.0.0.3 accepted", true);
            }).join();
        }
    }
    clock.ms = 5000;
    log.AddLogLine("Server stopped", true);  // the server's own lines are a source of their own

    auto lines = log.Ring().Lines();
    int flood = 0, other = 0;
    for (const auto& l : lines) {
        if (l.text.find("127.0.0.2") != std::string::npos) ++flood;
        if (l.text.find("127.0.0.3") != std::string::npos) ++other;
    }
    EXPECT_EQ(flood, server::CLogRateLimit::kBurstLines);
    EXPECT_EQ(other, 10);
    EXPECT_EQ(Text(lines, lines.size() - 1), "2026/12/13 02:33:48 Server stopped");

    // Nothing is summed up before the window ends; then one line counts the rest.
    log.FlushSuppressed();
    EXPECT_EQ(log.Ring().Lines().size(), lines.size());
    clock.ms = server::CLogRateLimit::kWindowMs;
    log.FlushSuppressed();
    log.FlushSuppressed();
    lines = log.Ring().Lines();
    EXPECT_EQ(Text(lines, lines.size() - 1),
              "2026/12/13 02:33:48 180 lines suppressed (127.0.0.2)");
    EXPECT_EQ(Text(lines, lines.size() - 2), "2026/12/13 02:33:48 Server stopped");

    // The next window starts afresh.
    log.AddLogLine("Connection from 127.0.0.2 accepted", true);
    EXPECT_EQ(Text(log.Ring().Lines(), lines.size()),
              "2026/12/13 02:33:48 Connection from 127.0.0.2 accepted");
}

TEST(CServerLog, ALineAfterTheWindowBringsItsSummaryFirst) {
    ManualClock clock;
    CServerLog log(clock.Clock());
    for (int i = 0; i < 25; ++i) log.AddLogLine("WARNING! unable to parse cmd [x]", false);
    clock.ms = 10000;
    log.AddLogLine("WARNING! unable to parse cmd [y]", false);
    const auto lines = log.Ring().Lines();
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines[20].text, "2026/12/13 02:33:48 5 lines suppressed");
    EXPECT_EQ(lines[21].text, "2026/12/13 02:33:48 WARNING! unable to parse cmd [y]");
}

// In a session's scope every line is the peer's, whatever its text; the lines about the
// session's end have a window of their own, and the next line outside the scope is the
// server's again.
TEST(CServerLog, ASessionsScopeChargesItsPeerAndKeepsRoomForItsEnd) {
    ManualClock clock;
    CServerLog log(clock.Clock());
    {
        const server::CLogScope session("127.0.0.5");
        for (int i = 0; i < 25; ++i) log.AddLogLine("WARNING! unable to parse cmd [x]", false);
        const server::CLogScope end({}, server::CLogScope::Lines::kSessionEnd);
        for (int i = 0; i < 25; ++i) log.AddLogLine("No keep-alive from the client", false);
    }
    log.AddLogLine("Server stopped", true);
    clock.ms = server::CLogRateLimit::kWindowMs;
    log.FlushSuppressed();
    const auto lines = log.Ring().Lines();
    ASSERT_EQ(lines.size(), 43u);
    EXPECT_EQ(Text(lines, 19), "2026/12/13 02:33:48 WARNING! unable to parse cmd [x]");
    EXPECT_EQ(Text(lines, 20), "2026/12/13 02:33:48 No keep-alive from the client");
    EXPECT_EQ(Text(lines, 40), "2026/12/13 02:33:48 Server stopped");
    EXPECT_EQ(Text(lines, 41), "2026/12/13 02:33:48 5 lines suppressed (127.0.0.5)");
    EXPECT_EQ(Text(lines, 42),
              "2026/12/13 02:33:48 5 lines about sessions' ends suppressed (127.0.0.5)");
}

// A guesser that has used up its share, its session ends' share too, still gets the line of
// its lock-out logged, in a scope nested inside its session's.
TEST(CServerLog, ALockOutsLinesHaveRoomOfTheirOwn) {
    ManualClock clock;
    CServerLog log(clock.Clock());
    {
        const server::CLogScope session("127.0.0.6");
        for (int i = 0; i < 25; ++i) log.AddLogLine("Password mismatch", false);
        {
            const server::CLogScope end({}, server::CLogScope::Lines::kSessionEnd);
            for (int i = 0; i < 25; ++i) log.AddLogLine("Connection dropped", false);
        }
        const server::CLogScope lockOut({}, server::CLogScope::Lines::kLockOut);
        log.AddLogLine("Too many wrong passwords from 127.0.0.6", false);
        // An inner scope of the ordinary kind keeps the lock-out's room.
        const server::CLogScope inner("127.0.0.6");
        log.AddLogLine("Connection from [127.0.0.6:1] refused (too many wrong passwords)", false);
    }
    const auto lines = log.Ring().Lines();
    ASSERT_EQ(lines.size(), 42u);
    EXPECT_EQ(Text(lines, 40), "2026/12/13 02:33:48 Too many wrong passwords from 127.0.0.6");
    EXPECT_EQ(Text(lines, 41),
              "2026/12/13 02:33:48 Connection from [127.0.0.6:1] refused (too "
              "many wrong passwords)");
    server::SuppressedLines s{"127.0.0.6", 3, server::LineClass::kLockOut};
    EXPECT_EQ(server::SuppressedLinesText(s),
              "3 lines about password lock-outs suppressed (127.0.0.6)");
}

TEST(CServerLog, TheLoopWritesTheSummaryOnceTheWindowEnds) {
    server::CControlLoop loop(server::CControlLoop::Clock::kManual);
    CServerLog log({[&loop] { return loop.NowMs(); }, [] { return kUtc; }});
    log.AttachLoop(&loop);
    for (int i = 0; i < 21; ++i)
        log.AddLogLine("Connection from 127.0.0.2 refused (client already connected)", false);
    loop.AdvanceMs(9999);
    EXPECT_EQ(log.Ring().Lines().size(), 20u);
    loop.AdvanceMs(1);
    const auto lines = log.Ring().Lines();
    EXPECT_EQ(Text(lines, 20), "2026/12/13 02:33:48 1 line suppressed (127.0.0.2)");
    log.DetachLoop();
    EXPECT_FALSE(loop.IsArmed(server::kLogSummaryTimer));
}

TEST(CLogRateLimit, BoundsTheSourcesItTracks) {
    server::CLogRateLimit limit;
    std::vector<server::SuppressedLines> ended;
    int admitted = 0;
    for (std::size_t i = 0; i < server::CLogRateLimit::kMaxSources + 100; ++i) {
        admitted += limit.Admit("source " + std::to_string(i), 0, &ended);
    }
    EXPECT_EQ(admitted, static_cast<int>(server::CLogRateLimit::kMaxSources) +
                            server::CLogRateLimit::kBurstLines);
    EXPECT_LE(limit.TrackedSources(), server::CLogRateLimit::kMaxSources + 1);
    // Sources beyond the table share one window.
    for (int i = 0; i < 30; ++i) limit.Admit("late " + std::to_string(i), 0, &ended);
    const auto summaries = limit.TakeEnded(server::CLogRateLimit::kWindowMs);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].count, 100 + 30 - server::CLogRateLimit::kBurstLines);
    EXPECT_EQ(limit.TrackedSources(), 0u);
    EXPECT_TRUE(ended.empty());
}

TEST(FirstIpv4Address, FindsTheFirstDottedQuadInAText) {
    struct Case {
        const char* text;
        const char* address;
    };
    const Case kCases[] = {
        {"Connection from 127.0.0.2 accepted", "127.0.0.2"},
        {"Connection to 10.1.2.3.", "10.1.2.3"},
        {"Updating server map IP (1.2.3.4 -> 5.6.7.8)", "1.2.3.4"},
        {"v2.0a 1.2.3 then 300.1.1.1 then 9.9.9.9", "9.9.9.9"},
        {"version 1.2.3.4.5", ""},
        {"Server started", ""},
        {"", ""},
    };
    for (const auto& c : kCases) EXPECT_EQ(server::FirstIpv4Address(c.text), c.address) << c.text;
}

}  // namespace
