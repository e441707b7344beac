#include "testsupport/server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "testsupport/time_scale.h"

extern char** environ;

namespace testsupport {

namespace fs = std::filesystem;

namespace {

constexpr auto kPoll = std::chrono::milliseconds(20);
constexpr auto kExitGrace = std::chrono::seconds(10);

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool StartsWithName(const char* entry, const char* name) {
    const std::size_t n = std::strlen(name);
    return std::strncmp(entry, name, n) == 0 && entry[n] == '=';
}

}  // namespace

int FreePort(const std::string& address) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        socklen_t n = sizeof a;
        if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0) port = ntohs(a.sin_port);
    }
    close(s);
    return port;
}

ServerProcess::ServerProcess(ServerSettings settings, fs::path program)
    : settings_(std::move(settings)), program_(std::move(program)) {
    std::string pattern = (fs::temp_directory_path() / "tolvanesvr-e2e-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) root_ = pattern;
}

ServerProcess::~ServerProcess() {
    Stop();
    if (!root_.empty()) {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
}

fs::path ServerProcess::SettingsFile() const {
    return root_ / "config" / "Quillmarsh s.r.l." / "Tolvanesvr.ini";
}

fs::path ServerProcess::LogFile() const { return root_ / "data" / "tolvane" / "tolvanesvrlog.txt"; }

bool ServerProcess::Start(std::chrono::milliseconds wait) {
    if (root_.empty()) {
        failure_ = "no temporary folder";
        return false;
    }
    port_ = FreePort(settings_.address);
    if (port_ == 0) {
        failure_ = "no free port on " + settings_.address;
        return false;
    }
    fs::create_directories(SettingsFile().parent_path());
    fs::create_directories(root_ / "data");
    fs::create_directories(root_ / "runtime");
    fs::permissions(root_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    {
        std::ofstream ini(SettingsFile());
        ini << "[v2.0a]\n"
            << "ServerPort=" << port_ << "\n"
            << "ServerNickName=" << settings_.nickName << "\n"
            << "ServerBindIpAddr=1\n"
            << "ServerIpAddr=" << settings_.address << "\n"
            << "ServerListOnDir=0\n"
            << "ServerMode=" << settings_.serverMode << "\n"
            << "ServerAllowUnaut=" << settings_.allowUnauthenticated << "\n";
        if (!settings_.password.empty()) ini << "ServerPassword=" << settings_.password << "\n";
        ini << settings_.moreSettings;
    }

    // The environment of the test, with the program's own folders, no display and the
    // simulated receiver.
    const std::vector<std::pair<const char*, std::string>> own = {
        {"HOME", root_.string()},
        {"XDG_CONFIG_HOME", (root_ / "config").string()},
        {"XDG_DATA_HOME", (root_ / "data").string()},
        {"XDG_RUNTIME_DIR", (root_ / "runtime").string()},
        {"XDG_CACHE_HOME", (root_ / "cache").string()},
        {"QT_QPA_PLATFORM", "offscreen"},
        {"TOLVANE_USB", "sim"},
    };
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        bool replaced = false;
        for (const auto& [name, value] : own) replaced = replaced || StartsWithName(*e, name);
        if (!replaced) entries.emplace_back(*e);
    }
    for (const auto& [name, value] : own) entries.push_back(std::string(name) + "=" + value);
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
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), nullptr};
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pid_ = -1;
        failure_ = "cannot start " + program + ": " + std::strerror(rc);
        return false;
    }

    const auto deadline = std::chrono::steady_clock::now() + testsupport::Scaled(wait);
    while (std::chrono::steady_clock::now() < deadline) {
        if (CountLog("Server started") > 0) return true;
        if (!Alive()) break;
        std::this_thread::sleep_for(kPoll);
    }
    failure_ = "the server did not start; its log:\n" + LogText() + "\nits output:\n" +
               ReadFile(output);
    return false;
}

bool ServerProcess::Alive() {
    if (pid_ < 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void ServerProcess::Stop() {
    if (pid_ < 0) return;
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + testsupport::Scaled(kExitGrace);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(kPoll);
    }
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string ServerProcess::LogText() const { return ReadFile(LogFile()); }

std::vector<std::string> ServerProcess::ThreadNames() const {
    const fs::path tasks = fs::path("/proc") / std::to_string(pid_) / "task";
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& task : fs::directory_iterator(tasks, error)) {
        std::string name = ReadFile(task.path() / "comm");
        if (name.empty()) continue;  // ended meanwhile
        name.pop_back();             // the line's end
        const bool first = task.path().filename() == std::to_string(pid_);
        names.insert(first ? names.begin() : names.end(), name);
    }
    return names;
}

int ServerProcess::LogLines() const {
    const std::string text = LogText();
    int n = 0;
    for (const char c : text) n += c == '\n';
    return n;
}

int ServerProcess::CountLog(const std::string& text) const {
    const std::string log = LogText();
    int n = 0;
    std::size_t line = 0;
    while (line < log.size()) {
        std::size_t end = log.find('\n', line);
        if (end == std::string::npos) end = log.size();
        const std::size_t at = log.find(text, line);
        if (at != std::string::npos && at < end) ++n;
        line = end + 1;
    }
    return n;
}

bool ServerProcess::WaitLog(const std::string& text, int count,
                            std::chrono::milliseconds wait) const {
    const auto deadline = std::chrono::steady_clock::now() + testsupport::Scaled(wait);
    for (;;) {
        if (CountLog(text) >= count) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPoll);
    }
}

}  // namespace testsupport
