#include "platform/stop_signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "testsupport/time_scale.h"

namespace {

// One byte from fd within the wait; -1 when none came.
int ReadByte(int fd, std::chrono::milliseconds wait) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(testsupport::Scaled(wait).count())) != 1) return -1;
    unsigned char byte = 0;
    return read(fd, &byte, 1) == 1 ? byte : -1;
}

enum class Second {
    kBackToBack,        // two kill() calls with nothing between them
    kWhileTheExitRuns,  // once the first has reached the pipe
    kAfterTheGrace,     // once kStopSignalGrace has passed since the first reached the pipe
};

// A child process catches the stop signals, says so, then waits on the pipe for the first
// one and reports which it was; it then stays, as a program does while its exit runs, until
// the test tells it its exit is over (it then ends with status 0) or a signal ends it. A
// second stop signal that comes with the first, or while the exit runs, is absorbed; one that
// comes after the grace period ends the process by its default action. A child started to
// ignore SIGHUP (as "nohup" starts it) goes on ignoring it.
TEST(StopSignals, TheFirstReachesThePipeOthersWithinTheGraceAreAbsorbedALaterOneEndsTheProcess) {
    const struct {
        int first, second;
        Second when;
        bool hangUpIgnored;
    } kCases[] = {
        {SIGHUP, SIGHUP, Second::kBackToBack, false},   // a closing terminal
        {SIGTERM, SIGHUP, Second::kBackToBack, false},  // a service manager
        {SIGINT, SIGINT, Second::kWhileTheExitRuns, false},
        {SIGTERM, SIGHUP, Second::kBackToBack, true},
        {SIGINT, SIGTERM, Second::kAfterTheGrace, false},
        {SIGHUP, SIGHUP, Second::kAfterTheGrace, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(platform::StopSignalName(c.first)) + " then " +
                     platform::StopSignalName(c.second) + " (case " +
                     std::to_string(&c - kCases) + ")");
        int report[2];
        int done[2];
        ASSERT_EQ(pipe(report), 0);
        ASSERT_EQ(pipe(done), 0);
        const pid_t child = fork();
        if (child == 0) {
            // Only what is safe in a child of a threaded process until it ends.
            close(report[0]);
            close(done[1]);
            // As a service manager starts a program, whatever the test runner ignores.
            for (const int s : {SIGTERM, SIGINT, SIGHUP}) signal(s, SIG_DFL);
            if (c.hangUpIgnored) signal(SIGHUP, SIG_IGN);
            const int fd = platform::CatchStopSignals();
            const unsigned char ready = fd >= 0 ? 'r' : 'x';
            if (write(report[1], &ready, 1) != 1) _exit(2);
            pollfd p{fd, POLLIN, 0};
            while (poll(&p, 1, 60000) < 0) {
            }
            platform::DrainStopSignalPipe(fd);
            const auto caught = static_cast<unsigned char>(platform::StopSignalNumber());
            if (write(report[1], &caught, 1) != 1) _exit(2);
            pollfd q{done[0], POLLIN, 0};
            while (poll(&q, 1, 60000) < 0) {
            }
            _exit(q.revents != 0 ? 0 : 3);
        }
        ASSERT_GT(child, 0);
        close(report[1]);
        close(done[0]);
        const bool ready = ReadByte(report[0], std::chrono::seconds(20)) == 'r';
        // An ignored SIGHUP comes first and changes nothing: the next signal is still the first.
        if (ready && c.hangUpIgnored) kill(child, SIGHUP);
        bool first = ready && kill(child, c.first) == 0;
        if (first && c.when == Second::kBackToBack) kill(child, c.second);
        // Two signals pending at once are taken lowest number first, whatever order they were
        // sent in.
        const int caught = first ? ReadByte(report[0], std::chrono::seconds(20)) : -1;
        first = caught == c.first || (c.when == Second::kBackToBack && caught == c.second);
        if (!first) {
            kill(child, SIGKILL);
        } else if (c.when == Second::kAfterTheGrace) {
            // The handler took the first one's time before the child reported it.
            std::this_thread::sleep_for(platform::kStopSignalGrace + std::chrono::milliseconds(100));
            kill(child, c.second);
        } else {
            if (c.when == Second::kWhileTheExitRuns) kill(child, c.second);
            // A signal sent is pending before this byte can be read: the child has answered
            // it by the time it sees the end of its exit.
            const char end = 'e';
            EXPECT_EQ(write(done[1], &end, 1), 1);
        }
        int status = 0;
        const pid_t waited = waitpid(child, &status, 0);
        close(report[0]);
        close(done[1]);
        ASSERT_EQ(waited, child);
        EXPECT_TRUE(ready);
        EXPECT_TRUE(first);
        if (c.when == Second::kAfterTheGrace) {
            EXPECT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), c.second);
        } else {
            EXPECT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
    }
}

}  // namespace
