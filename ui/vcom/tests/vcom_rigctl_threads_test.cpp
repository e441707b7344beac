// The port against a real CI-V client: hamlib's rigctl, driving a receiver model that speaks
// CI-V, on the published pseudo-terminal. Skipped when rigctl is not installed.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/tests/config_home_fixture.h"
#include "ui/vcom/tests/fake_vcom_owner.h"
#include "ui/vcom/tests/line_client.h"
#include "ui/vcom/vcom.h"
#include "ui/vcom/vcom_codes.h"

extern char** environ;

namespace {

using namespace ui::vcom;
using namespace ui::vcom::testing;

// A receiver model of rigctl's list that reads and sets frequency and mode by CI-V.
constexpr const char* kModel = "3039";
constexpr int kRigctlTimeoutMs = 20000;

std::string FindRigctl() {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const std::string path = std::string(dir) + "/rigctl";
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

struct RigctlRun {
    int status = -1;  // exit status; -1 when it had to be killed
    std::string output;
};

// Runs rigctl with args on port, keeping the GUI thread's events going (the port's commands
// run there) until it ends or the time limit passes.
RigctlRun Rigctl(const std::string& rigctl, const std::string& port, std::vector<std::string> args) {
    std::vector<std::string> argv{rigctl, "-m", kModel, "-r", port, "-s", "19200", "-C", "civaddr=0x5A"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, rigctl.c_str(), &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    RigctlRun run;
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return run;
    }
    ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    int status = 0;
    bool ended = false;
    const auto drain = [&] {
        char buf[512];
        ssize_t n;
        while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) run.output.append(buf, static_cast<size_t>(n));
    };
    platform::gui::bench::PumpUntil(
        [&] {
            drain();
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            return ended;
        },
        kRigctlTimeoutMs);
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    } else if (WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    drain();
    ::close(pipeFds[0]);
    return run;
}

TEST(VComRigctl, GetsAndSetsFrequencyAndMode) {
    const std::string rigctl = FindRigctl();
    if (rigctl.empty()) GTEST_SKIP() << "rigctl (Debian package libhamlib-utils) is not installed";
    platform::testing::ScopedConfigHome config;
    ScopedRuntimeFolder runtime;
    FakeVComOwner owner;
    owner.status.DemIdx = kAm;
    VCom vcom(owner);
    const std::string port = VComPortName(10, "Tolvane V5");
    ASSERT_TRUE(vcom.Open(port));

    RigctlRun run = Rigctl(rigctl, port, {"f", "m"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("7055000"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("AM"), std::string::npos) << run.output;

    run = Rigctl(rigctl, port, {"F", "14100000", "M", "USB", "0", "f", "m"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(owner.tunedHz, 14100000);
    EXPECT_EQ(owner.status.DemIdx, kUsb);
    EXPECT_NE(run.output.find("14100000"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("USB"), std::string::npos) << run.output;

    // The mode it already has: rigctl waits for the answer to a set command, and says so
    // (still ending with status 0) when none comes.
    run = Rigctl(rigctl, port, {"M", "USB", "0", "m"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("error"), std::string::npos) << run.output;
    EXPECT_EQ(owner.status.DemIdx, kUsb);
    EXPECT_NE(run.output.find("USB"), std::string::npos) << run.output;
    vcom.Close();
}

}  // namespace
