// The server program where its settings file cannot be read (too large, a FIFO, a folder) or
// its log file is a FIFO or a folder: each is named once, on standard error and in the log
// where there is one, never waited on, never written over, and the server serves and ends on
// a stop signal as it would otherwise.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "server/password_hash.h"
#include "server/tests/e2e/remote_client.h"
#include "server/tests/e2e/server_process.h"
#include "testsupport/program_process.h"
#include "testsupport/settings_file_shapes.h"
#include "testsupport/time_scale.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using testsupport::WaitFor;

// A server on the address with the harness's settings.
ServerSettings On(const char* address) {
    ServerSettings settings;
    settings.address = address;
    return settings;
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

struct Kind {
    const char* name;  // as the program names it
    void (*make)(const fs::path& path);
    fs::file_type type;
};
const Kind kKinds[] = {
    {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
     fs::file_type::fifo},
    {"a folder", [](const fs::path& p) { fs::create_directories(p); }, fs::file_type::directory},
};

// The server starts on its defaults and says why once on standard error, under its own name,
// and in its log. A file too large to read is kept aside and the exit saves a new one; a FIFO
// or a folder is left as it is, and the exit says that the settings were not saved instead of
// writing over it.
TEST(SettingsAndLogFiles, ASettingsFileThatIsNotReadIsNamedOnceAndNeverWrittenOver) {
    const struct {
        const char* what;
        void (*make)(const fs::path& settings);
        std::string said;    // on standard error, after the file's name
        std::string logged;  // in the log, after "Settings file "
        bool saved;          // by the exit, in a new file
    } kCases[] = {
        {"too large",
         [](const fs::path& p) {
             std::string text = "[v2.0a]\nServerPort=1\n";
             text.resize((1u << 20) + 1, ';');
             std::ofstream(p, std::ios::binary) << text;
         },
         " is larger than 1048576 bytes; using the defaults; it is kept as ",
         "too large to read (over 1 MiB): defaults in use; it is kept as ", true},
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         " is not a regular file (a FIFO); using the defaults; it is left as it is",
         "not read: {} is not a regular file (a FIFO): defaults in use; it is left as it is",
         false},
        {"a folder", [](const fs::path& p) { fs::create_directories(p); },
         " is not a regular file (a folder); using the defaults; it is left as it is",
         "not read: {} is not a regular file (a folder): defaults in use; it is left as it is",
         false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        testsupport::ProgramProcess server(ServerProgramPath());
        const fs::path settings = server.ConfigFolder() / "Quillmarsh s.r.l." / "Tolvanesvr.ini";
        const fs::path log = server.DataFolder() / "tolvane" / "tolvanesvrlog.txt";
        fs::create_directories(settings.parent_path());
        c.make(settings);
        const auto type = fs::symlink_status(settings).type();
        std::string logged = "Settings file " + c.logged;
        if (const std::size_t at = logged.find("{}"); at != std::string::npos)
            logged.replace(at, 2, settings.string());
        ASSERT_TRUE(server.Launch()) << server.Failure();
        const auto inLog = [&] { return Count(testsupport::ReadWholeFile(log), logged) > 0; };
        ASSERT_TRUE(WaitFor(inLog, std::chrono::seconds(20)))
            << server.Output() << testsupport::ReadWholeFile(log);
        ASSERT_TRUE(server.Signal(SIGTERM));
        // A save that did not happen ends the server with status 1.
        EXPECT_EQ(server.WaitForExit(std::chrono::seconds(30)), c.saved ? 0 : 1) << server.Output();

        const std::string output = server.Output();
        const std::string said = "tolvanesvr: settings file " + settings.string() + c.said;
        EXPECT_EQ(Count(output, said), 1) << output;
        const std::string text = testsupport::ReadWholeFile(log);
        EXPECT_EQ(Count(text, logged), 1) << text;
        if (c.saved) {
            EXPECT_EQ(output.find("Settings not saved"), std::string::npos) << output;
            EXPECT_EQ(fs::symlink_status(settings).type(), fs::file_type::regular);
            continue;
        }
        const std::string notSaved = "Settings not saved (" + settings.string() +
                                     " is not a regular file (" + c.what +
                                     ")); the file is left as it was";
        EXPECT_EQ(Count(output, "tolvanesvr: " + notSaved + "\n"), 1) << output;
        EXPECT_EQ(Count(output, settings.string()), 2) << output;
        EXPECT_EQ(Count(text, notSaved), 1) << text;
        EXPECT_EQ(fs::symlink_status(settings).type(), type);
    }
}

// The settings file in each shape of the shared table, the server run as an ordinary user:
// a file it may not read, a loop of links or a link to nothing is named at the start (standard
// error and the log) and left as it is, and the exit says that the settings were not saved
// and why, with status 1; so does a file a save would make too large to read, or one swapped
// for a folder while the server runs, without a word of the start's. A chain of links is
// read through and saved through: the links stay, and the file they end at holds the saved
// values, the password in it replaced by its hash from the start on.
TEST(SettingsAndLogFiles, EachShapeOfTheSettingsFileIsReadAndSavedOrNamedAndLeftAsItIs) {
    const std::string kText =
        "[v2.0a]\nServerPassword=clear-text-1\nServerWelcomeMsg=kept\n\n[Kept]\nName=the user's\n";
    for (const testsupport::SettingsFileShape& shape : testsupport::SettingsFileShapes()) {
        SCOPED_TRACE(shape.name);
        testsupport::ProgramProcess server(ServerProgramPath());
        if (!server.RunUnprivileged()) GTEST_SKIP() << server.Failure();
        const fs::path settings = server.ConfigFolder() / "Quillmarsh s.r.l." / "Tolvanesvr.ini";
        const fs::path log = server.DataFolder() / "tolvane" / "tolvanesvrlog.txt";
        fs::create_directories(settings.parent_path());
        shape.make(settings, kText);
        ASSERT_TRUE(server.Launch()) << server.Failure();
        const auto started = [&] {
            return Count(testsupport::ReadWholeFile(log), "no server nickname is set") > 0;
        };
        ASSERT_TRUE(WaitFor(started, std::chrono::seconds(20)))
            << server.Output() << testsupport::ReadWholeFile(log);
        if (shape.whileRunning) shape.whileRunning(settings);
        auto before = testsupport::FolderContents(server.ConfigFolder());
        ASSERT_TRUE(server.Signal(SIGTERM));
        const std::string why = shape.why(settings);
        EXPECT_EQ(server.WaitForExit(std::chrono::seconds(30)), why.empty() ? 0 : 1)
            << server.Output();

        const std::string output = server.Output();
        const std::string text = testsupport::ReadWholeFile(log);
        const int atStart = shape.refusedAtStart ? 1 : 0;
        EXPECT_EQ(Count(output, "using the defaults"), atStart) << output;
        EXPECT_EQ(Count(output, "tolvanesvr: settings file " + why + "; using the defaults"),
                  atStart)
            << output;
        EXPECT_EQ(Count(text, "Settings file not read: " + why + ": defaults in use"), atStart)
            << text;
        const int notSaved = why.empty() ? 0 : 1;
        EXPECT_EQ(Count(output, "tolvanesvr: Settings not saved (" + why), notSaved) << output;
        EXPECT_EQ(Count(text, "Settings not saved (" + why), notSaved) << text;
        if (!why.empty()) {
            EXPECT_EQ(testsupport::FolderContents(server.ConfigFolder()), before);
            continue;
        }
        // The links as they were, and no file beside them.
        auto after = testsupport::FolderContents(server.ConfigFolder());
        const fs::path target = testsupport::LinkedFile(settings);
        EXPECT_TRUE(after[target.string()].starts_with("file: ")) << target;
        // The start put the hash in place of the clear text already.
        EXPECT_EQ(before[target.string()].find("clear-text-1"), std::string::npos);
        after.erase(target.string());
        before.erase(target.string());
        EXPECT_EQ(after, before);
        const std::string saved = testsupport::ReadWholeFile(target);
        EXPECT_NE(saved.find("[Kept]\nName=the user's\n"), std::string::npos) << saved;
        EXPECT_NE(saved.find("ServerWelcomeMsg=kept\n"), std::string::npos) << saved;
        const std::size_t password = saved.find("ServerPassword=");
        ASSERT_NE(password, std::string::npos) << saved;
        const std::size_t end = saved.find('\n', password);
        EXPECT_TRUE(server::IsPasswordHash(saved.substr(password + 15, end - password - 15)))
            << saved;
    }
}

// The server's own text values written by hand as the shared table has them, a few to a
// start, with a line that gives no value: each value is read as written and the exit saves it
// as the table says, without a word; the line is named with its number, once on standard error
// and once in the log, and the exit keeps it where it was.
TEST(SettingsAndLogFiles, HandWrittenValuesAreReadAsWrittenAndTheExitSavesThemToReadBackTheSame) {
    const char* const kValues[] = {"ServerWelcomeMsg", "ServerCountry", "ServerLong", "ServerLat",
                                   "ServerDomainName"};
    const std::size_t rows = testsupport::HandWrittenValues().size();
    for (std::size_t first = 0; first < rows; first += std::size(kValues)) {
        const std::size_t count = std::min(std::size(kValues), rows - first);
        testsupport::ProgramProcess server(ServerProgramPath());
        const fs::path settings = server.ConfigFolder() / "Quillmarsh s.r.l." / "Tolvanesvr.ini";
        const fs::path log = server.DataFolder() / "tolvane" / "tolvanesvrlog.txt";
        fs::create_directories(settings.parent_path());
        std::ofstream(settings, std::ios::binary)
            << testsupport::HandWrittenSettings("[v2.0a]", kValues, first, count);
        ASSERT_TRUE(server.Launch()) << server.Failure();
        const auto started = [&] {
            return Count(testsupport::ReadWholeFile(log), "no server nickname is set") > 0;
        };
        ASSERT_TRUE(WaitFor(started, std::chrono::seconds(20))) << server.Output();
        ASSERT_TRUE(server.Signal(SIGTERM));
        EXPECT_EQ(server.WaitForExit(std::chrono::seconds(30)), 0) << server.Output();

        const std::string output = server.Output();
        const std::string logText = testsupport::ReadWholeFile(log);
        const std::string named = settings.string() + ", line " + std::to_string(count + 2) +
                                  ": \"a note without an equals sign\" has no \"=\": it is not "
                                  "read, and saves keep it as it is";
        EXPECT_EQ(Count(output, "tolvanesvr: settings file " + named + "\n"), 1) << output;
        EXPECT_EQ(Count(output, ", line "), 1) << output;
        EXPECT_EQ(Count(logText, "Settings file " + named), 1) << logText;
        testsupport::ExpectHandWrittenSettingsSaved(testsupport::ReadWholeFile(settings), kValues,
                                                    first, count);
    }
}

// A nickname and a password written by hand with a backslash that starts no escape: the
// server listens under that nickname, the password is its hash in the file from the start on,
// a client that sends it gets an authenticated session, and the exit writes the nickname back
// so that it reads the same.
TEST(SettingsAndLogFiles, ABackslashInTheNicknameAndPasswordIsTheirOwn) {
    ServerProcess server({.serverMode = 0,
                          .address = "127.0.0.91",
                          .nickName = "Ham\\Radio",
                          .password = "se\\cret1",
                          .allowUnauthenticated = 0});
    ASSERT_TRUE(server.Start()) << server.Failure();
    const auto storedPassword = [&server] {
        const std::string saved = testsupport::ReadWholeFile(server.SettingsFile());
        const std::size_t at = saved.find("\nServerPassword=");
        if (at == std::string::npos) return std::string();
        const std::size_t from = at + 16;
        return saved.substr(from, saved.find('\n', from) - from);
    };
    EXPECT_TRUE(server::VerifyPasswordHash(storedPassword(), "se\\cret1")) << storedPassword();
    {
        RemoteClient client(server.Address(), server.Port(), "se\\cret1");
        EXPECT_EQ(client.Start(), 1) << server.LogText();
        std::string messages;
        for (const auto& m : client.Window().messages.Get()) messages += m + "\n";
        EXPECT_NE(messages.find("Ham\\Radio: Server is configured in LAN mode\n"),
                  std::string::npos)
            << messages;
        EXPECT_NE(messages.find("Authenticated session accepted\n"), std::string::npos)
            << messages;
        client.Stop();
    }
    ASSERT_TRUE(server.Signal(SIGTERM));
    EXPECT_EQ(server.WaitForExit(), 0) << server.Output();
    const std::string saved = testsupport::ReadWholeFile(server.SettingsFile());
    EXPECT_NE(saved.find("\nServerNickName=Ham\\\\Radio\n"), std::string::npos) << saved;
    EXPECT_TRUE(server::VerifyPasswordHash(storedPassword(), "se\\cret1")) << saved;
    EXPECT_FALSE(server::VerifyPasswordHash(storedPassword(), "secret1")) << saved;
}

// A password in the clear that the start cannot replace by its hash, since the settings folder
// may not be written: the start says so, on standard error and in the log, the exit says that
// the settings were not saved (status 1), and the file is left as it was.
TEST(SettingsAndLogFiles, AClearPasswordThatCannotBeHashedIntoTheFileIsSaidAtTheStart) {
    testsupport::ProgramProcess server(ServerProgramPath());
    if (!server.RunUnprivileged()) GTEST_SKIP() << server.Failure();
    const fs::path settings = server.ConfigFolder() / "Quillmarsh s.r.l." / "Tolvanesvr.ini";
    const fs::path log = server.DataFolder() / "tolvane" / "tolvanesvrlog.txt";
    fs::create_directories(settings.parent_path());
    const std::string text = "[v2.0a]\nServerPassword=clear-text-1\n";
    std::ofstream(settings, std::ios::binary) << text;
    fs::permissions(settings.parent_path(),
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    ASSERT_TRUE(server.Launch()) << server.Failure();
    const std::string said =
        "The server password is still in the clear in the settings file: its hash could not be "
        "written (cannot create a file in " +
        settings.parent_path().string() + ": Permission denied); the exit tries again";
    ASSERT_TRUE(WaitFor([&] { return Count(testsupport::ReadWholeFile(log), said) > 0; },
                        std::chrono::seconds(20)))
        << server.Output() << testsupport::ReadWholeFile(log);
    EXPECT_EQ(Count(server.Output(), "tolvanesvr: " + said + "\n"), 1) << server.Output();
    ASSERT_TRUE(server.Signal(SIGTERM));
    EXPECT_EQ(server.WaitForExit(std::chrono::seconds(30)), 1) << server.Output();
    EXPECT_EQ(Count(server.Output(), "tolvanesvr: Settings not saved ("), 1) << server.Output();
    EXPECT_EQ(testsupport::ReadWholeFile(settings), text);
}

// A log file that is a FIFO or a folder at the start: standard error names it once, the
// server listens and serves a client, and a stop signal ends it.
TEST(SettingsAndLogFiles, ALogFileThatIsNotARegularFileIsNamedAndTheServerServes) {
    const char* addresses[] = {"127.0.0.131", "127.0.0.132"};
    for (std::size_t i = 0; i < std::size(kKinds); ++i) {
        const Kind& kind = kKinds[i];
        SCOPED_TRACE(kind.name);
        ServerProcess server(On(addresses[i]));
        fs::create_directories(server.LogFile().parent_path());
        kind.make(server.LogFile());
        ASSERT_TRUE(server.Launch()) << server.Failure();
        ASSERT_TRUE(WaitFor(
            [&] {
                for (const std::string& name : server.ThreadNames())
                    if (name == "net-accept") return true;
                return !server.Alive();
            },
            std::chrono::seconds(20)));
        ASSERT_TRUE(server.Alive()) << server.Output();
        RemoteClient client(server.Address(), server.Port(), "");
        EXPECT_EQ(client.Start(), 1) << server.Output();
        client.Stop();
        ASSERT_TRUE(server.Signal(SIGTERM));
        EXPECT_EQ(server.WaitForExit(), 0) << server.Output();

        const std::string output = server.Output();
        const std::string named = server.LogFile().string() +
                                  " could not be opened (not a regular file (" + kind.name + "))";
        EXPECT_EQ(Count(output, named), 1) << output;
        EXPECT_EQ(Count(output, server.LogFile().string()), 1) << output;
        EXPECT_EQ(fs::symlink_status(server.LogFile()).type(), kind.type);
    }
}

// The log file swapped for a FIFO while the server runs: the next line (a client's accept)
// finds it, says so once and goes on without the file; the client is served and a stop signal
// ends the server.
TEST(SettingsAndLogFiles, ALogFileSwappedForAFifoWhileTheServerRunsHoldsUpNothing) {
    ServerProcess server(On("127.0.0.133"));
    ASSERT_TRUE(server.Start()) << server.Failure();
    fs::remove(server.LogFile());
    ASSERT_EQ(mkfifo(server.LogFile().c_str(), 0600), 0);
    RemoteClient client(server.Address(), server.Port(), "");
    EXPECT_EQ(client.Start(), 1) << server.Output();
    client.Stop();
    ASSERT_TRUE(server.Signal(SIGTERM));
    EXPECT_EQ(server.WaitForExit(), 0) << server.Output();
    const std::string output = server.Output();
    EXPECT_EQ(Count(output, "Log file takes no more lines (" + server.LogFile().string() +
                                ": not a regular file (a FIFO))"),
              1)
        << output;
    EXPECT_EQ(fs::symlink_status(server.LogFile()).type(), fs::file_type::fifo);
}

}  // namespace
}  // namespace e2e
