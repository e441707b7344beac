// The spectrum queue against what a display and a hostile allocator do to it: a resize from
// inside the display callback, a frame that whole blocks do not fill, and an interval set
// while the queue starts.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "engine/dsp/framework/tests/dsp_test_blocks.h"
#include "engine/dsp/spectrum/spectrum_estimator.h"
#include "engine/dsp/spectrum/spectrum_queue.h"
#include "platform/fp_mode.h"
#include "primitives/aligned_memory.h"
#include "testsupport/random_vectors.h"

namespace {

constexpr double kRateKHz = 2000.0;

// Collects the spectra and lets the test wait for them; optionally resizes the queue from
// inside the callback, alternating between two sizes.
struct Display {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::vector<double>> spectra;
    CDspFFTQueue* resizeFrom = nullptr;
    int sizes[2] = {0, 0};
    bool flushToZero = false;  // the worker's floating-point mode

    static void Callback(const double* db, int32_t n, double, void* user) {
        auto* self = static_cast<Display*>(user);
        std::vector<double> spectrum(db, db + n);  // a resize frees db
        if (self->resizeFrom != nullptr) {
            self->resizeFrom->SetFFTSize(self->sizes[self->spectra.size() % 2], 1);
        }
        std::lock_guard<std::mutex> hold(self->mutex);
        self->flushToZero = platform::IsRealTimeFloatingPointMode();
        self->spectra.push_back(std::move(spectrum));
        self->arrived.notify_all();
    }
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> hold(mutex);
        return arrived.wait_for(hold, std::chrono::seconds(30),
                                [&] { return spectra.size() >= count; });
    }
};

// The callback frees the frame the worker holds; the worker must neither touch it nor apply
// the old frame's bookkeeping (overlap and hop) to the new one.
TEST(SpectrumQueueFaults, SurvivesAResizeFromTheCallback) {
    constexpr int kBlock = 128;
    Display display;
    dsptest::Head head(kBlock);
    CDspFFTQueue queue;
    head.Connect(&queue);
    ASSERT_TRUE(queue.Start(kBlock, 4096));
    display.resizeFrom = &queue;
    display.sizes[0] = 4096;
    display.sizes[1] = 1024;
    queue.SetCallback(&Display::Callback, &display);
    head.SetSampleRate(kRateKHz);
    ASSERT_EQ(queue.SetFFTSize(1024, 1), 8);
    queue.SetFramesPerOutput(3);  // overlapping frames: the move after each frame runs
    // A resize drops what is queued. Each round's blocks are queued under the lock, so the
    // worker finds all of them (one frame of the larger size) behind the last resize.
    for (int round = 0; round < 6; ++round) {
        queue.Lock();
        for (int b = 0; b < 32; ++b) head.Push(testsupport::randomComplex(kBlock, 7 + b));
        queue.Unlock();
        ASSERT_TRUE(display.WaitFor(round + 1)) << round;
    }
    queue.Stop();
    std::lock_guard<std::mutex> hold(display.mutex);
    for (size_t i = 0; i < display.spectra.size(); ++i) {
        // Frame i was computed at the size the callback of frame i - 1 chose.
        const size_t size = i == 0 ? 1024u : static_cast<size_t>(display.sizes[(i - 1) % 2]);
        ASSERT_EQ(display.spectra[i].size(), size) << i;
        for (const double v : display.spectra[i]) ASSERT_TRUE(std::isfinite(v)) << i;
    }
}

// Allocations the library makes while this is installed come back full of NaN.
void* NanFilledAllocate(size_t bytes) {
    void* p = std::malloc(bytes);
    if (p != nullptr) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (size_t i = 0; i + sizeof(double) <= bytes; i += sizeof(double)) {
            std::memcpy(static_cast<char*>(p) + i, &nan, sizeof nan);
        }
    }
    return p;
}

// 1000-sample blocks leave 24 of 1024 points unfilled: they are transformed as zeros, never
// as whatever the allocator left there. The worker runs with subnormal numbers flushed.
TEST(SpectrumQueueFaults, TransformsOnlySamplesItWrote) {
    constexpr int kBlock = 1000;
    Display display;
    dsptest::Head head(kBlock);
    CDspFFTQueue queue;
    head.Connect(&queue);
    ASSERT_TRUE(queue.Start(kBlock, 64));
    queue.SetCallback(&Display::Callback, &display);
    head.SetSampleRate(kRateKHz);
    const VspMemHooks saved = own_vsp_MemHooks;
    own_vsp_MemHooks.allocate = NanFilledAllocate;
    const int blocksPerFrame = queue.SetFFTSize(1024, 1);
    own_vsp_MemHooks = saved;
    ASSERT_EQ(blocksPerFrame, 1);
    queue.SetFramesPerOutput(1);
    const std::vector<Vsp64fc> block = testsupport::randomComplex(kBlock, 3);
    head.Push(block);
    ASSERT_TRUE(display.WaitFor(1));
    queue.Stop();

    std::vector<Vsp64fc> frame(block);
    frame.resize(1024, Vsp64fc{0.0, 0.0});
    CFFT fft;
    ASSERT_EQ(fft.Init(1024, frame.data(), 1), 1);
    fft.Transform();
    const double* expected = fft.GetPowerDb();
    std::lock_guard<std::mutex> hold(display.mutex);
    EXPECT_TRUE(display.flushToZero);
    ASSERT_EQ(display.spectra[0].size(), 1024u);
    for (int k = 0; k < 1024; ++k) ASSERT_EQ(display.spectra[0][k], expected[k]) << k;
}

// Start writes the block length under the lock; SetInterval, from the user interface, reads
// it under the lock too.
TEST(SpectrumQueueFaults, SetIntervalDuringStartIsNoRace) {
    constexpr int kBlock = 128;
    dsptest::Head head(kBlock);
    CDspFFTQueue queue;
    head.Connect(&queue);
    head.SetSampleRate(kRateKHz);
    std::thread starter([&] { EXPECT_TRUE(queue.Start(kBlock, 64)); });
    for (int i = 0; i < 200; ++i) queue.SetInterval(0.01);
    starter.join();
    queue.SetInterval(kBlock * 10 / (kRateKHz * 1000.0));
    EXPECT_NEAR(queue.GetInterval(), kBlock * 10 / (kRateKHz * 1000.0), 1e-15);
    queue.Stop();
}

}  // namespace
