#include "ui/display/tests/display_fixture.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/gui/testbench/gui_bench.h"
#include "ui/display/tests/synthetic_band.h"

namespace {

using namespace platform::gui;

// A controller whose main spectrum queue is a worker thread: it calls the display's callback
// with the queue's lock held, with spectra of the size last set, as the engine's queue does.
class ThreadedDsp : public CFakeTolvaneDsp {
public:
    using CFakeTolvaneDsp::CFakeTolvaneDsp;
    std::atomic<int> frames{0};

    int LockMainSpectrum() override {
        queue_.lock();
        return 1;
    }
    int UnlockMainSpectrum() override {
        queue_.unlock();
        return 1;
    }
    int SetMainSpectrumCallback(SpectrumCallback callback, void* user) override {
        std::lock_guard hold(queue_);
        callback_ = callback;
        user_ = user;
        return 1;
    }
    int SetMainFFTSize(int size, int, int) override {
        std::lock_guard hold(queue_);
        size_ = size;
        return 1;
    }

    void Start() {
        worker_ = std::thread([this] {
            SyntheticBand band(1);
            for (int k = 0; !stop_.load() && k < 1000000; ++k) {
                std::lock_guard hold(queue_);
                if (band.n != size_) band = SyntheticBand(size_);
                const auto s = band.Spectrum(k);
                if (callback_ != nullptr) callback_(s.data(), size_, 125.0, user_);
                ++frames;
            }
        });
    }
    void Stop() {
        stop_ = true;
        worker_.join();
    }

private:
    std::recursive_mutex queue_;
    SpectrumCallback callback_ = nullptr;
    void* user_ = nullptr;
    int size_ = 0;
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

TEST(DisplayThreads, SpectraOnAWorkerWhileTheGuiChangesMarkersModeAndSize) {
    Wnd top;
    // Windows under 96 rows: the toolkit blends taller images on a thread pool of its own,
    // whose hand-overs the sanitizer cannot see into.
    ASSERT_TRUE(top.Create(nullptr, {0, 0, 300, 90}, 0, "host", WndStyle::kTopLevel));
    CStatus status;
    status.MainWidthIdx = 8;
    status.MainFFTIdx = 8;
    ThreadedDsp dsp(&status);
    FakeOwner owner;
    CDisplay2 d;
    ASSERT_TRUE(d.Create(&status, {0, 0}, {0, 0, 0, 0}, {240, 60}, &top, &owner, 102));
    top.Show(ShowCmd::kShow);
    d.SetDsp(&dsp);
    dsp.SetMainSpectrumCallback(d.GetSpectrumCallback(), static_cast<CDisplay2View*>(&d));
    // Text is shaped once on this thread first, as the program does at start-up: the shaping
    // library's caches are not the display's to guard.
    d.AddMarker(100);
    d.Plot().SetPointerPos({200, 30});
    d.Plot().SetNoData(false);
    {
        SyntheticBand band(1024);
        const auto s = band.Spectrum(0);
        dsp.LockMainSpectrum();
        CDisplay2::SpectrumCallback(s.data(), 1024, 125.0, static_cast<CDisplay2View*>(&d));
        dsp.UnlockMainSpectrum();
    }

    dsp.Start();
    for (int i = 0; i < 120; ++i) {
        const int before = dsp.frames.load();
        switch (i % 8) {
        case 0: d.AddMarker(5 + 7 * i % 230); break;
        case 1: d.SetDisplayFunction(1); break;
        case 2: d.SetMarkerDelta(i % 16 == 2); break;
        case 3:
            status.MainWidthIdx = status.MainWidthIdx == 8 ? 7 : 8;  // N 1024 <-> 2048
            d.Reconfigure();
            break;
        case 4: d.SetDisplayFunction(0); break;
        case 5: d.SetMaxHold(i % 16 == 5); break;
        case 6: d.ClearMarkers(); break;
        case 7:
            d.Plot().SetPointerPos({(37 * i) % 240, 30});
            d.UpdateTimeLabelsAt(1765627200 + i);
            break;
        }
        ASSERT_TRUE(bench::PumpUntil([&] { return dsp.frames.load() > before; }, 20000)) << i;
    }
    dsp.Stop();
    bench::Pump();
    EXPECT_GE(dsp.frames.load(), 120);
    EXPECT_GE(d.Plot().FramesFinished(), 120u);
    EXPECT_GT(d.Plot().FramesPainted(), 0u);  // the GUI thread copied frames under the plot's lock
    EXPECT_EQ(d.Trace(0).Count(), d.Bins());
}

}  // namespace

namespace {

TEST(DisplayThreads, AReconfigureFromAnotherThreadRunsOnTheGuiThread) {
    MainDisplayHost host;
    CDisplay2& d = host.display;
    host.status.MainWidthIdx = 7;  // N 2048 from now on
    host.dsp.log.Clear();
    std::thread receive([&] { d.Reconfigure(); });
    receive.join();
    EXPECT_EQ(host.dsp.log.Count("SetMainFFTSize"), 0);
    EXPECT_EQ(d.Bins(), 1024);
    ASSERT_TRUE(platform::gui::bench::PumpUntil([&] { return d.Bins() == 2048; }));
    EXPECT_EQ(host.dsp.log.Count("SetMainFFTSize"), 1);
    EXPECT_EQ(d.Trace(0).Count(), 2048);
}

}  // namespace
