#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "engine/receiver/acq_board.h"
#include "engine/receiver/tests/acq_board_fixture.h"
#include "engine/receiver/tests/playback_test_support.h"
#include "engine/receiver/tests/recorder_test_support.h"
#include "engine/receiver/tests/wave_out_rig.h"
#include "testsupport/time_scale.h"

namespace {

using acq_test::SimBoardTest;

// The player's clock, simulated, with ticks the test can hold: while held, the pacer's next
// tick waits until Release, so a Stop of the player waits in its join for as long as the
// test likes.
class HeldClock {
public:
    CWavPlayback::Clock Clock() {
        return {[this] { return now_; },
                [this](std::chrono::nanoseconds d) {
                    now_ += d;
                    std::unique_lock lock(lock_);
                    if (held_) {
                        parked_ = true;
                        changed_.notify_all();
                        changed_.wait(lock, [this] { return !held_; });
                        parked_ = false;
                    }
                    lock.unlock();
                    std::this_thread::yield();
                }};
    }
    // Holds the next tick and waits (generously) until the pacer waits in it.
    bool Hold() {
        std::unique_lock lock(lock_);
        held_ = true;
        return changed_.wait_for(lock, testsupport::Scaled(acq_test::kPatience), [this] { return parked_; });
    }
    void Release() {
        {
            std::lock_guard lock(lock_);
            held_ = false;
        }
        changed_.notify_all();
    }

private:
    CWavPlayback::TimePoint now_{};  // the pacer's alone
    std::mutex lock_;
    std::condition_variable changed_;
    bool held_ = false;
    bool parked_ = false;
};

// Passes each call on to the board and keeps the longest it took.
class TimedListener : public CWaveOutListener {
public:
    explicit TimedListener(CWaveOutListener& target) : target_(target) {}
    int SetPlaybackPreBuffer(double seconds) override {
        const auto start = std::chrono::steady_clock::now();
        const int result = target_.SetPlaybackPreBuffer(seconds);
        const auto took = std::chrono::steady_clock::now() - start;
        longest_ = std::max(longest_, std::chrono::duration<double, std::micro>(took).count());
        ++calls_;
        return result;
    }
    // Read once the device's thread has ended.
    double LongestMicroseconds() const { return longest_; }
    int Calls() const { return calls_; }

private:
    CWaveOutListener& target_;
    double longest_ = 0.0;
    int calls_ = 0;
};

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

// The sound device's thread tells the board its latency after each buffer it plays, and
// must never wait. Here a stop of playback is held in its join of the player's threads (the
// pacer waits in a held tick) while the device plays 40 buffers: every call returns while
// the stop is still held, and the longest is reported.
TEST_F(AcqBoardThreads, SoundDeviceListenerNeverWaitsForPlaybackToStop) {
    ASSERT_EQ(board_->Init(notifier_, &settings_), 1);
    recorder_test::ScratchFolder folder;
    playback_test::WriteTagged(folder.path() / "rec_001.wav", 24, 0, 0, 40);
    HeldClock clock;
    board_->Playback().SetClock(clock.Clock());

    waveouttest::Rig device(waveouttest::SimulatedDevice());
    TimedListener listener(*board_);
    device.out->SetListener(&listener);
    device.out->SetListenerEnabled(1);
    device.out->SetLatency(CWaveOut::kMaxLatency);
    ASSERT_EQ(device.out->Open(), 1);
    device.sink->keep = false;
    const auto block = waveouttest::RampBlock(0);
    device.out->Write(block.data());  // starts the device with its latency of silence queued

    ASSERT_EQ(board_->OpenPlayback(folder.path() / "rec_001.wav", &settings_), 1);
    ASSERT_EQ(board_->StartPlayback(), 1);
    ASSERT_TRUE(capture_.WaitFor(4));
    ASSERT_TRUE(clock.Hold());
    std::thread stopper([&] { board_->StopPlayback(); });
    const auto limit = std::chrono::steady_clock::now() + testsupport::Scaled(acq_test::kPatience);
    while (!board_->Playback().IsStopping() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::yield();
    }
    const bool stopping = board_->Playback().IsStopping();

    constexpr int kBuffers = 40;
    std::mutex lock;
    std::condition_variable changed;
    bool played = false;
    std::thread sound([&] {
        for (int i = 0; i < kBuffers; ++i) {
            device.out->Write(block.data());
            device.sink->AdvanceClock(waveouttest::kBlockSeconds);
        }
        std::lock_guard hold(lock);
        played = true;
        changed.notify_all();
    });
    bool playedWhileStopping = false;
    {
        std::unique_lock hold(lock);
        playedWhileStopping = changed.wait_for(hold, testsupport::Scaled(acq_test::kPatience), [&] { return played; });
    }
    const bool stillStopping = board_->Playback().IsStopping();
    clock.Release();
    stopper.join();
    sound.join();

    EXPECT_TRUE(stopping) << "the stop never began";
    EXPECT_TRUE(playedWhileStopping) << "the device's thread waited for the stop";
    EXPECT_TRUE(stillStopping) << "the stop was not held while the device played";
    EXPECT_FALSE(board_->Playback().IsPlaying());
    EXPECT_EQ(listener.Calls(), kBuffers);
    const double longest = listener.LongestMicroseconds();
    RecordProperty("longest_listener_call_us", std::to_string(longest));
    std::printf("longest listener call while playback stopped: %.1f us over %d calls\n", longest,
                listener.Calls());
    device.out->Close();
}

}  // namespace
