// The server program's blacklist at the edges of what it reads, against the receiver program's
// network input from 127.0.0.1: a file over the read bound still refuses the addresses of its
// first lines, and a blacklist that cannot be read at all says, in the log and to whoever runs
// the server, that no rule applies.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "server/tests/e2e/remote_client.h"
#include "server/tests/e2e/server_process.h"

namespace e2e {
namespace {

constexpr const char* kRefused = "Server is busy or IP blacklisted. Please retry later.";

bool Said(RemoteClient& client, const std::string& text) {
    for (const auto& m : client.Window().messages.Get())
        if (m == text) return true;
    return false;
}

std::filesystem::path BlacklistOf(const ServerProcess& server) {
    return server.LogFile().parent_path() / "blacklist.txt";
}

// 5 MiB: 127.0.0.1 first, then rules for other networks.
TEST(BlacklistBound, AFileOverTheBoundRefusesTheAddressOfItsFirstLineAndSaysTheRestWasNotRead) {
    ServerProcess server({.serverMode = 0, .address = "127.0.0.71", .password = ""});
    const std::filesystem::path list = BlacklistOf(server);
    std::filesystem::create_directories(list.parent_path());
    {
        std::ofstream out(list, std::ios::binary);
        out << "127.0.0.1\n";
        for (int i = 0; out.tellp() < (5 << 20); ++i)
            out << "10." << i % 256 << '.' << i / 256 % 256 << ".*\n";
    }
    ASSERT_TRUE(server.Start()) << server.Failure();
    EXPECT_EQ(server.CountLog("Blacklist read in part: " + list.string() +
                              " is larger than 4 MiB: its first "),
              1)
        << server.LogText();
    EXPECT_EQ(server.CountLog(" lines were read, the rest of it was not"), 1);

    RemoteClient client(server.Address(), server.Port(), "");
    EXPECT_EQ(client.Start(), 0);
    EXPECT_TRUE(Said(client, kRefused));
    EXPECT_TRUE(server.WaitLog("refused (blacklisted)")) << server.LogText();
    EXPECT_EQ(server.CountLog("Blacklist rule: \"127.0.0.1\""), 1);
    EXPECT_EQ(server.CountLog("accepted"), 0);
    client.Stop();
}

// A FIFO in the file's place is never waited on; the client is admitted, and the log and the
// server's standard error say that no rule applies.
TEST(BlacklistBound, ABlacklistThatCannotBeReadSaysNoRuleApplies) {
    ServerProcess server({.serverMode = 0, .address = "127.0.0.72", .password = ""});
    const std::filesystem::path list = BlacklistOf(server);
    std::filesystem::create_directories(list.parent_path());
    ASSERT_EQ(mkfifo(list.c_str(), 0600), 0);
    ASSERT_TRUE(server.Start()) << server.Failure();
    const std::string line =
        "Blacklist not read, no rule applies: " + list.string() + " is not a regular file (a FIFO)";
    EXPECT_EQ(server.CountLog(line), 1) << server.LogText();
    EXPECT_NE(server.Output().find("tolvanesvr: " + line + "\n"), std::string::npos)
        << server.Output();

    RemoteClient client(server.Address(), server.Port(), "");
    EXPECT_EQ(client.Start(), 1);
    EXPECT_FALSE(Said(client, kRefused));
    client.Stop();
}

}  // namespace
}  // namespace e2e
