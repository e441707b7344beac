// The server program's lock-out after wrong passwords, against the receiver program's network
// input as it connects (its first configuration, its stored password), on loopback: the
// lock-out and the connects it refuses are logged however much the guesser has logged, and
// where the settings admit unauthenticated sessions a locked address still gets one, only
// without a password check.
#include <gtest/gtest.h>

#include <string>

#include "server/tests/e2e/remote_client.h"
#include "server/tests/e2e/server_process.h"

namespace e2e {
namespace {

constexpr const char* kPassword = "Lock-0ut!pw";
constexpr const char* kStale = "stale-pw";
// Wrong passwords that lock an address out for ten minutes.
constexpr int kGuesses = 5;

std::string Messages(RemoteClient& client) {
    std::string all;
    for (const auto& m : client.Window().messages.Get()) all += m + "\n";
    return all;
}

// One connect of the program with `password` stored, ended at once. A session that got as
// far as the server's reply is waited for until the server has logged its end, so that the
// next connect does not find it still connected. The input's result (1: the hand-shake ended
// with a reply; 0: refused before it) and the program's messages.
int ConnectOnce(ServerProcess& server, const char* password, std::string* messages) {
    const int ended = server.CountLog("] dropped");
    RemoteClient client(server.Address(), server.Port(), password);
    const int result = client.Start();
    *messages = Messages(client);
    client.Stop();
    if (result == 1) {
        EXPECT_TRUE(server.WaitLog("] dropped", ended + 1)) << server.LogText();
    }
    return result;
}

// Five stale passwords in a row log more than a peer's share of lines, yet the lock-out's line
// is there; the right password is then not checked, and the program gets an unauthenticated
// session all the same.
TEST(PasswordLockOut, WithUnauthenticatedSessionsALockedAddressIsAdmittedUnchecked) {
    ServerProcess server({.serverMode = 0, .address = "127.0.0.51", .password = kPassword});
    ASSERT_TRUE(server.Start()) << server.Failure();
    std::string messages;
    for (int guess = 0; guess < kGuesses; ++guess) {
        ASSERT_EQ(ConnectOnce(server, kStale, &messages), 1) << messages << server.LogText();
        EXPECT_NE(messages.find("Unauthenticated session accepted"), std::string::npos) << messages;
    }
    EXPECT_TRUE(
        server.WaitLog("Too many wrong passwords from 127.0.0.1: its passwords are not "
                       "checked for 10 minutes, its sessions unauthenticated"))
        << server.LogText();

    for (int connect = 0; connect < 2; ++connect) {
        ASSERT_EQ(ConnectOnce(server, kPassword, &messages), 1) << messages << server.LogText();
        EXPECT_NE(messages.find("Unauthenticated session accepted"), std::string::npos) << messages;
    }
    EXPECT_TRUE(server.WaitLog("Password from 127.0.0.1 not checked (too many wrong passwords)"));
    EXPECT_EQ(server.CountLog("Authenticated session accepted"), 0);
    // The guesser's own lines ran over its share; once the log's window has passed they are
    // counted, and the lock-out's lines were not among them.
    EXPECT_TRUE(server.WaitLog("lines suppressed (127.0.0.1)", 1, std::chrono::seconds(30)))
        << server.LogText();
    EXPECT_EQ(server.CountLog("Password from 127.0.0.1 not checked"), 1) << "one line per lock-out";
    EXPECT_TRUE(server.Alive());
}

// Without unauthenticated sessions the fifth wrong password locks the address out: its
// connects are refused at once, the right password too, and one line says so.
TEST(PasswordLockOut, WithoutUnauthenticatedSessionsALockedAddressIsRefusedWithOneLine) {
    // Without the hand-shake penalty, which would refuse each guess after a refused one for a
    // while first.
    ServerProcess server({.serverMode = 0,
                          .address = "127.0.0.52",
                          .password = kPassword,
                          .allowUnauthenticated = 0,
                          .moreSettings = "ServerHandshakePenalty=0\n"});
    ASSERT_TRUE(server.Start()) << server.Failure();
    for (int guess = 0; guess < kGuesses; ++guess) {
        std::string messages;
        EXPECT_EQ(ConnectOnce(server, kStale, &messages), 1);
        EXPECT_NE(messages.find("The server accepts authenticated sessions only."),
                  std::string::npos)
            << messages;
    }
    EXPECT_TRUE(server.WaitLog(
        "Too many wrong passwords from 127.0.0.1: connections refused for 10 minutes"))
        << server.LogText();
    // The first is told it is refused; all are refused before any password is looked at.
    std::string messages;
    EXPECT_EQ(ConnectOnce(server, kPassword, &messages), 0);
    EXPECT_NE(messages.find("Server is busy or IP blacklisted. Please retry later."),
              std::string::npos)
        << messages;
    for (int connect = 0; connect < 2; ++connect) {
        EXPECT_EQ(ConnectOnce(server, kPassword, &messages), 0) << messages;
    }
    EXPECT_EQ(server.CountLog("refused (too many wrong passwords); 127.0.0.1 stays locked out"), 1)
        << server.LogText();
    EXPECT_EQ(server.CountLog("session accepted"), 0);
    EXPECT_TRUE(server.Alive());
}

}  // namespace
}  // namespace e2e
