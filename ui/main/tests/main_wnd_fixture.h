#pragma once
// A created main window over an empty data folder, bound to the recording fake controller,
// with its system moves and resizes recorded instead of started.
//
// The controller fake comes first: the receiver's headers use a name that the toolkit's
// headers define as a macro.
#include "engine/control/tests/fake_dsp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/gui/testbench/gui_bench.h"
#include "ui/main/main_wnd.h"

namespace ui::mainwnd::testing {

struct RecordingMainWnd : CMainWnd {
    using CMainWnd::CMainWnd;
    std::vector<unsigned> resizes;
    int moves = 0;
    void BeginSystemMove() override { ++moves; }
    void BeginSystemResize(unsigned edges) override { resizes.push_back(edges); }
};

inline ui::DbPaths EmptyDataFolder() {
    const auto dir = std::filesystem::temp_directory_path() / "tolvane-main-wnd-test";
    std::filesystem::create_directories(dir);
    return {dir, dir};
}

struct MainWndTest : ::testing::Test {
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
