#include "platform/error_output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/program_name.h"
#include "testsupport/time_scale.h"

namespace {

// Standard error put on a pipe for the test, and put back after.
class ErrorOnAPipe {
public:
    ErrorOnAPipe() {
        saved_ = dup(STDERR_FILENO);
        if (pipe2(ends_, O_CLOEXEC) != 0) return;
        fcntl(ends_[0], F_SETFL, O_NONBLOCK);
        dup2(ends_[1], STDERR_FILENO);
    }
    ~ErrorOnAPipe() {
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        for (const int fd : ends_) {
            if (fd >= 0) close(fd);
        }
    }
    // Fills the pipe through a description of the test's own: standard error's keeps its
    // blocking mode.
    void Fill() {
        const int own = open(("/proc/self/fd/" + std::to_string(ends_[1])).c_str(),
                             O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        const std::string block(512, '.');
        while (write(own, block.data(), block.size()) > 0) {
        }
        while (write(own, block.data(), 1) == 1) {
        }
        close(own);
    }
    std::string Read() {
        std::string text;
        char bytes[4096];
        for (ssize_t n; (n = read(ends_[0], bytes, sizeof bytes)) > 0;)
            text.append(bytes, static_cast<std::size_t>(n));
        return text;
    }
    void CloseReader() {
        close(ends_[0]);
        ends_[0] = -1;
    }

private:
    int saved_ = -1;
    int ends_[2] = {-1, -1};
};

// Lines that a full pipe cannot take are dropped at once and counted, the count is said ahead
// of the first line that goes through again, and a reader that has gone ends nothing.
TEST(WriteErrorLine, DropsWhatStandardErrorCannotTakeAndSaysHowManyOnceItTakesLinesAgain) {
    platform::PrepareStandardStreams();
    platform::SetProgramName("tolvane");
    ErrorOnAPipe pipe;
    pipe.Fill();
    platform::WriteErrorLine("one");
    platform::WriteErrorLine("two");
    const std::string filler = pipe.Read();
    EXPECT_EQ(filler.find("one"), std::string::npos);
    platform::WriteErrorLine("three");
    EXPECT_EQ(pipe.Read(),
              "tolvane: 2 lines dropped before this one: standard error took no more\n"
              "tolvane: three\n");
    platform::WriteErrorLine("four");
    EXPECT_EQ(pipe.Read(), "tolvane: four\n");
    pipe.CloseReader();
    platform::WriteErrorLine("five");
}

// Standard error on a stream socket, as a log collector gives it, put back after. (Standard
// output, where the test's own report goes, stays as it is.)
class ErrorOnASocket {
public:
    ErrorOnASocket() {
        saved_ = dup(STDERR_FILENO);
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_) != 0) return;
        fcntl(ends_[0], F_SETFL, O_NONBLOCK);
        dup2(ends_[1], STDERR_FILENO);
    }
    ~ErrorOnASocket() {
        dup2(saved_, STDERR_FILENO);
        for (const int fd : {saved_, ends_[0], ends_[1]}) {
            if (fd >= 0) close(fd);
        }
    }
    // The program's end, through the description the collector shares with it.
    int ProgramEnd() const { return ends_[1]; }
    // Sends from the program's end without waiting until the socket takes no more.
    void Fill() {
        const std::string block(512, '.');
        while (send(ends_[1], block.data(), block.size(), MSG_DONTWAIT) > 0) {
        }
        while (send(ends_[1], block.data(), 1, MSG_DONTWAIT) == 1) {
        }
    }
    // What has come.
    std::string Read() {
        std::string said;
        char bytes[4096];
        for (ssize_t n; (n = read(ends_[0], bytes, sizeof bytes)) > 0;)
            said.append(bytes, static_cast<std::size_t>(n));
        return said;
    }
    // Reads until `text` has come (or a generous wait has passed): all that was read.
    std::string ReadUntil(const std::string& text) {
        std::string said;
        testsupport::WaitFor(
            [&] {
                said += Read();
                return said.find(text) != std::string::npos;
            },
            std::chrono::seconds(10));
        return said;
    }

private:
    int saved_ = -1;
    int ends_[2] = {-1, -1};
};

// A process of its own writes a line on standard error as a library does, a plain write:
// whether that returned within a generous wait.
bool LibraryWriteReturns() {
    const pid_t child = fork();
    if (child == 0) {
        const char line[] = "ALSA lib pcm.c: Unknown PCM default\n";
        _exit(write(STDERR_FILENO, line, sizeof line - 1) >= 0 || errno == EAGAIN ? 0 : 1);
    }
    int status = 0;
    const bool returned = testsupport::WaitFor(
        [&] { return waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(10));
    if (!returned) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    return returned;
}

// A socket on standard error, which a log collector reads: a library's line, even one written
// in parts, and ours reach it whole; once it takes no more, a library's write does not wait
// for it, while the description the collector shares keeps its blocking mode, and a line of
// ours dropped meanwhile is counted ahead of the next one that goes through.
TEST(WriteErrorLine, OnASocketNeitherALibrarysLineNorOursWaitsAndEachArrivesWhole) {
    ErrorOnASocket socket;
    platform::PrepareStandardStreams();
    platform::SetProgramName("tolvane");
    ASSERT_EQ(write(STDERR_FILENO, "JackShm", 7), 7);
    ASSERT_EQ(write(STDERR_FILENO, " - Init not done\n", 17), 17);
    platform::WriteErrorLine("one");
    const std::string said = socket.ReadUntil("JackShm - Init not done\n");
    EXPECT_NE(said.find("JackShm - Init not done\n"), std::string::npos) << said;
    EXPECT_NE(said.find("tolvane: one\n"), std::string::npos) << said;

    socket.Fill();
    EXPECT_TRUE(LibraryWriteReturns());
    EXPECT_EQ(fcntl(socket.ProgramEnd(), F_GETFL) & O_NONBLOCK, 0);
    platform::WriteErrorLine("two");
    const std::string filler = socket.Read();
    EXPECT_EQ(filler.find("two"), std::string::npos) << filler;
    platform::WriteErrorLine("three");
    const std::string after = socket.ReadUntil("three");
    EXPECT_NE(after.find("tolvane: 1 line dropped before this one: standard error took no more\n"
                         "tolvane: three\n"),
              std::string::npos)
        << after;
}

}  // namespace
