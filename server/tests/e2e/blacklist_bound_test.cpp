// The server program's blacklist at the edges of what it reads, against the receiver program's
// network input from 127.0.0.1: a file over the read bound still refuses the addresses of its
// first lines, a blacklist that cannot be read at all says, in the log and to whoever runs
// the server, that no rule applies, and long lines are read whole.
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

// A FIFO in the file's place is never waited on, and a link to nothing or a loop of links is
// no blacklist left out on purpose: the client is admitted, and the log and the server's
// standard error say that no rule applies.
TEST(BlacklistBound, ABlacklistThatCannotBeReadSaysNoRuleApplies) {
    const struct {
        const char* shape;
        void (*make)(const std::filesystem::path& list);
        std::string (*why)(const std::filesystem::path& list);
    } kCases[] = {
        {"a FIFO",
         [](const std::filesystem::path& list) { ASSERT_EQ(mkfifo(list.c_str(), 0600), 0); },
         [](const std::filesystem::path& list) {
             return list.string() + " is not a regular file (a FIFO)";
         }},
        {"a dangling link",
         [](const std::filesystem::path& list) {
             std::filesystem::create_symlink(list.parent_path() / "rules" / "blacklist.txt", list);
         },
         [](const std::filesystem::path& list) {
             return list.string() + " is a link to " +
                    (list.parent_path() / "rules" / "blacklist.txt").string() +
                    ", which does not exist";
         }},
        {"a loop of links",
         [](const std::filesystem::path& list) { std::filesystem::create_symlink(list, list); },
         [](const std::filesystem::path& list) {
             return list.string() + " cannot be read (Too many levels of symbolic links)";
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.shape);
        ServerProcess server({.serverMode = 0, .address = "127.0.0.72", .password = ""});
        const std::filesystem::path list = BlacklistOf(server);
        std::filesystem::create_directories(list.parent_path());
        c.make(list);
        ASSERT_TRUE(server.Start()) << server.Failure();
        const std::string line = "Blacklist not read, no rule applies: " + c.why(list);
        EXPECT_EQ(server.CountLog(line), 1) << server.LogText();
        EXPECT_NE(server.Output().find("tolvanesvr: " + line + "\n"), std::string::npos)
            << server.Output();

        RemoteClient client(server.Address(), server.Port(), "");
        EXPECT_EQ(client.Start(), 1);
        EXPECT_FALSE(Said(client, kRefused));
        client.Stop();
    }
}

// A comment is a comment however long: a line that begins with "#" never refuses anyone,
// and a rule line too long for a rule is skipped and said, never cut into rules of its own. So
// is a rule line that holds a NUL byte.
TEST(BlacklistBound, LongLinesAreReadWholeCommentsStayCommentsAndLongOrNulRulesAreSkipped) {
    ServerProcess server({.serverMode = 0, .address = "127.0.0.73", .password = ""});
    const std::filesystem::path list = BlacklistOf(server);
    std::filesystem::create_directories(list.parent_path());
    {
        std::ofstream out(list, std::ios::binary);
        out << "#" << std::string(125, '-') << "127 is loopback: never block it\n"
            << "#" << std::string(3 << 20, '-') << "127.0.0.1\n"
            << "10.9.9.9 " << std::string(117, '-') << "127.0.0.1\n"
            << "10.1.1.1\n"
            << std::string("\0" "127.0.0.1\n", 11);
    }
    ASSERT_TRUE(server.Start()) << server.Failure();
    const std::string skipped =
        "Blacklist line skipped: line 3 of " + list.string() + " is longer than 126 characters";
    EXPECT_EQ(server.CountLog(skipped), 1) << server.LogText();
    EXPECT_NE(server.Output().find("tolvanesvr: " + skipped + "\n"), std::string::npos)
        << server.Output();
    const std::string nul =
        "Blacklist line skipped: line 5 of " + list.string() + " holds a NUL byte";
    EXPECT_EQ(server.CountLog(nul), 1) << server.LogText();
    EXPECT_NE(server.Output().find("tolvanesvr: " + nul + "\n"), std::string::npos)
        << server.Output();
    EXPECT_EQ(server.CountLog("1 rules imported."), 1) << server.LogText();

    RemoteClient client(server.Address(), server.Port(), "");
    EXPECT_EQ(client.Start(), 1);
    EXPECT_FALSE(Said(client, kRefused));
    EXPECT_EQ(server.CountLog("refused (blacklisted)"), 0) << server.LogText();
    client.Stop();
}

}  // namespace
}  // namespace e2e
