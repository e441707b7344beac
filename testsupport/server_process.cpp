/*
 * Runs the server program for tests by wrapping a ProgramProcess. Launch asks for a free port on
 * the configured address, writes the settings file the program reads from its config folder, then
 * starts the child. Start then polls the log file until a "Server started" line appears. The log
 * helpers reread the whole log file on every call, so each count reflects the file as it stands at
 * that moment. ThreadNames reads the child's task entries under /proc.
 */
#include "testsupport/server_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <thread>
#include <vector>

#include "testsupport/time_scale.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

// Pause between rereads of the log in Start and WaitLog.
constexpr auto kPoll = std::chrono::milliseconds(20);

}  // namespace

int FreePort(const std::string& address) {
    // Binding to port 0 lets the system choose an unused port, and getsockname then reads back
    // which one it gave.
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    int port = 0;
    // A failed bind or getsockname leaves port at 0, which callers take as failure.
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        socklen_t n = sizeof a;
        if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0) port = ntohs(a.sin_port);
    }
    close(s);
    return port;
}

ServerProcess::ServerProcess(ServerSettings settings, fs::path program)
    : settings_(std::move(settings)), process_(std::move(program)) {}

fs::path ServerProcess::SettingsFile() const {
    return process_.ConfigFolder() / "Quillmarsh s.r.l." / "Tolvanesvr.ini";
}

fs::path ServerProcess::LogFile() const { return process_.DataFolder() / "tolvane" / "tolvanesvrlog.txt"; }

bool ServerProcess::Launch() {
    // With an empty root, ConfigFolder() would be the relative path "config", putting the settings
    // under the working folder.
    if (process_.Root().empty()) {
        failure_ = "no temporary folder";
        return false;
    }
    port_ = FreePort(settings_.address);
    if (port_ == 0) {
        failure_ = "no free port on " + settings_.address;
        return false;
    }
    fs::create_directories(SettingsFile().parent_path());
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
        // The password line is written only when one is set, and moreSettings goes after every
        // standard key.
        if (!settings_.password.empty()) ini << "ServerPassword=" << settings_.password << "\n";
        ini << settings_.moreSettings;
    }
    if (!process_.Launch(settings_.environment)) {
        failure_ = process_.Failure();
        return false;
    }
    return true;
}

bool ServerProcess::Start(std::chrono::milliseconds wait) {
    if (!Launch()) return false;
    // The wait is scaled by the tests' time factor, so a slow machine gets a proportionally longer
    // deadline.
    const auto deadline = std::chrono::steady_clock::now() + testsupport::Scaled(wait);
    while (std::chrono::steady_clock::now() < deadline) {
        if (CountLog("Server started") > 0) return true;
        // A child that has already ended stops the wait early, and the failure text then carries
        // its log and output.
        if (!Alive()) break;
        std::this_thread::sleep_for(kPoll);
    }
    failure_ = "the server did not start; its log:\n" + LogText() + "\nits output:\n" + Output();
    return false;
}

std::string ServerProcess::LogText() const { return ReadWholeFile(LogFile()); }

std::vector<std::string> ServerProcess::ThreadNames() const {
    const pid_t pid = process_.Pid();
    const fs::path tasks = fs::path("/proc") / std::to_string(pid) / "task";
    std::vector<std::string> names;
    std::error_code error;
    // With the error-code overload, a pid with no /proc entry yields no iterations, so the result
    // is an empty list.
    for (const auto& task : fs::directory_iterator(tasks, error)) {
        std::string name = ReadWholeFile(task.path() / "comm");
        if (name.empty()) continue;  // ended meanwhile
        name.pop_back();             // the line's end
        const bool first = task.path().filename() == std::to_string(pid);
        // The main thread's task id equals the process id, so its name goes to the front; the
        // others keep directory order.
        names.insert(first ? names.begin() : names.end(), name);
    }
    return names;
}

int ServerProcess::LogLines() const {
    const std::string text = LogText();
    int n = 0;
    // Counts newline characters, so a last line without a line end is not counted.
    for (const char c : text) n += c == '\n';
    return n;
}

int ServerProcess::CountLog(const std::string& text) const {
    const std::string log = LogText();
    int n = 0;
    std::size_t line = 0;
    // Each line counts at most once. For example, with log "a x x\nb\n" and text "x", the first
    // line ends at 5 and the match at 2 counts once; the second line has no match, giving 1.
    while (line < log.size()) {
        std::size_t end = log.find('\n', line);
        if (end == std::string::npos) end = log.size();
        // The search runs from the line's start through the rest of the log, and the hit counts
        // only when it begins before this line's end.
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
        // The count is checked before the deadline, so an already-met count returns true even with
        // a zero wait.
        if (CountLog(text) >= count) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPoll);
    }
}

}  // namespace testsupport
