// The server program where its settings file cannot be read (too large, a FIFO, a folder): it
// is named once, on standard error under the server's own name and in the log, never waited
// on and never written over.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "server/tests/e2e/server_process.h"
#include "testsupport/program_process.h"
#include "testsupport/time_scale.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Polls what another process writes until `done` holds; false when the wait ran out.
bool WaitFor(const std::function<bool()>& done,
             std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + testsupport::Scaled(limit);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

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
        ASSERT_TRUE(WaitFor(inLog)) << server.Output() << testsupport::ReadWholeFile(log);
        ASSERT_TRUE(server.Signal(SIGTERM));
        EXPECT_EQ(server.WaitForExit(std::chrono::seconds(30)), 0) << server.Output();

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

}  // namespace
}  // namespace e2e
