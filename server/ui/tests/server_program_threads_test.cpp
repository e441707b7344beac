// The server program's window while the server's own threads run: the accept thread and the
// control loop report to it, and it reads from them and acts on them, from the GUI thread.
// The window is kept hidden here: painting a window this size makes the toolkit convert its
// image on threads of its own, which the race checker cannot see into.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "platform/gui/testbench/fake_gui.h"
#include "platform/gui/testbench/gui_bench.h"
#include "server/ui/server_program.h"
#include "server/ui/tests/program_fixture.h"

namespace server::testing {
namespace {

namespace bench = platform::gui::bench;

TEST(ServerProgramThreads, TheWindowFollowsTheServerThreadsAndEndsThem) {
    ScopedProgramHome home;
    const int port = FreeLoopbackPort();
    WriteSettings(home, port);
    bench::FakeGui fake;
    CServerProgram program;
    ASSERT_EQ(program.Start(), 1);
    CMainWndView& window = *program.Window();
    window.Show(platform::gui::ShowCmd::kHide);
    CMainWnd& core = *program.Core();
    ASSERT_TRUE(bench::PumpUntil([&] { return LogHas(core, "Server started"); }, 10000));

    // A client comes and goes on a thread of its own while the GUI thread keeps refreshing.
    std::thread client([port] {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        if (Connect(s, port)) {
            char byte;
            recv(s, &byte, 1, 0);  // the server's greeting
        }
        close(s);
    });
    EXPECT_TRUE(bench::PumpUntil([&] { return LogHas(core, "] dropped"); }, 10000));
    client.join();
    EXPECT_TRUE(LogHas(core, "] accepted"));
    bench::Pump();
    EXPECT_EQ(window.Label(2).Text(), "125 kS/s");

    window.SendCommand(CMainWndView::kExitButton, platform::gui::kBnClicked);
    EXPECT_TRUE(program.Closed());
    program.Finish();
    EXPECT_NE(ReadAll(home.SettingsFile()).find("ServerNickName=Loopback"), std::string::npos);
    EXPECT_TRUE(fake.boxes.empty());
}

}  // namespace
}  // namespace server::testing
