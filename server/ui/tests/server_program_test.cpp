// The server program end to end on the simulated receiver: it starts with its window, the pane
// shows the server starting, a client on the loopback address is accepted, and the window's
// exit button ends it with the settings saved.
#include "server/ui/server_program.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>

#include "platform/gui/dialog.h"
#include "platform/gui/testbench/fake_gui.h"
#include "platform/gui/testbench/gui_bench.h"
#include "server/log_file.h"
#include "server/ui/dlg_serv_settings.h"
#include "server/ui/tests/program_fixture.h"

namespace server::testing {
namespace {

namespace bench = platform::gui::bench;

TEST(ServerProgram, StartsAcceptsALoopbackClientAndExitsFromItsButtonWithTheSettingsSaved) {
    ScopedProgramHome home;
    const int port = FreeLoopbackPort();
    WriteSettings(home, port);
    bench::FakeGui fake;  // any start-up message would be recorded here

    CServerProgram program;
    ASSERT_EQ(program.Start(), 1);
    EXPECT_TRUE(fake.boxes.empty());
    CMainWndView& window = *program.Window();
    CMainWnd& core = *program.Core();
    EXPECT_TRUE(window.IsVisible());

    // The pane shows the server starting once the window has taken the core's report.
    ASSERT_TRUE(bench::PumpUntil([&] { return LogHas(core, "Server started"); }, 10000));
    bench::Pump();
    const auto lines = core.Log().Ring().Lines();
    EXPECT_LE(lines.size(), static_cast<std::size_t>(window.LogPane().VisibleLines()));
    EXPECT_EQ(window.Label(2).Text(), "125 kS/s");

    const int client = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_TRUE(Connect(client, port));
    EXPECT_TRUE(bench::PumpUntil([&] { return LogHas(core, "Connection from [127.0.0.1:"); }, 10000));
    EXPECT_TRUE(LogHas(core, "] accepted"));
    // The server greets the client at once.
    pollfd p{client, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 10000), 1);
    char hello[64];
    EXPECT_GT(recv(client, hello, sizeof hello, 0), 0);
    close(client);

    window.Move(platform::gui::Rect{123, 77, 123 + 550, 77 + 515});
    bench::Pump();
    platform::gui::Wnd* exit = window.ChildById(CMainWndView::kExitButton);
    ASSERT_NE(exit, nullptr);
    bench::Click(*exit, bench::Button::kLeft, {10, 10});
    ASSERT_TRUE(bench::PumpUntil([&] { return program.Closed(); }, 10000));
    program.Finish();
    EXPECT_EQ(program.ExitStatus(), 0);

    const std::string settings = ReadAll(home.SettingsFile());
    EXPECT_NE(settings.find("ServerNickName=Loopback"), std::string::npos) << settings;
    EXPECT_NE(settings.find("X=123\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("Y=77\n"), std::string::npos) << settings;
    const std::string log = ReadAll(home.LogFile());
    EXPECT_NE(log.find("Server started"), std::string::npos);
    EXPECT_NE(log.find("Server stopped"), std::string::npos);
    EXPECT_TRUE(fake.boxes.empty());
}

// OK in the server settings dialog stops the server, stores the edited values (the LO's sign
// from "RF < LO") and starts it again, once.
TEST(ServerProgram, ServerSettingsOkRestartsTheServerOnceWithTheEditedValues) {
    ScopedProgramHome home;
    const int port = FreeLoopbackPort();
    WriteSettings(home, port);
    bench::FakeGui fake;
    CServerProgram program;
    ASSERT_EQ(program.Start(), 1);
    CMainWnd& core = *program.Core();
    ASSERT_TRUE(bench::PumpUntil([&] { return LogHas(core, "Server started"); }, 10000));

    fake.runModal = [](platform::gui::Dialog& d) {
        d.SetItemText(kServNickname, "Riverside");
        d.SetItemText(kServPassword, "opensesame");
        d.SetItemText(kServLoFreq, "116.5");
        d.ClickItem(kServLoAbove);
        d.SetItemText(kServGain, "-3.5");
        d.ClickItem(platform::gui::kIdOk);
        return platform::gui::kIdCancel;
    };
    program.Window()->OnServerSettings();
    EXPECT_TRUE(fake.boxes.empty());
    EXPECT_EQ(CountLines(core, "Server stopped"), 1);
    EXPECT_EQ(CountLines(core, "Server started"), 2);
    const ServerSettingsValues v = core.CurrentServerSettings();
    EXPECT_EQ(v.nickName, "Riverside");
    EXPECT_EQ(v.converterLoHz, -116500000);
    EXPECT_EQ(v.converterGainDb, -3.5);
    EXPECT_EQ(v.port, port);

    // Opened again: the LO shows as its magnitude with "RF < LO" checked, and a password is
    // said to be stored.
    fake.runModal = [](platform::gui::Dialog& d) {
        EXPECT_EQ(d.ItemText(kServLoFreq), "116.500000");
        EXPECT_TRUE(d.IsItemChecked(kServLoAbove));
        EXPECT_EQ(d.ItemText(kServPassword), "");
        d.ClickItem(platform::gui::kIdOk);  // the empty password keeps the stored one
        return platform::gui::kIdCancel;
    };
    program.Window()->OnServerSettings();
    EXPECT_TRUE(fake.boxes.empty());
    EXPECT_EQ(CountLines(core, "Server started"), 3);
    program.Finish();
}

// The settings load refuses a stored password whose hash costs more to check than the
// server's own (every client's hand-shake would pay it) and a settings file too large to
// read; the start writes both to the log, pane and file.
TEST(ServerProgram, WhatTheSettingsLoadRefusedIsLoggedAtTheStart) {
    {
        ScopedProgramHome home;
        WriteSettings(home, FreeLoopbackPort());
        std::ofstream(home.SettingsFile(), std::ios::app)
            << "ServerPassword=$argon2id$v=19$m=65536,t=1000000,p=1$c29tZXNhbHRzb21lc2FsdA"
               "$aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGhhc2g\n";
        bench::FakeGui fake;
        CServerProgram program;
        ASSERT_EQ(program.Start(), 1);
        CMainWnd& core = *program.Core();
        EXPECT_TRUE(LogHas(core, "The stored server password costs more to check than this server's own"));
        EXPECT_FALSE(core.Settings().HasServerPassword());
        program.Finish();
        EXPECT_NE(ReadAll(home.LogFile()).find("costs more to check"), std::string::npos);
    }
    {
        ScopedProgramHome home;
        WriteSettings(home, FreeLoopbackPort());
        std::string text = ReadAll(home.SettingsFile());
        while (text.size() <= (1u << 20)) text += "; padding that makes the file too large to read\n";
        std::ofstream(home.SettingsFile(), std::ios::binary) << text;
        bench::FakeGui fake;
        CServerProgram program;
        ASSERT_EQ(program.Start(), 1);
        CMainWnd& core = *program.Core();
        const std::string kept = core.Settings().RefusedSettingsKeptAs;
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(ReadAll(kept), text);
        EXPECT_TRUE(LogHas(core, "Settings file too large to read (over 1 MiB): defaults in use; it is kept as " + kept));
        program.Finish();
        EXPECT_EQ(ReadAll(kept), text);
    }
}

// Under a file-size limit ("ulimit -f") the log file turns at the limit: each line lands whole
// in one file or the other, the file before is kept, and the limit's signal no longer ends
// the server, which goes on accepting clients.
TEST(ServerProgram, ALogFileUnderAFileSizeLimitTurnsThereAndEndsNothing) {
    ScopedProgramHome home;
    const int port = FreeLoopbackPort();
    WriteSettings(home, port);
    bench::FakeGui fake;
    CServerProgram program;
    ASSERT_EQ(program.Start(), 1);
    CMainWnd& core = *program.Core();
    ASSERT_TRUE(bench::PumpUntil([&] { return LogHas(core, "Server started"); }, 10000));
    const auto limitBytes = fs::file_size(home.LogFile()) + 100;
    const auto previous = CServerLogFile::PreviousPath(home.LogFile());
    const auto wholeLines = [&](const fs::path& file) {
        const std::string text = ReadAll(file);
        return text.size() <= limitBytes && text.size() >= 2 &&
               text.compare(text.size() - 2, 2, "\r\n") == 0;
    };
    {
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        const rlimit limited{static_cast<rlim_t>(limitBytes), saved.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const int client = socket(AF_INET, SOCK_STREAM, 0);
        const bool connected = Connect(client, port);
        const bool logged =
            connected && bench::PumpUntil([&] { return LogHas(core, "Connection from [127.0.0.1:"); }, 10000);
        close(client);
        // The connection's last line (it ended without a hand-shake), in a file: it reaches the
        // pane just before.
        const bool ended = bench::PumpUntil(
            [&] {
                return (ReadAll(previous) + ReadAll(home.LogFile()))
                           .find("its connections are refused") != std::string::npos;
            },
            10000);
        setrlimit(RLIMIT_FSIZE, &saved);
        ASSERT_TRUE(logged);
        ASSERT_TRUE(ended);
    }
    EXPECT_TRUE(wholeLines(home.LogFile()));
    EXPECT_TRUE(wholeLines(previous));
    // After the limit is lifted the log file takes lines again.
    const std::string before = ReadAll(home.LogFile());
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_TRUE(Connect(client, port));
    EXPECT_TRUE(bench::PumpUntil([&] { return CountLines(core, "Connection from [127.0.0.1:") >= 2; }, 10000));
    close(client);
    program.Finish();
    EXPECT_GT(ReadAll(home.LogFile()).size(), before.size());
}

// A settings save that fails at the exit (here the file-size limit, "ulimit -f", as a full
// disk would) says so in the log and on standard error, leaves the file as it was, and makes
// the program's exit status 1.
TEST(ServerProgram, ASaveThatFailsAtTheExitSaysSoAndLeavesTheFileWhole) {
    ScopedProgramHome home;
    fs::create_directories(home.SettingsFile().parent_path());
    const std::string stored = "[v2.0a]\nServerWelcomeMsg=Kept as it was\n";
    std::ofstream(home.SettingsFile()) << stored;
    bench::FakeGui fake;
    AppServices services = AppServices::System();
    std::vector<std::string> errorLines;
    services.log = [&](const std::string& line) { errorLines.push_back(line); };
    CServerProgram program(std::move(services));
    ASSERT_EQ(program.Start(), 1);
    CMainWnd& core = *program.Core();
    {
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        const rlimit tiny{64, saved.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
        bench::Click(*program.Window()->ChildById(CMainWndView::kExitButton), bench::Button::kLeft, {10, 10});
        const bool closed = bench::PumpUntil([&] { return program.Closed(); }, 10000);
        setrlimit(RLIMIT_FSIZE, &saved);
        ASSERT_TRUE(closed);
    }
    const std::string line = "Settings not saved (cannot write " + home.SettingsFile().string() +
                             ": File too large); the file is left as it was";
    EXPECT_TRUE(LogHas(core, line));
    // The file names no nickname, so the start has said that the server does not listen.
    EXPECT_EQ(errorLines,
              (std::vector<std::string>{
                  "Server not started: no server nickname is set (ServerNickName)", line}));
    program.Finish();
    EXPECT_EQ(program.ExitStatus(), 1);
    EXPECT_EQ(ReadAll(home.SettingsFile()), stored);
    EXPECT_TRUE(fake.boxes.empty());
}

// A blacklist that cannot be read at all (a FIFO, never waited on) is said in the window: a
// highlighted line of the pane at the start, and the box of "Reload blacklist file".
TEST(ServerProgram, ABlacklistThatCannotBeReadIsSaidInThePaneAndInTheReloadBox) {
    ScopedProgramHome home;
    WriteSettings(home, FreeLoopbackPort());
    const fs::path list = home.LogFile().parent_path() / "blacklist.txt";
    fs::create_directories(list.parent_path());
    ASSERT_EQ(mkfifo(list.c_str(), 0600), 0);
    bench::FakeGui fake;
    CServerProgram program;
    ASSERT_EQ(program.Start(), 1);
    CMainWnd& core = *program.Core();
    const std::string line =
        "Blacklist not read, no rule applies: " + list.string() + " is not a regular file (a FIFO)";
    int shown = 0;
    for (const LogLine& l : core.Log().Ring().Lines()) {
        if (l.text.find(line) == std::string::npos) continue;
        ++shown;
        EXPECT_TRUE(l.highlight);
    }
    EXPECT_EQ(shown, 1);

    fake.runModal = [](platform::gui::Dialog& d) {
        d.ClickItem(kServReloadBlacklist);
        return platform::gui::kIdCancel;
    };
    program.Window()->OnServerSettings();
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].text, line + "\n\n0 rules imported.");
    EXPECT_EQ(CountLines(core, line), 2);
    program.Finish();
}

}  // namespace
}  // namespace server::testing
