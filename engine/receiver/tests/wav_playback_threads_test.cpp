// Seek, loop, stop and close from the controlling thread while the pacer and consumer run,
// and the getters from a third thread, as the window's timer reads them; seeks hammered
// across the part changes of a series.
#include "engine/receiver/wav_playback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "engine/receiver/tests/playback_test_support.h"
#include "engine/receiver/tests/recorder_test_support.h"

namespace {

using playback_test::CCollector;
using playback_test::InstantClock;
using playback_test::WriteTagged;

TEST(WavPlaybackThreads, SeekLoopStopAndCloseMeetRunningPlayback) {
    recorder_test::ScratchFolder folder;
    WriteTagged(folder.path() / "t_001.wav", 24, 0, 0, 6);
    WriteTagged(folder.path() / "t_002.wav", 24, 0, 100, 3);
    CRecordingNotifier notifier;
    CWavPlayback playback(notifier);
    CCollector collector;
    playback.SetSink(collector.Sink());
    playback.SetClock(InstantClock());

    std::atomic<bool> done{false};
    std::thread reader([&] {
        std::int64_t sum = 0;
        while (!done.load()) {
            sum += playback.GetPosition() + playback.GetLength() + playback.GetFileChanged();
            sum += static_cast<std::int64_t>(playback.GetFileName().native().size()) + playback.GetInfo().bits;
            sum += playback.GetPartNumber() + static_cast<std::int64_t>(playback.GetBlocksRead());
            std::this_thread::yield();
        }
        EXPECT_GE(sum, 0);
    });

    std::size_t delivered = 0;
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(1, playback.Open(folder.path() / "t_001.wav", nullptr));
        ASSERT_EQ(1, playback.Start());
        ASSERT_TRUE(collector.WaitFor(delivered += 3));
        EXPECT_EQ(1, playback.SetLoop(6144, 3 * 6144));
        EXPECT_EQ(1, playback.Seek(4 * 6144 + 7));
        playback.SetFileChanged(0);
        EXPECT_EQ(1, playback.SetLoop(600, 600));
        ASSERT_TRUE(collector.WaitFor(delivered += 3));
        if (round % 2 == 0) {
            EXPECT_EQ(1, playback.Stop());
            EXPECT_FALSE(playback.IsPlaying());
        }
        EXPECT_EQ(1, playback.Close());
        EXPECT_TRUE(playback.GetFileName().empty());
        delivered = collector.Blocks().size();
    }
    done = true;
    reader.join();
    EXPECT_TRUE(notifier.Messages().empty());
}

// Waits (generously) until the player has read `count` blocks since its start.
bool WaitForReads(const CWavPlayback& playback, std::uint64_t count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (playback.GetBlocksRead() < count) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::yield();
    }
    return true;
}

// The pacer's simulated ticks, run only while the gate is open: the pacer stays within a
// tick (8 blocks at 2000 kS/s) of the seeks however late the test thread runs. A tick that
// finds the ring full takes no time: its consumer has not run yet, and time passing then
// would have the pacer read hundreds of blocks at once when it has.
struct TickGate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    void Set(bool o) {
        {
            std::lock_guard hold(lock);
            open = o;
        }
        changed.notify_all();
    }
    CWavPlayback::Clock Clock(const CWavPlayback& playback) {
        auto now = std::make_shared<CWavPlayback::TimePoint>();
        auto waits = std::make_shared<std::uint64_t>(0);
        return {[now] { return *now; },
                [this, &playback, now, waits](std::chrono::nanoseconds d) {
                    if (playback.GetRingWaits() == *waits) *now += d;
                    *waits = playback.GetRingWaits();
                    std::this_thread::yield();
                    std::unique_lock hold(lock);
                    changed.wait_for(hold, std::chrono::seconds(30), [this] { return open; });
                }};
    }
};

// A series of parts of 1 and 2 blocks at 2000 kS/s, seeked anywhere within two blocks again
// and again, each seek asked just as the pacer has read a block and goes on reading, moving
// on to the next part every block or two. A seek applies to the part played when the pacer
// takes it and makes no loop there, so within 6 blocks read after it is asked (one being read
// then, at most 2 of the part it lands in and 2 of the next, and the first of the one after)
// the player is two parts on. A seek that took the length of the part open when it was asked
// as a loop end would hold the player on the next part.
// TOLVANE_SEEK_HAMMER_LONG=1 runs the long form: 8 runs of 4000 parts.
TEST(WavPlaybackThreads, SeeksAcrossPartChangesNeverHoldThePlayerOnOnePart) {
    const bool longForm = std::getenv("TOLVANE_SEEK_HAMMER_LONG") != nullptr;
    const int runs = longForm ? 8 : 1;
    const int parts = longForm ? 4000 : 500;
    constexpr int kBlock16 = 4096;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE(run);
        recorder_test::ScratchFolder folder;
        const RecordingSeries series{folder.path(), "h", 0};
        for (int k = 0; k < parts; ++k) WriteTagged(RecordingPartName(series, k), 16, 4, 0, 1 + k % 2);
        CRecordingNotifier notifier;
        TickGate gate;
        CCollector collector(0);
        CWavPlayback playback(notifier);
        // Whatever ends the run, the pacer's ticks run again before the player is stopped.
        struct Reopen {
            TickGate& gate;
            ~Reopen() { gate.Set(true); }
        } reopen{gate};
        playback.SetSink(collector.Sink());
        playback.SetClock(gate.Clock(playback));
        ASSERT_EQ(1, playback.Open(RecordingPartName(series, 0), nullptr));
        ASSERT_EQ(1, playback.Start());
        std::mt19937 random(static_cast<unsigned>(run));
        int seeks = 0;
        for (;;) {
            gate.Set(true);
            ASSERT_TRUE(WaitForReads(playback, playback.GetBlocksRead() + 1));
            const int from = playback.GetPartNumber();
            if (from >= parts - 3) break;  // the series' last part plays again at its end
            ASSERT_EQ(1, playback.Seek(static_cast<std::int64_t>(random() % (2 * kBlock16 + 1))));
            ++seeks;
            ASSERT_TRUE(WaitForReads(playback, playback.GetBlocksRead() + 6));
            gate.Set(false);
            ASSERT_GE(playback.GetPartNumber(), from + 2) << "seek " << seeks << " from part " << from;
        }
        gate.Set(true);
        EXPECT_EQ(1, playback.Stop());
        EXPECT_TRUE(notifier.Messages().empty());
        if (longForm) std::printf("run %d: %d seeks over %d parts\n", run, seeks, parts);
    }
}

}  // namespace
