// The server window: its look with a fixed status, updates reported from other threads, its
// buttons, and the dialogs it opens from the About box.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <string>
#include <thread>

#include "platform/gui/dialog.h"
#include "platform/gui/gui_system.h"
#include "platform/gui/gui_thread.h"
#include "platform/gui/testbench/fake_gui.h"
#include "platform/gui/testbench/golden.h"
#include "platform/gui/testbench/gui_bench.h"
#include "resources/strings/server_strings.h"
#include "server/ui/about_dlg.h"
#include "server/ui/dlg_serv_settings.h"
#include "server/ui/main_wnd_view.h"
#include "server/ui/tests/fake_view_core.h"

namespace server::testing {
namespace {

using platform::gui::Dialog;
using platform::gui::kIdCancel;
using platform::gui::kIdOk;
using platform::gui::Point;
namespace bench = platform::gui::bench;

// core is declared before view, so it is built first and destroyed last, and it outlives the
// window that holds a reference to it. closed counts the close callback the view is given.
struct Window {
    FakeViewCore core;
    int closed = 0;
    CMainWndView view{core, [this] { ++closed; }};
    Window() {
        EXPECT_EQ(view.Create(40, 30), 1);
        view.Show(platform::gui::ShowCmd::kShow);
    }
};

TEST(ServerWindow, ShowsItsStatusAndLogOnTheSkin) {
    Window w;
    for (int i = 1; i <= 40; ++i)
        w.core.ring.Add("2026/12/13 04:16:" + std::to_string(10 + i) + " Event " + std::to_string(i), i % 5 == 0);
    w.view.Refresh();
    EXPECT_EQ(w.view.Title(), server_text::kAppTitle);
    EXPECT_EQ(w.view.WindowRect().left, 40);
    EXPECT_EQ(w.view.WindowRect().top, 30);
    EXPECT_EQ(w.view.WindowRect().Width(), 550);
    EXPECT_EQ(w.view.WindowRect().Height(), 515);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(w.view.Label(i).Text(), w.core.labels[i]) << i;
    EXPECT_EQ(w.view.LogPane().VisibleLines(), 34);  // (446 - 3) / 13
    // The grab is converted to RGB32 so the golden comparison does not depend on the widget's
    // native pixel format.
    const QImage shot = w.view.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_MATCHES_GOLDEN(shot, "server-window");
}

TEST(ServerWindow, TakesChangesReportedFromOtherThreadsOnTheGuiThread) {
    Window w;
    // The worker changes label 4 and then adds a line; each step calls the window's listener from
    // this non-GUI thread.
    std::thread worker([&] {
        w.core.SetLabel(4, "04:16:12");
        w.core.AddLine("Server started", true);
    });
    worker.join();
    // Nothing changed on the window before the GUI thread ran the posted refresh.
    EXPECT_EQ(w.view.Label(4).Text(), "04:16:11");
    // Runs the GUI event loop until the refresh posted by the listener has applied the new label.
    EXPECT_TRUE(bench::PumpUntil([&] { return w.view.Label(4).Text() == "04:16:12"; }));
    // The ring starts empty, so exactly one line means only the worker's line arrived.
    ASSERT_EQ(w.core.ring.Lines().size(), 1u);
}

TEST(ServerWindow, ExitShutsTheCoreDownOnceAndStopsListening) {
    Window w;
    ASSERT_TRUE(w.core.HasListener());
    // Exit must shut the core down, call the close callback and clear the listener. Clearing the
    // listener leaves later core reports with no window to reach.
    w.view.SendCommand(CMainWndView::kExitButton, platform::gui::kBnClicked);
    EXPECT_EQ(w.core.shutdowns, 1);
    EXPECT_EQ(w.closed, 1);
    EXPECT_FALSE(w.core.HasListener());
    EXPECT_FALSE(w.view.IsVisible());
    // A second Exit click must not shut the core down again.
    w.view.SendCommand(CMainWndView::kExitButton, platform::gui::kBnClicked);
    EXPECT_EQ(w.core.shutdowns, 1);
}

TEST(ServerWindow, KeepsWhereTheWindowWasMovedAsItsPosition) {
    Window w;
    // Drops whatever position Create and Show reported, so only the move's report is checked.
    w.core.positions.clear();
    // The rectangle is 550 by 515, the window's own size, so only its origin changes; the last
    // report must be that origin.
    w.view.Move(platform::gui::Rect{200, 150, 750, 665});
    bench::Pump();
    ASSERT_FALSE(w.core.positions.empty());
    EXPECT_EQ(w.core.positions.back(), std::make_pair(200, 150));
}

TEST(ServerWindow, TitleKeysLeaveTheDoubleClickIntervalAlone) {
    Window w;
    bench::Activate(w.view);
    const int before = platform::gui::DoubleClickTimeMs();
    // Focus goes to each title button in turn and then back to the window; the system double-click
    // interval must stay unchanged throughout.
    for (int id : {CMainWndView::kAboutButton, CMainWndView::kMinimizeButton, CMainWndView::kExitButton}) {
        w.view.ChildById(id)->SetFocus();
        bench::Pump();
        EXPECT_EQ(platform::gui::DoubleClickTimeMs(), before) << id;
    }
    w.view.SetFocus();
    bench::Pump();
    EXPECT_EQ(platform::gui::DoubleClickTimeMs(), before);
}

TEST(ServerWindow, MinimiseButtonMinimises) {
    Window w;
    w.view.SendCommand(CMainWndView::kMinimizeButton, platform::gui::kBnClicked);
    bench::Pump();
    EXPECT_TRUE(w.view.IsIconic());
}

// The About box shows the core's identity with the software settings button hidden, and its
// "Server Settings" button leads to the server settings dialog.
TEST(ServerWindow, AboutBoxShowsTheIdentityAndOpensTheServerSettings) {
    // Three identities: a full one, one with an empty serial and a non-Intel processor, and one
    // with both serial and hardware version empty.
    const struct {
        const char* what;
        AboutTexts identity;
    } cases[] = {
        {"present", {"00042-0A0B-0C0D-0E0F", "1.2", "v2.0a", "3.10", true}},
        {"pre-production", {"", "Pre-production unit", "v2.0a", "3.10", false}},
        {"none", {"", "", "v2.0a", "0.0", true}},
    };
    for (const auto& c : cases) {
        Window w;
        w.core.identity = c.identity;
        bench::FakeGui fake;
        std::vector<std::string> titles;
        // Stands in for each modal run. The first dialog is the About box; clicking its Server
        // Settings button opens the settings dialog inside this same hook, which records a second
        // title.
        fake.runModal = [&](Dialog& d) {
            titles.push_back(d.Title());
            if (titles.size() == 1) {
                EXPECT_EQ(d.Title(), server_text::kAboutTitle) << c.what;
                EXPECT_EQ(d.ItemText(CAboutDlg::kSerialNumber), c.identity.serialNumber) << c.what;
                EXPECT_EQ(d.ItemText(CAboutDlg::kHardwareVersion), c.identity.hardwareVersion) << c.what;
                EXPECT_EQ(d.ItemText(CAboutDlg::kSoftwareVersion), "v2.0a") << c.what;
                EXPECT_EQ(d.ItemText(CAboutDlg::kLibraryVersion), c.identity.libraryVersion) << c.what;
                EXPECT_EQ(d.ItemText(CAboutDlg::kCpuType), c.identity.intelProcessor ? "Intel" : "Non Intel");
                EXPECT_TRUE(d.Item(CAboutDlg::kSoftwareSettings)->isHidden()) << c.what;
                EXPECT_FALSE(d.Item(CAboutDlg::kServerSettings)->isHidden()) << c.what;
                EXPECT_EQ(d.ItemText(CAboutDlg::kServerSettings), server_text::kAboutServerSettings);
                d.ClickItem(CAboutDlg::kServerSettings);
            }
            // Cancelling both dialogs means the settings dialog has no values to apply.
            return kIdCancel;
        };
        w.view.SendCommand(CMainWndView::kAboutButton, platform::gui::kBnClicked);
        ASSERT_EQ(titles.size(), 2u) << c.what;
        EXPECT_EQ(titles[1], " Tolvane Server Settings");
        EXPECT_TRUE(w.core.applied.empty());  // the settings dialog was cancelled
    }
}

TEST(ServerWindow, AboutBoxClosedWithOkOpensNothing) {
    Window w;
    bench::FakeGui fake;
    int opened = 0;
    // Clicking OK in the About box must close it without a nested dialog, so opened stays at 1.
    fake.runModal = [&](Dialog& d) {
        ++opened;
        d.ClickItem(kIdOk);
        return kIdCancel;
    };
    w.view.SendCommand(CMainWndView::kAboutButton, platform::gui::kBnClicked);
    EXPECT_EQ(opened, 1);
}

}  // namespace
}  // namespace server::testing
