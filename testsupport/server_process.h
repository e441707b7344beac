#pragma once

// The server program as a child process for the tests that run it against a client (the
// server's end-to-end tests, and the receiver program's own network source): settings, data
// and runtime folders of its own under a fresh temporary folder, the simulated receiver, no
// display, and a listening port chosen free on a loopback address of the test's own
// (127.0.0.x), so that tests running side by side never meet. The log file is what the
// tests read of the server. Every wait below grows by the tests' time factor
// (testsupport/time_scale.h).

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

struct ServerSettings {
    int serverMode = 0;        // 0 LAN, 1 ADSL, 2 GPRS
    std::string address;       // 127.0.0.x the server binds to
    std::string nickName = "Loopback";
    std::string password;      // stored as the operator typed it; hashed by the program
    int allowUnauthenticated = 1;
    // Further lines of the settings' section, each "Name=value\n" (a down-converter's LO, a
    // cipher pair).
    std::string moreSettings = {};
};

class ServerProcess {
public:
    // program: the server program to start, the one built beside the tests.
    ServerProcess(ServerSettings settings, std::filesystem::path program);
    // Ends the program (SIGTERM, then SIGKILL after a grace period) and removes the folders.
    ~ServerProcess();

    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Writes the settings, starts the program and waits until its log says the server
    // listens. False (with the reason in Failure()) when it does not within the wait.
    bool Start(std::chrono::milliseconds wait = std::chrono::seconds(60));
    const std::string& Failure() const { return failure_; }

    const std::string& Address() const { return settings_.address; }
    int Port() const { return port_; }
    // True while the child has not ended.
    bool Alive();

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
    void Stop();

    ServerSettings settings_;
    std::filesystem::path program_;
    std::filesystem::path root_;
    int port_ = 0;
    pid_t pid_ = -1;
    std::string failure_;
};

// A TCP port free on `address` at the time of asking (0 when none could be had).
int FreePort(const std::string& address);

}  // namespace testsupport
