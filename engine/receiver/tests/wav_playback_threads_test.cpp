// Seek, loop, stop and close from the controlling thread while the pacer and consumer run,
// and the getters from a third thread, as the window's timer reads them.
#include "engine/receiver/wav_playback.h"

#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
