// The server program's start and end as an operator or a service manager sees them: a stop
// signal ends it through its exit (the session dropped, "Server stopped", the settings saved),
// a settings file with a port of 0 keeps its values, and a server that cannot start says why
// on standard error and in its log, and ends with a non-zero status where no one can answer
// its box.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/stop_signals.h"
#include "server/tests/e2e/remote_client.h"
#include "server/tests/e2e/server_process.h"
#include "testsupport/time_scale.h"

namespace e2e {
namespace {

std::string Settings(ServerProcess& server) {
    return testsupport::ReadWholeFile(server.SettingsFile());
}

// The value of one name of the settings file ("" when missing).
std::string Value(const std::string& settings, const std::string& name) {
    const std::size_t at = settings.find("\n" + name + "=");
    if (at == std::string::npos) return {};
    const std::size_t from = at + name.size() + 2;
    return settings.substr(from, settings.find('\n', from) - from);
}

// A second stop signal sent back to back with the first (a service manager's SIGHUP after its
// SIGTERM, a closing terminal's two SIGHUPs) is absorbed: the same one exit runs.
TEST(ProgramEnds, AStopSignalEndsTheServerThroughItsExit) {
    const struct {
        int signal;
        int second;  // 0: none
        const char* address;
    } kCases[] = {{SIGTERM, 0, "127.0.0.120"},
                  {SIGINT, 0, "127.0.0.121"},
                  {SIGHUP, 0, "127.0.0.122"},
                  {SIGTERM, SIGHUP, "127.0.0.127"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(platform::StopSignalName(c.signal)) + " " + c.address);
        ServerProcess server({.serverMode = 0,
                              .address = c.address,
                              .nickName = "Loopback",
                              .password = "",
                              .allowUnauthenticated = 1,
                              .moreSettings = ""});
        ASSERT_TRUE(server.Start()) << server.Failure();
        // The file holds only what the test wrote: the welcome text appears when the exit saves.
        ASSERT_EQ(Value(Settings(server), "ServerWelcomeMsg"), "");
        RemoteClient client(server.Address(), server.Port(), "");
        ASSERT_EQ(client.Start(), 1) << server.LogText();
        ASSERT_TRUE(server.WaitLog("] accepted")) << server.LogText();

        ASSERT_EQ(::kill(server.Pid(), c.signal), 0);
        if (c.second != 0) ::kill(server.Pid(), c.second);
        EXPECT_EQ(server.WaitForExit(), 0) << server.Output();
        const std::string log = server.LogText();
        // Of two pending at once the lower number is taken first (SIGHUP before SIGTERM).
        std::size_t received = log.find(std::string(platform::StopSignalName(c.signal)) + " received");
        if (received == std::string::npos && c.second != 0)
            received = log.find(std::string(platform::StopSignalName(c.second)) + " received");
        EXPECT_EQ(server.CountLog("SIGTERM received") + server.CountLog("SIGINT received") +
                      server.CountLog("SIGHUP received"),
                  1)
            << log;
        const std::size_t dropped = log.find("] dropped");
        const std::size_t stopped = log.find("Server stopped");
        ASSERT_NE(received, std::string::npos) << log;
        EXPECT_NE(dropped, std::string::npos) << log;
        EXPECT_NE(stopped, std::string::npos) << log;
        EXPECT_LT(received, stopped) << log;
        EXPECT_EQ(Value(Settings(server), "ServerWelcomeMsg"), "Welcome to my Tolvane server");
        EXPECT_EQ(Value(Settings(server), "ServerNickName"), "Loopback");
        client.Stop();
    }
}

// With listing on, the directory host's lookup may wait on a name server that never answers
// (here the resolver reads the host aliases of a bare name from a FIFO that no one writes): a
// stop signal still ends the server within its usual bound, saved, with status 0.
TEST(ProgramEnds, AStopSignalEndsTheServerWhileItsDirectoryLookupHangs) {
    std::string folder =
        (std::filesystem::temp_directory_path() / "tolvanesvr-lookup-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string aliases = folder + "/host-aliases";
    ASSERT_EQ(mkfifo(aliases.c_str(), 0600), 0);
    ServerProcess server({.serverMode = 0,
                          .address = "127.0.0.129",
                          .nickName = "Loopback",
                          .password = "",
                          .allowUnauthenticated = 1,
                          .moreSettings = "ServerListOnDir=1\nDirectoryHost=hangs\n",
                          .environment = {"HOSTALIASES=" + aliases}});
    ASSERT_TRUE(server.Start()) << server.Failure();
    // Held open once the lookup has the FIFO open for reading: its read then never ends.
    int writer = -1;
    const auto until = std::chrono::steady_clock::now() + testsupport::Scaled(std::chrono::seconds(20));
    while (writer < 0 && server.Alive() && std::chrono::steady_clock::now() < until) {
        writer = open(aliases.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(writer, 0) << server.Output();

    ASSERT_TRUE(server.Signal(SIGTERM));
    EXPECT_EQ(server.WaitForExit(std::chrono::seconds(2)), 0) << server.Output();
    close(writer);
    const std::string saved = Settings(server);
    EXPECT_EQ(Value(saved, "ServerWelcomeMsg"), "Welcome to my Tolvane server") << saved;
    EXPECT_EQ(Value(saved, "DirectoryHost"), "hangs");
    EXPECT_EQ(server.CountLog("Server stopped"), 1) << server.LogText();
    EXPECT_EQ(server.CountLog("Tolvane Directory"), 0) << server.LogText();
    std::filesystem::remove_all(folder);
}

// A socket of the test's own listening on a loopback address, on the port given or a free
// one, as any other program would, with SO_REUSEADDR set as a second server sets it. Port 0
// when it could not be had.
class Listener {
public:
    explicit Listener(const std::string& address, int port = 0)
        : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, address.c_str(), &a.sin_addr);
        socklen_t n = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 4) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) == 0) {
            port_ = ntohs(a.sin_port);
        }
    }
    ~Listener() { close(fd_); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    int Port() const { return port_; }

private:
    int fd_;
    int port_ = 0;
};

// A full section whose port is 0: the server listens on the default port, 8014, and its exit
// saves the port it uses and every other value as it was, the password's hash included.
TEST(ProgramEnds, APortOfZeroTakesTheDefaultPortAndTheExitKeepsTheOtherValues) {
    // Another program listening on the default port (a server on every address) leaves the
    // test's server none to take.
    if (Listener("127.0.0.123", 8014).Port() == 0)
        GTEST_SKIP() << "port 8014 on 127.0.0.123 is held by another program";
    ServerProcess server(
        {.serverMode = 0,
         .address = "127.0.0.123",
         .nickName = "Harbour",
         .password = "opensesame",
         .allowUnauthenticated = 1,
         .moreSettings = "ServerWelcomeMsg=Seventy-three\nServerTimeoutUnaut=45\nServerPort=0\n"});
    ASSERT_TRUE(server.Start()) << server.Failure();
    const std::string hash = Value(Settings(server), "ServerPassword");
    EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
    ASSERT_TRUE(server.Signal(SIGTERM));
    EXPECT_EQ(server.WaitForExit(), 0) << server.Output();
    const std::string saved = Settings(server);
    EXPECT_EQ(Value(saved, "ServerPort"), "8014") << saved;
    EXPECT_EQ(Value(saved, "ServerNickName"), "Harbour");
    EXPECT_EQ(Value(saved, "ServerPassword"), hash);
    EXPECT_EQ(Value(saved, "ServerWelcomeMsg"), "Seventy-three");
    EXPECT_EQ(Value(saved, "ServerListOnDir"), "0");
    EXPECT_EQ(Value(saved, "ServerTimeoutUnaut"), "45");
    EXPECT_EQ(Value(saved, "ServerIpAddr"), "127.0.0.123");
}

// Started without a screen, a server that cannot start ends at once with status 1; standard
// error and the log say why, naming the receiver library's reason or the cipher value at
// fault.
TEST(ProgramEnds, AServerThatCannotStartSaysWhyAndEnds) {
    const struct {
        const char* address;
        std::vector<std::string> environment;
        std::string settings;
        std::string why;
    } kCases[] = {
        {"127.0.0.124",
         {"TOLVANE_USB=nothing"},
         "",
         "Not started: Tolvane drivers not detected. The receiver library did not start: "
         "TOLVANE_USB=nothing is "
         "not understood: use sim, libusb or auto"},
        {"127.0.0.125",
         {},
         "CipherExponentE=12345G\n",
         "Not started: the cipher exponents in the settings are not a valid pair: CipherExponentE "
         "\"12345G\" is "
         "not 1 to 12 hexadecimal digits"},
        {"127.0.0.126",
         {},
         "CipherExponentD=1\n",
         "Not started: the cipher exponents in the settings are not a valid pair: CipherExponentD "
         "\"1\" is not "
         "the inverse of CipherExponentE \"9E03DEDA7161\" modulo 2^48 - 1"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        ServerProcess server({.serverMode = 0,
                              .address = c.address,
                              .nickName = "Loopback",
                              .password = "",
                              .allowUnauthenticated = 1,
                              .moreSettings = c.settings,
                              .environment = c.environment});
        ASSERT_TRUE(server.Launch()) << server.Failure();
        EXPECT_EQ(server.WaitForExit(), 1) << server.Output();
        EXPECT_NE(server.Output().find("tolvanesvr: " + c.why + "\n"), std::string::npos)
            << server.Output();
        EXPECT_EQ(server.CountLog(c.why), 1) << server.LogText();
        EXPECT_EQ(server.CountLog("Server started"), 0);
    }
}

// A server's settings on the address, with the port given (empty: a free one).
ServerSettings OnPort(const std::string& address, const std::string& port) {
    ServerSettings settings;
    settings.address = address;
    if (!port.empty()) settings.moreSettings = "ServerPort=" + port + "\n";
    return settings;
}

// Started without a screen, a server whose port another program listens on (any listener, or
// another server) ends with status 1, and standard error and the log say which port and the
// system's words for it, once each.
TEST(ProgramEnds, AServerWhosePortIsInUseSaysSoAndEnds) {
    const std::string inUse = std::string(" (") + std::strerror(EADDRINUSE) + ")";
    {
        const std::string address = "127.0.0.127";
        Listener holder(address);
        ASSERT_NE(holder.Port(), 0);
        const std::string port = std::to_string(holder.Port());
        ServerProcess server(OnPort(address, port));
        ASSERT_TRUE(server.Launch()) << server.Failure();
        EXPECT_EQ(server.WaitForExit(), 1) << server.Output();
        const std::string why = "port " + port + " is in use on " + address + inUse;
        const std::string output = server.Output();
        EXPECT_NE(output.find("tolvanesvr: Server not started: " + why + "\n"), std::string::npos)
            << output;
        // In one line.
        EXPECT_EQ(output.find(why), output.rfind(why)) << output;
        EXPECT_EQ(server.CountLog("Server not started: " + why), 1) << server.LogText();
        EXPECT_EQ(server.CountLog(why), 1) << server.LogText();
        EXPECT_EQ(server.CountLog("Server started"), 0);
    }
    const std::string address = "127.0.0.128";
    ServerProcess first(OnPort(address, ""));
    ASSERT_TRUE(first.Start()) << first.Failure();
    const std::string port = std::to_string(first.Port());
    ServerProcess second(OnPort(address, port));
    ASSERT_TRUE(second.Launch()) << second.Failure();
    EXPECT_EQ(second.WaitForExit(), 1) << second.Output();
    EXPECT_NE(second.Output().find("tolvanesvr: Server not started: port " + port + " is in use on " +
                                   address + inUse),
              std::string::npos)
        << second.Output();
    // The first one serves on.
    RemoteClient client(first.Address(), first.Port(), "");
    EXPECT_EQ(client.Start(), 1) << first.LogText();
    client.Stop();
}

}  // namespace
}  // namespace e2e
