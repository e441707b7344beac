// The main and passband displays on the local controller's real chain and spectrum queues,
// while samples stream and both workers deliver: the controller's refresh of each display and
// each display's own reconfiguration take a spectrum queue's lock and the chain's in one
// order, which ThreadSanitizer checks here (a run of both orders is a potential deadlock).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/control/local/tolvane_dsp_local.h"
#include "engine/control/tests/fake_dsp.h"
#include "engine/control/tolvane_out.h"
#include "engine/dsp/filters/sin_cos_table.h"
#include "engine/receiver/tests/fake_dsp_input.h"
#include "primitives/cpu_features.h"
#include "platform/gui/testbench/gui_bench.h"
#include "testsupport/signal_gen.h"
#include "testsupport/time_scale.h"
#include "ui/display/display2.h"
#include "ui/display/display_sec.h"
#include "ui/display/tests/display_fixture.h"

namespace {

using namespace platform::gui;

constexpr int kMostBlocks = 2000000;

// The main window's views: the two real displays.
class DisplaysWindow : public CMainWndView {
public:
    CDisplay2 main;
    CDisplaySec sec;
    CNullSMeterView meter;
    CRecordingNotifier notifier;
    CDisplay2View* GetMainDisplay() override { return &main; }
    CDisplaySecView* GetSecDisplay() override { return &sec; }
    CSMeterView* GetSMeter() override { return &meter; }
    CNotifier& GetNotifier() override { return notifier; }
    void SetAutoNotch(int) override {}
    void SetCwPeak(int) override {}
};

TEST(DisplayLockOrder, RefreshesAndReconfigurationsWhileSpectraStream) {
    // The chain's vector code picks its processor variant first, as the program does.
    vspStartUp();
    Wnd top;
    // Under 96 rows of paint, the displays side by side and covering the host's width: the
    // toolkit blends more rows than that (a host's row around two children counts for several)
    // on a thread pool of its own, whose hand-overs the sanitizer cannot see into.
    ASSERT_TRUE(top.Create(nullptr, {0, 0, 280, 90}, 0, "host", WndStyle::kTopLevel));
    CStatus status;
    status.MainWidthIdx = 8;
    status.MainFFTIdx = 8;
    status.MainFFTPhasesIdx = 0;
    CSinCosTable table;
    CFakeDspInput input(1024, 125.0);
    DisplaysWindow window;
    FakeOwner owner;
    owner.status = &status;
    CFakeTolvaneOut out(&window);
    // Goes first: it stops its workers and lets go of the stage before the windows go.
    CTolvaneDspLocal dsp(&status);
    ASSERT_EQ(dsp.BuildChain(&input, &table), 1);
    ASSERT_TRUE(window.main.Create(&status, {0, 0}, {0, 0, 0, 0}, {120, 60}, &top, &owner, 102));
    ASSERT_TRUE(window.sec.Create(&status, {120, 0}, {0, 0, 0, 0}, {160, 60}, &top, &owner, 1013));
    window.sec.SetMainDisplay(&window.main);
    window.main.SetSecDisplay(&window.sec);
    top.Show(ShowCmd::kShow);
    ASSERT_EQ(dsp.AttachOutput(&out), 1);
    dsp.SetMainSpectrumCallback(window.main.GetSpectrumCallback(), static_cast<CDisplay2View*>(&window.main));
    dsp.SetSecSpectrumCallback(window.sec.GetSpectrumCallback(), static_cast<CDisplaySecView*>(&window.sec));
    input.AnnounceRate();
    window.sec.SetDsp(&dsp);
    window.main.SetDsp(&dsp);
    dsp.SetSpectrumSource(0);
    // Text is shaped once on this thread first, as the program does at start-up: the shaping
    // library's caches are not the display's to guard.
    window.main.AddMarker(60);
    window.sec.SetBandwidthText(2400.0);
    bench::Pump();

    // The stream: a tone plus noise, unpaced, until told to stop (or a bound that only a hang
    // reaches).
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread stream([&] {
        const auto tone = testsupport::complexTone(1024 * 16, 125000.0, -3500.0, 0.01);
        const auto noise = testsupport::complexNoise(1024 * 16, 0.001, 7);
        std::vector<Vsp64fc> x(tone.size());
        for (size_t i = 0; i < x.size(); ++i) x[i] = {tone[i].re + noise[i].re, tone[i].im + noise[i].im};
        while (!stop.load() && blocks.load() < kMostBlocks) {
            input.Push(x.data() + 1024 * (blocks.load() % 16), 1024);
            blocks.fetch_add(1);
        }
    });

    // Both paths to each display, round after round, each round waiting for a frame of each
    // display: the controller's refreshes, and the displays' own reconfigurations (after a
    // change of span, source or size), with the main display following a retune as well.
    const std::uint64_t mainFrames = window.main.Plot().FramesFinished();
    const std::uint64_t secFrames = window.sec.Plot().FramesFinished();
    int rounds = 0;
    for (; rounds < 6; ++rounds) {
        const std::uint64_t main = window.main.Plot().FramesFinished();
        const std::uint64_t sec = window.sec.Plot().FramesFinished();
        owner.retuning = rounds % 3 == 2;
        ASSERT_EQ(dsp.RefreshMainDisplay(), 1);
        ASSERT_EQ(dsp.RefreshSecDisplay(), 1);
        status.MainFFTIdx = rounds % 2 == 0 ? 7 : 8;  // the span: zoom 1 or 0
        window.main.Reconfigure();
        window.sec.Reconfigure();
        window.main.UpdateScale();
        ASSERT_TRUE(bench::PumpUntil(
            [&] { return window.main.Plot().FramesFinished() > main && window.sec.Plot().FramesFinished() > sec; },
            static_cast<int>(testsupport::Scaled(std::chrono::milliseconds(60000)).count())))
            << rounds;
    }
    stop = true;
    stream.join();
    // The workers call into the displays no more (each call waits for a frame in progress).
    dsp.SetMainSpectrumCallback(nullptr, nullptr);
    dsp.SetSecSpectrumCallback(nullptr, nullptr);
    bench::Pump();
    EXPECT_GT(window.main.Plot().FramesFinished(), mainFrames);
    EXPECT_GT(window.sec.Plot().FramesFinished(), secFrames);
}

}  // namespace
