#include "testsupport/program_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "testsupport/time_scale.h"

extern char** environ;

namespace testsupport {

namespace fs = std::filesystem;

namespace {

constexpr auto kPoll = std::chrono::milliseconds(20);
// What a program's exit may take once asked: save, stop its threads, close its files.
constexpr auto kExitGrace = std::chrono::seconds(10);

std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

std::string ReadWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

ProgramProcess::ProgramProcess(fs::path program) : program_(std::move(program)) {
    std::string pattern = (fs::temp_directory_path() / "tolvane-program-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) root_ = pattern;
}

ProgramProcess::~ProgramProcess() {
    Stop();
    if (!root_.empty()) {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
}

bool ProgramProcess::Launch(const std::vector<std::string>& environment) {
    if (root_.empty()) {
        failure_ = "no temporary folder";
        return false;
    }
    std::error_code ec;
    fs::create_directories(ConfigFolder(), ec);
    fs::create_directories(DataFolder(), ec);
    fs::create_directories(RuntimeFolder(), ec);
    fs::permissions(RuntimeFolder(), fs::perms::owner_all, fs::perm_options::replace, ec);

    std::vector<std::string> own = {
        "HOME=" + root_.string(),
        "XDG_CONFIG_HOME=" + ConfigFolder().string(),
        "XDG_DATA_HOME=" + DataFolder().string(),
        "XDG_RUNTIME_DIR=" + RuntimeFolder().string(),
        "XDG_CACHE_HOME=" + (root_ / "cache").string(),
        "QT_QPA_PLATFORM=offscreen",
        "TOLVANE_USB=sim",
    };
    own.insert(own.end(), environment.begin(), environment.end());
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        bool replaced = false;
        for (const std::string& o : own) replaced = replaced || NameOf(o) == NameOf(entry);
        if (!replaced) entries.push_back(entry);
    }
    // Of two entries with one name, the later one counts.
    for (std::size_t i = 0; i < own.size(); ++i) {
        bool later = false;
        for (std::size_t j = i + 1; j < own.size(); ++j)
            later = later || NameOf(own[j]) == NameOf(own[i]);
        if (!later) entries.push_back(own[i]);
    }
    std::vector<char*> envp;
    for (std::string& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);

    const std::string program = program_.string();
    const std::string output = (root_ / "program-output.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The stop signals at their default action, as a service manager or a terminal starts a
    // program, whatever the test runner ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stopSignals, s);
    posix_spawnattr_setsigdefault(&attributes, &stopSignals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), nullptr};
    status_.reset();
    const int rc =
        posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pid_ = -1;
        failure_ = "cannot start " + program + ": " + std::strerror(rc);
        return false;
    }
    return true;
}

bool ProgramProcess::Alive() {
    if (pid_ < 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    status_ = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    pid_ = -1;
    return false;
}

bool ProgramProcess::Signal(int signal) { return Alive() && kill(pid_, signal) == 0; }

std::optional<int> ProgramProcess::WaitForExit(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + Scaled(wait);
    while (Alive()) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(kPoll);
    }
    return status_;
}

void ProgramProcess::Stop() {
    if (!Alive()) return;
    kill(pid_, SIGTERM);
    if (WaitForExit(kExitGrace)) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    status_ = 128 + SIGKILL;
}

std::string ProgramProcess::Output() const { return ReadWholeFile(root_ / "program-output.txt"); }

}  // namespace testsupport
