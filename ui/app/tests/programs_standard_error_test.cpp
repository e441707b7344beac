// Both programs stopped while their standard error takes nothing: a pipe whose reader has gone
// (`tolvane 2>&1 | tee log` after Ctrl+C has ended tee first), a pipe nobody reads that is full,
// a terminal whose output is paused (Ctrl+S), also from before the start, while the machine's
// sound library writes lines of its own, and a log collector's stream socket that has stopped
// reading before the start. The program never waits for a line written there, nor dies of
// SIGPIPE: it ends through its exit, with status 0 and the tune saved, or 1 when its settings
// cannot be saved (their file is a folder), as with a standard error that takes all.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "testsupport/program_process.h"
#include "testsupport/time_scale.h"
#include "ui/app/tests/app_fixture.h"

namespace ui::app::testing {
namespace {

using namespace std::chrono_literals;
using testsupport::WaitFor;

constexpr std::int64_t kTunedHz = 7050000;
constexpr char kPauseOutput = 0x13;  // Ctrl+S

enum class Program { kReceiver, kServer };
enum class Shape { kReaderGone, kFullPipe, kPausedTerminal, kFullSocket };

struct StderrCase {
    const char* name;
    Program program;
    Shape shape;
    int signal;
    bool savable;  // false: the settings file is a folder, which no save replaces
    // Takes nothing from before the start on, and the sound goes through the machine's library.
    bool pausedFirst = false;
};

void PrintTo(const StderrCase& c, std::ostream* out) { *out << c.name; }

const StderrCase kCases[] = {
    {"ReceiverReaderGone", Program::kReceiver, Shape::kReaderGone, SIGINT, true},
    {"ReceiverFullPipe", Program::kReceiver, Shape::kFullPipe, SIGTERM, true},
    {"ReceiverPausedTerminal", Program::kReceiver, Shape::kPausedTerminal, SIGINT, true},
    {"ReceiverTerminalPausedBeforeTheStart", Program::kReceiver, Shape::kPausedTerminal, SIGINT,
     true, true},
    {"ReceiverReaderGoneNotSaved", Program::kReceiver, Shape::kReaderGone, SIGINT, false},
    {"ReceiverFullPipeNotSaved", Program::kReceiver, Shape::kFullPipe, SIGTERM, false},
    {"ServerReaderGoneNotSaved", Program::kServer, Shape::kReaderGone, SIGINT, false},
    {"ServerFullPipeNotSaved", Program::kServer, Shape::kFullPipe, SIGTERM, false},
    {"ServerPausedTerminalNotSaved", Program::kServer, Shape::kPausedTerminal, SIGINT, false},
    {"ReceiverSocketFullBeforeTheStart", Program::kReceiver, Shape::kFullSocket, SIGTERM, true,
     true},
    {"ServerSocketFullBeforeTheStartNotSaved", Program::kServer, Shape::kFullSocket, SIGTERM,
     false, true},
};

// The program's standard output and error: the end it gets, and the test's end (the pipe's
// reader, the terminal's master, the socket's other end).
class ErrorOutput {
public:
    explicit ErrorOutput(Shape shape) : shape_(shape) {
        int fds[2] = {-1, -1};
        if (shape == Shape::kPausedTerminal) {
            // Made as a terminal makes its own: output flow control (IXON) on.
            if (openpty(&fds[0], &fds[1], nullptr, nullptr, nullptr) != 0) fds[0] = fds[1] = -1;
        } else if (shape == Shape::kFullSocket) {
            if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) fds[0] = fds[1] = -1;
        } else if (pipe2(fds, 0) != 0) {
            fds[0] = fds[1] = -1;
        }
        ours_ = fds[0];
        program_ = fds[1];
        for (const int fd : fds) {
            if (fd >= 0) fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        // Only the test reads through this description.
        if (ours_ >= 0) fcntl(ours_, F_SETFL, fcntl(ours_, F_GETFL) | O_NONBLOCK);
    }
    ~ErrorOutput() {
        for (const int fd : {ours_, program_}) {
            if (fd >= 0) close(fd);
        }
    }
    ErrorOutput(const ErrorOutput&) = delete;
    ErrorOutput& operator=(const ErrorOutput&) = delete;

    bool Made() const { return ours_ >= 0 && program_ >= 0; }
    int ProgramEnd() const { return program_; }
    // Reads what has come: the start's lines, which a reader takes as they come, until it
    // stops taking.
    void Drain() {
        char bytes[4096];
        for (ssize_t n; ours_ >= 0 && !stopped_ && (n = read(ours_, bytes, sizeof bytes)) > 0;)
            said_.append(bytes, static_cast<std::size_t>(n));
    }
    const std::string& Said() const { return said_; }

    // From here on it takes nothing more.
    ::testing::AssertionResult StopTaking() {
        Drain();
        stopped_ = shape_ == Shape::kFullSocket;
        switch (shape_) {
            case Shape::kReaderGone:
                close(ours_);
                ours_ = -1;
                return ::testing::AssertionSuccess();
            case Shape::kFullPipe:
                // Filled through a description of the test's own, so that the program's keeps
                // the blocking mode it was started with.
                if (!FillsUp()) return ::testing::AssertionFailure() << "the pipe did not fill";
                return ::testing::AssertionSuccess();
            case Shape::kPausedTerminal:
                if (write(ours_, &kPauseOutput, 1) != 1)
                    return ::testing::AssertionFailure() << "Ctrl+S was not typed";
                // The terminal takes the key in its own time: paused once a byte written to it
                // (through a description of the test's own) finds no room.
                if (!WaitFor([this] { return FillsUp(); }, 10s))
                    return ::testing::AssertionFailure() << "the output was not paused";
                return ::testing::AssertionSuccess();
            case Shape::kFullSocket:
                // Sent without waiting, so that the program's end keeps its blocking mode.
                if (!FillsUp()) return ::testing::AssertionFailure() << "the socket did not fill";
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure();
    }

private:
    // Writes to the program's end until it takes no more: whether that came before the bytes
    // that went through reached the test's end (the pipe holds every byte written; a terminal
    // not yet paused passes them on, and they are read away here).
    bool FillsUp() {
        if (shape_ == Shape::kFullSocket) {
            const std::string block(512, '.');
            while (send(program_, block.data(), block.size(), MSG_DONTWAIT) > 0) {
            }
            while (send(program_, block.data(), 1, MSG_DONTWAIT) == 1) {
            }
            return errno == EAGAIN;
        }
        const std::string self = "/proc/self/fd/" + std::to_string(program_);
        const int own = open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (own < 0) return false;
        const std::string block(512, '.');
        std::size_t through = 0;
        for (ssize_t n; (n = write(own, block.data(), block.size())) > 0;) {
            through += static_cast<std::size_t>(n);
            if (shape_ == Shape::kPausedTerminal && through > 1 << 16) break;
        }
        while (write(own, block.data(), 1) == 1) ++through;
        const bool full = errno == EAGAIN;
        close(own);
        if (shape_ == Shape::kPausedTerminal) {
            const std::size_t before = said_.size();
            Drain();
            return full && said_.size() == before;
        }
        return full;
    }

    Shape shape_;
    int ours_ = -1;
    int program_ = -1;
    std::string said_;
    // A socket is full while nothing reads it: from StopTaking on, nothing does.
    bool stopped_ = false;
};

int SavedSetting(const std::string& settings, const std::string& name) {
    const std::size_t at = settings.find("\n" + name + "=");
    return at == std::string::npos ? -1 : std::stoi(settings.substr(at + name.size() + 2));
}

class ProgramsStandardError : public ::testing::TestWithParam<StderrCase> {};

TEST_P(ProgramsStandardError, NeverHoldsNorEndsTheExit) {
    const StderrCase& c = GetParam();
    const bool receiver = c.program == Program::kReceiver;
    testsupport::ProgramProcess program(receiver ? TOLVANE_RECEIVER_PROGRAM
                                                 : TOLVANE_SERVER_PROGRAM);
    const fs::path settings =
        program.ConfigFolder() / "Quillmarsh s.r.l." / (receiver ? "Tolvane V5.ini" : "Tolvanesvr.ini");
    if (!c.savable) fs::create_directories(settings);
    ErrorOutput output(c.shape);
    ASSERT_TRUE(output.Made());
    if (c.pausedFirst) {
        ASSERT_TRUE(output.StopTaking());
    }
    // Otherwise the receiver's sound goes to a file: a sound library of the machine's may change
    // how the process takes SIGPIPE.
    std::vector<std::string> environment;
    if (!c.pausedFirst)
        environment.push_back("TOLVANE_AUDIO_WAV=" + (program.Root() / "sound.wav").string());
    ASSERT_TRUE(program.Launch(receiver ? environment : std::vector<std::string>{},
                               output.ProgramEnd()))
        << program.Failure();

    // Started: the receiver tuned through its control port, the server's log telling of the
    // settings file it could not read.
    const fs::path link = program.RuntimeFolder() / "tolvane-vcom10";
    if (receiver) {
        ASSERT_TRUE(WaitFor(
            [&] {
                output.Drain();
                return fs::exists(link) || !program.Alive();
            },
            60s))
            << output.Said();
        ASSERT_TRUE(program.Alive()) << output.Said();
        CivLine civ(link);
        ASSERT_EQ(civ.Tune(kTunedHz), CivLine::Bytes{0xFB}) << output.Said();
    } else {
        const fs::path log = program.DataFolder() / "tolvane" / "tolvanesvrlog.txt";
        ASSERT_TRUE(WaitFor(
            [&] {
                output.Drain();
                return ReadAll(log).find("is not a regular file (a folder)") != std::string::npos ||
                       !program.Alive();
            },
            60s))
            << output.Said();
        ASSERT_TRUE(program.Alive()) << output.Said();
    }
    if (!c.pausedFirst) {
        ASSERT_TRUE(output.StopTaking());
    }
    ASSERT_TRUE(program.Signal(c.signal));

    // Far beyond the exit's bound: only a program held by its standard error takes longer.
    const std::optional<int> status = program.WaitForExit(30s);
    ASSERT_TRUE(status.has_value()) << "held up; before the pause it said:\n" << output.Said();
    EXPECT_EQ(*status, c.savable ? 0 : 1);
    if (!receiver) {
        const std::string log = ReadAll(program.DataFolder() / "tolvane" / "tolvanesvrlog.txt");
        EXPECT_NE(log.find("Settings not saved ("), std::string::npos) << log;
        return;
    }
    // The whole exit ran, past its saves: it closed the control port, which took its link. (The
    // last resort, 2 s after the signal, saves and ends without closing it.)
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    if (c.savable) {
        const std::string saved = ReadAll(settings);
        EXPECT_EQ(SavedSetting(saved, "CenterFreq") + SavedSetting(saved, "FreqOffset"), kTunedHz) << saved;
    }
}

INSTANTIATE_TEST_SUITE_P(EachShape, ProgramsStandardError, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StderrCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace ui::app::testing
