#pragma once
// The server program on the simulated receiver for tests: settings and data folders of its
// own, a free loopback port, a plain TCP client, and looks into the log.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/main_wnd_core.h"

namespace server::testing {

namespace fs = std::filesystem;

// Points the settings and data folders at a fresh folder, and the receiver library at its
// simulator, for one test.
class ScopedProgramHome {
public:
    ScopedProgramHome() {
        std::string pattern = (fs::temp_directory_path() / "tolvanesvr-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        root_ = pattern;
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "TOLVANE_USB"}) {
            const char* old = std::getenv(name);
            saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        }
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        setenv("TOLVANE_USB", "sim", 1);
    }
    ~ScopedProgramHome() {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path SettingsFile() const { return root_ / "config" / "Quillmarsh s.r.l." / "Tolvanesvr.ini"; }
    fs::path LogFile() const { return root_ / "data" / "tolvane" / "tolvanesvrlog.txt"; }

private:
    fs::path root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

inline std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A port free on a loopback address at the time of asking. A port of 127.0.0.1 that a test
// holds for long without a socket may meanwhile become the local port of another test's
// connection: such a test asks on an address of its own.
inline int FreeLoopbackPort(const char* address = "127.0.0.1") {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, address, &a.sin_addr);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    close(s);
    return ntohs(a.sin_port);
}

inline bool Connect(int s, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

// A server named "Loopback" on the loopback address only, not listed on the directory.
inline void WriteSettings(const ScopedProgramHome& home, int port) {
    fs::create_directories(home.SettingsFile().parent_path());
    std::ofstream(home.SettingsFile()) << "[v2.0a]\nServerPort=" << port
                                       << "\nServerNickName=Loopback\nServerBindIpAddr=1\nServerIpAddr=127.0.0.1"
                                          "\nServerListOnDir=0\n";
}

inline bool LogHas(CMainWnd& core, const std::string& text) {
    for (const LogLine& l : core.Log().Ring().Lines())
        if (l.text.find(text) != std::string::npos) return true;
    return false;
}

inline int CountLines(CMainWnd& core, const std::string& text) {
    int n = 0;
    for (const LogLine& l : core.Log().Ring().Lines()) n += l.text.find(text) != std::string::npos;
    return n;
}

}  // namespace server::testing
