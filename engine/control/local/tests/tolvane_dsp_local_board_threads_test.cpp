// The local controller on the receiver's acquisition object while the simulated receiver
// streams unpaced: every operation is made on this thread while the library's stream thread
// pushes transfers through the chain, for ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "engine/control/local/tests/local_chain_rig.h"
#include "engine/control/local/tests/local_operations.h"
#include "engine/receiver/tests/acq_board_fixture.h"

namespace {

// Counts the audio blocks that reach the output stage and lets the test wait for some.
class CountingOut : public CTolvaneOut {
public:
    CountingOut(CMainWndView* window) : CTolvaneOut(window, nullptr) {}
    CDspConsumer* GetConsumer() override { return &consumer_; }
    bool WaitFor(int count) {
        std::unique_lock<std::mutex> hold(consumer_.m);
        return consumer_.cv.wait_for(hold, acq_test::kPatience,
                                     [&] { return consumer_.blocks >= count; });
    }
    int Blocks() {
        std::lock_guard<std::mutex> hold(consumer_.m);
        return consumer_.blocks;
    }

private:
    struct Consumer : CDspConsumer {
        Consumer() : CDspConsumer(kDspType64fc, 0, 512) {}
        void OnSampleRateChanged() override {}
        const char* GetName() const override { return "Counter"; }
        void Consume() override {
            {
                std::lock_guard<std::mutex> hold(m);
                ++blocks;
            }
            cv.notify_all();
            CDspConsumer::Consume();
        }
        std::mutex m;
        std::condition_variable cv;
        int blocks = 0;
    } consumer_;
};

using LocalBoardThreads = acq_test::SimBoardTest;

TEST_F(LocalBoardThreads, EveryOperationWhileTheSimulatorStreams) {
    board_->Disconnect();  // the fixture's capture would keep every block
    settings_.DdcSamplingRateIdx = 0;
    settings_.CurrentRateKsps = 125.0;
    ASSERT_EQ(board_->Init(notifier_, &settings_), 1);
    CSinCosTable table;
    CFakeMainWndView window;
    CountingOut out(&window);
    {
        CTolvaneDspLocal dsp(&settings_);
        ASSERT_EQ(dsp.BuildChain(board_.get(), &table), 1);
        dsp.AttachOutput(&out);
        dsp.SetBandwidthIndex(2);
        ASSERT_EQ(dsp.SetSampleRate(0), 0);
        ASSERT_EQ(dsp.StartInput(""), 1);
        ASSERT_TRUE(out.WaitFor(4));

        // Every operation, round after round, until 20 rounds have been made and 50 audio
        // blocks have come out meanwhile, or three seconds have passed; a rate load stops the
        // stream and the operations start it again.
        const auto operations = localtest::EveryOperation(
            out, std::filesystem::temp_directory_path() / "tolvane_threads_no_such_dir" / "r.wav");
        const int first = out.Blocks();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        int rounds = 0;
        while ((rounds < 20 || out.Blocks() < first + 50) &&
               std::chrono::steady_clock::now() < deadline) {
            for (const auto& op : operations) op(dsp);
            ++rounds;
        }
        EXPECT_GT(rounds, 0);
        // The stream still runs through the chain after the last round.
        ASSERT_EQ(dsp.StartInput(""), 1);
        const int before = out.Blocks();
        EXPECT_TRUE(out.WaitFor(before + 4));
        EXPECT_EQ(board_->Stop(), 1);
    }
    EXPECT_EQ(board_->GetDownstream(), nullptr);
}

}  // namespace
