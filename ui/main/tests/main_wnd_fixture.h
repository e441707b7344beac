#pragma once
// A created main window over an empty data folder, and settings and runtime folders of its
// own, bound to the recording fake controller, with its system moves and resizes recorded
// instead of started.
//
// The controller fake comes first: the receiver's headers use a name that the toolkit's
// headers define as a macro.
#include "engine/control/tests/fake_dsp.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/gui/testbench/gui_bench.h"
#include "platform/tests/config_home_fixture.h"
#include "testsupport/runtime_folder.h"
#include "ui/main/main_wnd.h"

namespace ui::mainwnd::testing {

struct RecordingMainWnd : CMainWnd {
    using CMainWnd::CMainWnd;
    std::vector<unsigned> resizes;
    int moves = 0;
    void BeginSystemMove() override { ++moves; }
    void BeginSystemResize(unsigned edges) override { resizes.push_back(edges); }
};

// A data folder of this test process's own, removed when the process ends: ctest runs the
// cases side by side, each in a process of its own, and some save memory banks there.
inline ui::DbPaths EmptyDataFolder() {
    struct Folder {
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("tolvane-main-wnd-test-" + std::to_string(getpid()));
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    std::filesystem::create_directories(folder.path);
    return {folder.path, folder.path};
}

struct MainWndTest : ::testing::Test {
    // The window takes the lowest instance number free in $XDG_RUNTIME_DIR, which a copy of
    // the program running beside the tests would otherwise hold, and reads what the user's
    // settings file names (the control port's serial device, say) where the program keeps it.
    testsupport::ScopedRuntimeFolder runtime;
    platform::testing::ScopedConfigHome configHome;
    std::unique_ptr<RecordingMainWnd> w = std::make_unique<RecordingMainWnd>(EmptyDataFolder());
    CStatus& s = w->Settings();
    std::unique_ptr<CFakeTolvaneDsp> dsp;

    void SetUp() override {
        s.X = 40;
        s.Y = 30;
        s.W = kBaseWidth;
        s.H = kBaseHeight;
        s.DdcSamplingRateIdx = 0;
        s.CurrentRateKsps = 125.0;
        s.MainFFTIdx = 8;
        s.MainWidthIdx = 8;
        s.MainFFTPhasesIdx = 0;
        s.CenterFreq = 7100000;
        ASSERT_EQ(w->Create(), 1);
        dsp = std::make_unique<CFakeTolvaneDsp>(&s);
        w->SetDsp(dsp.get());
        w->MainDisplay().Reconfigure();
        w->Show(platform::gui::ShowCmd::kShow);
        platform::gui::bench::Pump();
    }
    void TearDown() override {
        w->SetDsp(nullptr);
        w->Destroy();
    }
    // Resizes the client area as the window system would, and lets the events through.
    void ResizeTo(int cx, int cy) {
        const auto r = w->WindowRect();
        w->Move({r.left, r.top, r.left + cx, r.top + cy});
        platform::gui::bench::Pump();
    }
    platform::gui::Rect ChildRect(platform::gui::Wnd& c) {
        const auto tl = w->ScreenToClient({c.WindowRect().left, c.WindowRect().top});
        const auto cr = c.ClientRect();
        return {tl.x, tl.y, tl.x + cr.Width(), tl.y + cr.Height()};
    }
};

}  // namespace ui::mainwnd::testing
