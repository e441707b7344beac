/*
 * Streams passband spectra from a worker thread into the passband display while the GUI thread
 * changes it, for ThreadSanitizer to check. The fake controller's worker calls the display's
 * callback while holding the same recursive mutex that LockSecSpectrum and UnlockSecSpectrum take,
 * so the display's own locking meets a real second thread. Each GUI step waits until the worker
 * delivers another frame. A second test checks that a Reconfigure called on another thread has its
 * effect only once the GUI thread runs it.
 */
#include "ui/display/tests/display_fixture.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/gui/testbench/gui_bench.h"
#include "ui/controls/forwarded_wheel.h"
#include "ui/display/display_sec.h"
#include "ui/display/tests/synthetic_band.h"

namespace {

using namespace platform::gui;

// A controller whose passband spectrum queue is a worker thread: it calls the display's
// callback with the queue's lock held, as the engine's queue does.
class ThreadedSecDsp : public CFakeTolvaneDsp {
public:
    using CFakeTolvaneDsp::CFakeTolvaneDsp;
    std::atomic<int> frames{0};

    // A recursive mutex lets a thread that already holds the queue take it again.
    int LockSecSpectrum() override {
        queue_.lock();
        return 1;
    }
    int UnlockSecSpectrum() override {
        queue_.unlock();
        return 1;
    }
    int SetSecSpectrumCallback(SpectrumCallback callback, void* user) override {
        // Callback and user are swapped under the queue lock, so the worker never pairs one
        // registration's callback with another's pointer.
        std::lock_guard hold(queue_);
        callback_ = callback;
        user_ = user;
        return 1;
    }

    void Start() {
        worker_ = std::thread([this] {
            SyntheticBand band(CDisplaySec::kBins);
            // The count bound ends the worker even if Stop is never called.
            for (int k = 0; !stop_.load() && k < 1000000; ++k) {
                // The lock is taken per frame and dropped between frames, so the GUI thread's lock
                // calls can get in.
                std::lock_guard hold(queue_);
                const auto s = band.Spectrum(k);
                if (callback_ != nullptr) callback_(s.data(), CDisplaySec::kBins, 12.8, user_);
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
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

TEST(PassbandDisplayThreads, SpectraOnAWorkerWhileTheGuiMovesEdgesNotchAndLabels) {
    Wnd top;
    // Windows under 96 rows: the toolkit blends taller images on a thread pool of its own,
    // whose hand-overs the sanitizer cannot see into.
    ASSERT_TRUE(top.Create(nullptr, {0, 0, 300, 90}, 0, "host", WndStyle::kTopLevel));
    CStatus status;
    ThreadedSecDsp dsp(&status);
    dsp.secSpectrumRateKHz = 12.8;
    FakeOwner owner;
    CDisplaySec d;
    ASSERT_TRUE(d.Create(&status, {0, 0}, {0, 0, 0, 0}, {204, 60}, &top, &owner, 1013));
    top.Show(ShowCmd::kShow);
    d.SetDsp(&dsp);
    dsp.SetSecSpectrumCallback(d.GetSpectrumCallback(), static_cast<CDisplaySecView*>(&d));
    // Both texts are shaped once on this thread first, as at start-up: the shaping library's
    // caches are not the display's to guard.
    d.SetAmRejection(1);
    // Each text and the AM-rejection state are drawn once on this thread before the worker starts,
    // with the callback called under the queue lock as the worker calls it.
    for (double hz : {2400.0, 999.9}) {
        d.SetBandwidthText(hz);
        SyntheticBand band(CDisplaySec::kBins);
        const auto s = band.Spectrum(0);
        dsp.LockSecSpectrum();
        d.GetSpectrumCallback()(s.data(), CDisplaySec::kBins, 12.8, static_cast<CDisplaySecView*>(&d));
        dsp.UnlockSecSpectrum();
    }

    dsp.Start();
    // 96 steps run the six changes 16 times; the i % 12 tests alternate each change's value from
    // one round to the next.
    for (int i = 0; i < 96; ++i) {
        const int before = dsp.frames.load();
        switch (i % 6) {
        case 0: d.SetPassband(-0.1 - 0.001 * i, 0.2); break;
        case 1: d.SetBandwidthText(i % 12 == 1 ? 2400.0 : 999.9); break;
        case 2: d.SetAmRejection(i % 12 == 2); break;
        case 3: d.Reconfigure(); break;
        case 4:
            d.SendMessage(ui::controls::kWmForwardedWheel, MakeWheelWParam(i % 12 == 4 ? 120 : -120, 0));
            break;
        case 5:
            d.OnPlotDoubleClick(kMkControl, 50 + i, 30);  // the notch
            d.OnPlotMouseMove(0, 40 + i, 30);
            break;
        }
        // Each change must overlap at least one new frame from the worker.
        ASSERT_TRUE(bench::PumpUntil([&] { return dsp.frames.load() > before; }, 20000)) << i;
    }
    dsp.Stop();
    bench::Pump();
    // At least one finished frame per step.
    EXPECT_GE(d.Plot().FramesFinished(), 96u);
    EXPECT_GT(d.Plot().FramesPainted(), 0u);
}

TEST(PassbandDisplayThreads, AReconfigureFromAnotherThreadRunsOnTheGuiThread) {
    Wnd top;
    ASSERT_TRUE(top.Create(nullptr, {0, 0, 300, 90}, 0, "host", WndStyle::kTopLevel));
    CStatus status;
    CFakeTolvaneDsp dsp(&status);
    FakeOwner owner;
    CDisplaySec d;
    ASSERT_TRUE(d.Create(&status, {0, 0}, {0, 0, 0, 0}, {204, 60}, &top, &owner, 1013));
    d.SetDsp(&dsp);
    // Clearing the log leaves only the calls of the reconfiguration to count.
    dsp.log.Clear();
    std::thread receive([&] { d.Reconfigure(); });
    receive.join();
    // Right after the other thread returns, no size call has been made yet; it comes once events
    // are pumped on this thread.
    EXPECT_EQ(dsp.log.Count("SetSecFFTSize"), 0);
    ASSERT_TRUE(bench::PumpUntil([&] { return dsp.log.Count("SetSecFFTSize") == 1; }));
}

}  // namespace
