// Acceptance checks 1 and 2: the counter stream arrives whole at every rate, and a scene
// carrier shows in the main spectrum at the bin its offset from CenterFreq implies, with the
// control block holding the tuning word of the tuned frequency.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "engine/acceptance/tests/acceptance_rig.h"
#include "engine/receiver/acq_board_tables.h"
#include "engine/receiver/usb_block.h"
#include "engine/receiver/usblib/stream_entries.h"

namespace acceptance {
namespace {

// Checks the counter stream the board pushes: sample k is I = k mod 2^23, Q = -I (24-bit
// two's complement), so a lost, repeated or reordered sample breaks the sequence.
class CounterCheck : public CDspConsumer {
public:
    CounterCheck() : CDspConsumer(kDspType64fc, 0, 1024) {}
    void OnSampleRateChanged() override {}
    const char* GetName() const override { return "CounterCheck"; }
    void Consume() override {
        const auto* x = static_cast<const Vsp64fc*>(InputBuffer().GetData());
        std::lock_guard hold(lock_);
        for (int i = 0; i < InputBuffer().GetBlockLength(); ++i) {
            const auto raw = [](double part) {
                return static_cast<std::int32_t>(std::lround(part / kUsbSampleScale / 256.0));
            };
            // The lowest bit of a block's first I carries the overload mark.
            const std::int32_t expected = static_cast<std::int32_t>(count_ & 0x7FFFFF);
            std::int32_t re = raw(x[i].re);
            if (count_ % 1024 == 0) re &= ~1;
            const std::int32_t want = count_ % 1024 == 0 ? (expected & ~1) : expected;
            // Q = -I in 24 bits: -(2^23 - 1) .. 0, sign-extended.
            if (re != want || raw(x[i].im) != -expected) ++errors_;
            ++count_;
        }
        changed_.notify_all();
        CDspConsumer::Consume();
    }
    bool WaitFor(std::uint64_t samples) {
        std::unique_lock hold(lock_);
        return changed_.wait_for(hold, std::chrono::seconds(60), [&] { return count_ >= samples; });
    }
    std::uint64_t Count() { std::lock_guard hold(lock_); return count_; }
    std::uint64_t Errors() { std::lock_guard hold(lock_); return errors_; }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::uint64_t count_ = 0;
    std::uint64_t errors_ = 0;
};

// The counter at each rate for 1 s of signal (10 s in the long form): every sample once and
// in order from the stream's first sample, and the library's counters of short transfers and
// failures, its fault and the board's drops at zero. Expected: a whole number of transfers of
// 1024 x 2^r samples, at least `seconds x rate` samples.
TEST(StreamIntegrity, CounterStreamArrivesWholeAtEveryRate) {
    const double seconds = SignalSeconds(0.25, 10.0);
    for (int r = 0; r < 5; ++r) {
        SCOPED_TRACE(testing::Message() << "r=" << r);
        AcceptanceRig rig(nullptr);
        HarnessSetup setup;
        setup.rateIndex = r;
        CounterCheck check;
        // The check takes the chain's place at the head before the stream starts.
        ASSERT_EQ(rig.harness->Start(setup), 1) << rig.harness->FailedStep();
        CAcqBoard& board = rig.harness->Board();
        board.Stop();
        CDspConsumer* chain = board.GetDownstream();
        board.Lock();
        board.Connect(&check);
        board.Unlock();
        ASSERT_EQ(board.Start(""), 1);
        const auto samples = static_cast<std::uint64_t>(seconds * InputRateHz(r));
        ASSERT_TRUE(check.WaitFor(samples));
        board.Stop();
        EXPECT_EQ(check.Errors(), 0u);
        EXPECT_EQ(check.Count() % (1024u << r), 0u);  // whole transfers only
        TolvaneStreamStatus status = board.GetStreamStatus();
        EXPECT_EQ(status.shortTransfers, 0u);
        EXPECT_EQ(status.failed, 0u);
        EXPECT_EQ(status.fault, 0);
        // The library's counters start again with each stream. Every transfer the board took
        // reached the chain; one the library delivers while the board stops (the unpaced
        // stream runs on until then) is let go by design.
        EXPECT_GE(status.delivered * (1024u << r), check.Count());
        EXPECT_EQ(board.GetHeldDrops(), 0u);
        EXPECT_EQ(rig.sim->State(0).droppedBlocks, 0u);
        board.Lock();
        board.Connect(chain);
        board.Unlock();
    }
}

// The control block holds the tuning word of the tuned frequency at the ADC clock:
// round-toward-zero of f x 2^32 / 80 MHz, so 14 MHz gives 751 619 276 (0x2CCCCCCC).
TEST(Tuning, ControlBlockHoldsTheTuningWord) {
    struct Case { int centerHz; std::uint32_t word; };
    const Case cases[] = {
        {14000000, 751619276u},  // 14e6 x 2^32 / 80e6 = 751 619 276.8
        {7100000, 381178347u},   // 7.1e6 x 2^32 / 80e6 = 381 178 347.52
        {100000, 5368709u},      // 1e5 x 2^32 / 80e6 = 5 368 709.12
    };
    for (const Case& c : cases) {
        AcceptanceRig rig(nullptr);
        HarnessSetup setup;
        setup.centerHz = c.centerHz;
        ASSERT_EQ(rig.harness->Start(setup), 1) << rig.harness->FailedStep();
        EXPECT_EQ(rig.harness->Board().GetControlBlock().tuningWord, c.word) << c.centerHz;
        EXPECT_EQ(rig.sim->State(0).tuningWord, c.word) << c.centerHz;
    }
}

// A carrier 100 Hz above CenterFreq (the tuned frequency at offset 0), at r = 0: the main
// spectrum of n points over rate / 2^z puts zero frequency at bin n/2 and the carrier at
// n/2 + 100 / (rate / 2^z / n). The peak lies within one bin of it (the carrier falls between
// bins, and the window's main lobe is symmetric about it). Checked at zooms 0, 2, 5 and 8 (the
// long form: every zoom).
TEST(MainSpectrum, CarrierPeaksAtTheBinItsOffsetImpliesAtEachZoom) {
    constexpr int kCenter = 14000000;
    constexpr double kCarrierOffsetHz = 100.0;
    platform::SimScene scene;
    scene.carriers.push_back({kCenter + kCarrierOffsetHz, -30.0});
    const bool every = SignalSeconds(0, 1) > 0;
    for (int z = 0; z <= 8; ++z) {
        if (!every && z != 0 && z != 2 && z != 5 && z != 8) continue;
        SCOPED_TRACE(testing::Message() << "z=" << z);
        AcceptanceRig rig(&scene);
        HarnessSetup setup;
        setup.centerHz = kCenter;
        setup.mainZoom = z;
        setup.mainFftSize = 1024;
        ASSERT_EQ(rig.harness->Start(setup), 1) << rig.harness->FailedStep();
        // The first frames may hold blocks from before the zoom settled: take the third.
        ASSERT_TRUE(rig.harness->WaitForMainSpectra(3));
        double rateKHz = 0;
        const auto db = rig.harness->LastMainSpectrum(&rateKHz);
        ASSERT_FALSE(db.empty());
        EXPECT_NEAR(rateKHz, 125.0 / (1 << z), 1e-9);
        const double n = static_cast<double>(db.size());
        const double expected = n / 2 + kCarrierOffsetHz / (rateKHz * 1000.0 / n);
        const auto peak = std::max_element(db.begin(), db.end()) - db.begin();
        EXPECT_NEAR(static_cast<double>(peak), expected, 1.0);
    }
}

}  // namespace
}  // namespace acceptance
