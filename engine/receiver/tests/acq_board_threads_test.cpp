#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "engine/receiver/acq_board.h"
#include "engine/receiver/tests/acq_board_fixture.h"
#include "engine/receiver/tests/playback_test_support.h"
#include "engine/receiver/tests/recorder_test_support.h"

namespace {

using acq_test::SimBoardTest;

class AcqBoardThreads : public SimBoardTest {
protected:
    static constexpr CAcqBoard::Delivery kDeliveries[] = {CAcqBoard::Delivery::kOnStreamThread,
                                                          CAcqBoard::Delivery::kThroughRing};

    // A board streaming the simulator's counter at 2000 kS/s, as fast as it takes it.
    void StartStreaming(CAcqBoard::Delivery delivery) {
        MakeBoard(delivery);
        ASSERT_EQ(board_->Init(notifier_, &settings_), 1);
        settings_.DdcSamplingRateIdx = 4;
        settings_.CurrentRateKsps = 2000.0;
        ASSERT_EQ(board_->ConfigureFpga(4), 0);
        ASSERT_EQ(board_->Start(""), 1);
        ASSERT_TRUE(capture_.WaitFor(32));
    }
};

// The user-interface thread holds and releases the board while another starts and stops the
// stream and a third reads what the board reports; the stream thread pushes meanwhile.
TEST_F(AcqBoardThreads, LockUnlockStartAndStopMeetAStreamingBoard) {
    for (const auto delivery : kDeliveries) {
        SCOPED_TRACE(static_cast<int>(delivery));
        StartStreaming(delivery);
        std::atomic<bool> done{false};
        std::thread holder([&] {
            for (int i = 0; i < 200; ++i) {
                board_->Lock();
                board_->GetInputBuffer()->GetFilled();  // a change that must not meet a block
                board_->Unlock();
            }
        });
        std::thread starter([&] {
            for (int i = 0; i < 10; ++i) {
                EXPECT_EQ(board_->Stop(), 1);
                EXPECT_EQ(board_->Start(""), 1);
                board_->SetAdcFlags(i & 1, 1);
            }
        });
        std::thread reader([&] {
            std::uint64_t seen = 0;
            while (!done.load()) {
                seen += static_cast<std::uint64_t>(board_->IsRunning() + board_->GetOverload());
                seen += board_->GetHeldDrops() + board_->GetStreamStatus().delivered;
                seen += board_->GetControlBlock().flags + board_->GetOverruns();
            }
            EXPECT_GT(seen, 0u);
        });
        holder.join();
        starter.join();
        const std::size_t before = capture_.Count();
        EXPECT_TRUE(capture_.WaitFor(before + 8)) << "the stream goes on after the last start";
        EXPECT_EQ(board_->Stop(), 1);
        done = true;
        reader.join();
        EXPECT_EQ(board_->IsRunning(), 0);
        EXPECT_EQ(sim_->State(0).flags & 1, 0);
    }
}

// A stop made while the caller holds the chain lock returns: the callback gives up on the
// lock instead of waiting for it, so the library's stop does not wait for ever.
TEST_F(AcqBoardThreads, StopWhileHoldingTheChainReturns) {
    struct Case {
        const char* how;
        std::function<void()> hold, release;
    };
    const Case cases[] = {
        {"held", [&] { board_->Lock(); }, [&] { board_->Unlock(); }},
        {"chain lock", [&] { board_->GetLock()->lock(); }, [&] { board_->GetLock()->unlock(); }},
    };
    for (const auto delivery : kDeliveries) {
        StartStreaming(delivery);
        for (const auto& c : cases) {
            ASSERT_EQ(board_->Start(""), 1);
            ASSERT_TRUE(capture_.WaitFor(capture_.Count() + 4)) << c.how;
            c.hold();
            EXPECT_EQ(board_->Stop(), 1) << c.how;
            c.release();
            EXPECT_EQ(board_->IsRunning(), 0) << c.how;
        }
    }
}

// Seek, loop, stop and close from the controlling thread against running playback through
// the board, with a reader of every playback getter, and a stop made while holding the board.
TEST_F(AcqBoardThreads, SeekLoopStopAndCloseMeetRunningPlayback) {
    ASSERT_EQ(board_->Init(notifier_, &settings_), 1);
    recorder_test::ScratchFolder folder;
    playback_test::WriteTagged(folder.path() / "rec_001.wav", 24, 0, 0, 40);
    playback_test::WriteTagged(folder.path() / "rec_002.wav", 24, 0, 1000, 40);
    board_->Playback().SetClock(playback_test::InstantClock());
    std::atomic<bool> done{false};
    std::thread reader([&] {
        std::int64_t seen = 0;
        while (!done.load()) {
            seen += board_->GetPlaybackPosition() + board_->GetPlaybackLength() + board_->GetOverload();
            seen += static_cast<std::int64_t>(board_->GetPlaybackFileName().native().size());
        }
        EXPECT_GE(seen, 0);
    });
    for (int round = 0; round < 10; ++round) {
        ASSERT_EQ(board_->OpenPlayback(folder.path() / "rec_001.wav", &settings_), 1);
        ASSERT_EQ(board_->StartPlayback(), 1);
        ASSERT_TRUE(capture_.WaitFor(capture_.Count() + 4));
        board_->SeekPlayback(6144 * 30);
        board_->SetPlaybackLoop(6144 * 2, 6144 * 6);
        board_->GetPlaybackFileChanged();
        board_->SetPlaybackLoop(0, 0);
        if (round % 3 == 0) {
            board_->Lock();
            board_->StopPlayback();
            board_->Unlock();
        } else if (round % 3 == 1) {
            board_->StopPlayback();
        }
        board_->ClosePlayback();
    }
    done = true;
    reader.join();
    EXPECT_TRUE(notifier_.Messages().empty());
}

}  // namespace
