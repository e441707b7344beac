/*
 * Runs a program as a child process in a private temporary folder that serves as its home and XDG
 * folders. Launch makes the folders, builds the environment and spawns the program. Alive reaps
 * the child without blocking and records its status, and Signal, WaitForExit and Stop build on it.
 * The destructor stops the program and deletes the folder. RunUnprivileged, called before Launch,
 * makes a root test run the program as "nobody". A status is the exit code, or 128 plus the signal
 * that ended the program.
 */
#include "testsupport/program_process.h"

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#include "testsupport/spawn.h"
#include "testsupport/time_scale.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

constexpr auto kPoll = std::chrono::milliseconds(20);
// What a program's exit may take once asked: save, stop its threads, close its files.
constexpr auto kExitGrace = std::chrono::seconds(10);
// The ordinary user an unprivileged program runs as: "nobody" and its group.
constexpr SpawnUser kNobody{65534, 65534};

// Gives the folder and every folder under it to the user; files and links stay as they are.
void GiveFolders(const fs::path& root, const SpawnUser& user, std::error_code& ec) {
    // lchown and symlink_status keep links from being followed, so nothing outside root changes
    // owner.
    if (lchown(root.c_str(), user.uid, user.gid) != 0) ec.assign(errno, std::generic_category());
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->symlink_status().type() == fs::file_type::directory &&
            lchown(it->path().c_str(), user.uid, user.gid) != 0) {
            ec.assign(errno, std::generic_category());
        }
    }
}

// Whether the user may search every folder on the way to `folder` and the folder itself,
// asked of the system by a child that takes the user's identity.
bool UserReaches(const SpawnUser& user, const fs::path& folder) {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        // Supplementary groups and the group are set before the user, since after setuid the child
        // could no longer change them; access then checks with the user's identity.
        const bool reaches = setgroups(0, nullptr) == 0 && setgid(user.gid) == 0 &&
                             setuid(user.uid) == 0 && access(folder.c_str(), X_OK) == 0;
        _exit(reaches ? 0 : 1);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::string ReadWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string.
    return {std::istreambuf_iterator<char>(in), {}};
}

ProgramProcess::ProgramProcess(fs::path program) : program_(std::move(program)) {
    std::string pattern = (fs::temp_directory_path() / "tolvane-program-XXXXXX").string();
    // If mkdtemp fails, root_ stays empty and Launch reports "no temporary folder".
    if (mkdtemp(pattern.data()) != nullptr) root_ = pattern;
}

ProgramProcess::~ProgramProcess() {
    // The program is stopped before its folder is removed, so it is no longer writing into it.
    Stop();
    if (!root_.empty()) {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
}

bool ProgramProcess::RunUnprivileged() {
    unprivileged_ = true;
    // Nothing moves when not root, without a folder, or when the user can already reach the
    // current parent.
    if (geteuid() != 0 || root_.empty() || UserReaches(kNobody, root_.parent_path())) return true;
    std::error_code ec;
    // The folder is about to be replaced, so anything already in it would be lost.
    if (!fs::is_empty(root_, ec)) {
        failure_ = "RunUnprivileged came after something was made in " + root_.string();
        return false;
    }
    // The folder is the program's user's once Launch gives it: the temporary folder's privacy
    // is its owner's, which that user is not.
    for (const char* base : {"/tmp", "/var/tmp"}) {
        if (!UserReaches(kNobody, base)) continue;
        std::string pattern = (fs::path(base) / "tolvane-program-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) continue;
        fs::remove(root_, ec);
        root_ = pattern;
        return true;
    }
    failure_ = "user " + std::to_string(kNobody.uid) + " can reach neither " +
               root_.parent_path().string() + " nor /tmp nor /var/tmp";
    return false;
}

bool ProgramProcess::Launch(const std::vector<std::string>& environment, int output) {
    if (root_.empty()) {
        failure_ = "no temporary folder";
        return false;
    }
    std::error_code ec;
    fs::create_directories(ConfigFolder(), ec);
    fs::create_directories(DataFolder(), ec);
    fs::create_directories(RuntimeFolder(), ec);
    // The runtime folder is made owner-only, as XDG requires of XDG_RUNTIME_DIR.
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
    // Cleared so that a status from an earlier run is not reported for this one.
    status_.reset();
    // Only a root process can take another user's identity; otherwise the program runs as the
    // test's own user.
    const SpawnUser* user = unprivileged_ && geteuid() == 0 ? &kNobody : nullptr;
    if (user != nullptr) {
        ec.clear();
        GiveFolders(root_, *user, ec);
        if (ec) {
            failure_ = "cannot give the folders to user " + std::to_string(user->uid) + ": " +
                       ec.message();
            return false;
        }
    }
    std::string why;
    // A non-negative output is handed to the spawn instead of program-output.txt, the only file
    // Output() reads.
    pid_ = output >= 0 ? SpawnWithOutput({program_.string()}, own, output, &why, user)
                       : SpawnWithOutput({program_.string()}, own, root_ / "program-output.txt",
                                         &why, user);
    if (pid_ < 0) {
        failure_ = "cannot start " + program_.string() + ": " + why;
        return false;
    }
    return true;
}

bool ProgramProcess::Alive() {
    if (pid_ < 0) return false;
    int status = 0;
    // With WNOHANG, waitpid returns at once, and any result but the child's pid means the child
    // has not been reaped.
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    // For example, a program ended by SIGTERM (15) gets 143.
    status_ = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    pid_ = -1;
    return false;
}

// Alive runs first so that no signal goes to a reaped pid, which may already belong to another
// process.
bool ProgramProcess::Signal(int signal) { return Alive() && kill(pid_, signal) == 0; }

std::optional<int> ProgramProcess::WaitForExit(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + Scaled(wait);
    while (Alive()) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        // Polls every kPoll, 20 ms, until the child is reaped or the scaled wait runs out.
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
    // The blocking wait reaps the killed child, which then gets 128 + SIGKILL, 137.
    waitpid(pid_, &status, 0);
    pid_ = -1;
    status_ = 128 + SIGKILL;
}

std::string ProgramProcess::Output() const { return ReadWholeFile(root_ / "program-output.txt"); }

}  // namespace testsupport
