#pragma once

// The server program as a child process for the tests that run it against a client (the
// server's end-to-end tests, and the receiver program's own network source): settings, data
// and runtime folders of its own under a fresh temporary folder, the simulated receiver, no
// display, and a listening port chosen free on a loopback address of the test's own
// (127.0.0.x), so that tests running side by side never meet. The log file is what the
// tests read of the server. Every wait below grows by the tests' time factor
// (testsupport/time_scale.h).

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/program_process.h"

namespace testsupport {

struct ServerSettings {
    int serverMode = 0;        // 0 LAN, 1 ADSL, 2 GPRS
    std::string address;       // 127.0.0.x the server binds to
    std::string nickName = "Loopback";
    std::string password;      // stored as the operator typed it; hashed by the program
    int allowUnauthenticated = 1;
    // Further lines of the settings' section, each "Name=value\n" (a down-converter's LO, a
    // cipher pair; a later line replaces an earlier one of the same name).
    std::string moreSettings = {};
    // Further "NAME=value" of the program's environment (TOLVANE_USB=... replaces the
    // simulated receiver).
    std::vector<std::string> environment = {};
};

class ServerProcess {
public:
    // program: the server program to start, the one built beside the tests.
    ServerProcess(ServerSettings settings, std::filesystem::path program);
    // Ends the program (SIGTERM, then SIGKILL after a grace period) and removes the folders.
    ~ServerProcess() = default;

    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Writes the settings, starts the program and waits until its log says the server
    // listens. False (with the reason in Failure()) when it does not within the wait.
    bool Start(std::chrono::milliseconds wait = std::chrono::seconds(60));
    // Writes the settings and starts the program, without waiting for it to listen.
    bool Launch();
    const std::string& Failure() const { return failure_; }

    const std::string& Address() const { return settings_.address; }
    int Port() const { return port_; }
    // True while the child has not ended.
    bool Alive() { return process_.Alive(); }
    // Sends a signal to the running program; false when none runs.
    bool Signal(int signal) { return process_.Signal(signal); }
    pid_t Pid() const { return process_.Pid(); }
    // The program's exit status once it has ended (128 + n for signal n); nothing when it
    // still runs after the wait.
    std::optional<int> WaitForExit(std::chrono::milliseconds wait = std::chrono::seconds(30)) {
        return process_.WaitForExit(wait);
    }
    // What it wrote on its standard output and error.
    std::string Output() const { return process_.Output(); }

    // The log file as it stands, and its number of lines.
    std::string LogText() const;
    int LogLines() const;
    // Lines of the log holding `text`.
    int CountLog(const std::string& text) const;
    // Waits until at least `count` lines hold `text`; false when the wait ran out.
    bool WaitLog(const std::string& text, int count = 1,
                 std::chrono::milliseconds wait = std::chrono::seconds(20)) const;

    std::filesystem::path LogFile() const;
    // The names of the program's threads as the system shows them, its first thread first.
    std::vector<std::string> ThreadNames() const;
    std::filesystem::path SettingsFile() const;

private:
    ServerSettings settings_;
    ProgramProcess process_;
    int port_ = 0;
    std::string failure_;
};

// A TCP port free on `address` at the time of asking (0 when none could be had).
int FreePort(const std::string& address);

}  // namespace testsupport
