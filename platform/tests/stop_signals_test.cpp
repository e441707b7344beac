#include "platform/stop_signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "testsupport/time_scale.h"

namespace {

// One byte from fd within the wait; -1 when none came.
int ReadByte(int fd, std::chrono::milliseconds wait) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(testsupport::Scaled(wait).count())) != 1) return -1;
    unsigned char byte = 0;
    return read(fd, &byte, 1) == 1 ? byte : -1;
}

// A child process catches the stop signals, says so, then waits on the pipe for the first
// one and reports which it was; it then stays, as a program does while its exit runs, until
// the second signal ends it. A child started to ignore SIGHUP (as "nohup" starts it) goes on
// ignoring it.
TEST(StopSignals, TheFirstReachesThePipeAndTheSecondEndsTheProcessAtOnce) {
    const struct {
        int first, second;
        bool hangUpIgnored;
    } kCases[] = {{SIGTERM, SIGTERM, false},
                  {SIGINT, SIGTERM, false},
                  {SIGHUP, SIGINT, false},
                  {SIGTERM, SIGTERM, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(platform::StopSignalName(c.first));
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        const pid_t child = fork();
        if (child == 0) {
            // Only what is safe in a child of a threaded process until it ends.
            close(report[0]);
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
            for (int i = 0; i < 600; ++i) sleep(1);
            _exit(3);
        }
        ASSERT_GT(child, 0);
        close(report[1]);
        const bool ready = ReadByte(report[0], std::chrono::seconds(20)) == 'r';
        // An ignored SIGHUP comes first and changes nothing: the next signal is still the first.
        if (ready && c.hangUpIgnored) kill(child, SIGHUP);
        const bool first = ready && kill(child, c.first) == 0 &&
                           ReadByte(report[0], std::chrono::seconds(20)) == c.first;
        // Sent whatever came before, so that the child never outlives the case.
        kill(child, first ? c.second : SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        close(report[0]);
        EXPECT_TRUE(ready);
        EXPECT_TRUE(first);
        EXPECT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), c.second);
    }
}

}  // namespace
