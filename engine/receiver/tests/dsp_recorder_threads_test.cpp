#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/control/status.h"
#include "engine/receiver/dsp_recorder.h"
#include "engine/receiver/tests/recorder_test_support.h"

namespace {

// The user interface starts, stops and reconfigures the recorder while the stream thread
// keeps delivering blocks; the writer thread runs between them.
TEST(DspRecorderThreads, StartStopAndSetBitsWhileTheStreamRuns) {
    CStatus settings;
    CRecordingNotifier notifier;
    recorder_test::CTestMedium medium(/*discard=*/true);
    CDspRecorder recorder(&settings, notifier, medium);
    recorder.SetSampleRate(125.0);
    const auto blocks = recorder_test::RandomBlocks(4, 9);

    std::atomic<bool> done{false};
    std::atomic<long> pushed{0};
    std::thread stream([&] {
        for (int i = 0; !done.load(std::memory_order_relaxed); ++i) {
            recorder.PutUsbBlock(blocks[i % 4].data());
            pushed.fetch_add(1, std::memory_order_relaxed);
        }
    });
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(1, recorder.SetBits(i % 2 == 0 ? 16 : 24));
        EXPECT_EQ(1, recorder.Start("/nowhere/band.wav"));
        EXPECT_EQ(0, recorder.SetBits(24));
        recorder.SetFileTime(1);
        (void)recorder.GetFileName();
        (void)recorder.GetDataBytes();
        // Wait until the stream thread has delivered into this recording.
        const long before = pushed.load();
        while (pushed.load() < before + 8) std::this_thread::yield();
        EXPECT_EQ(1, recorder.Stop());
    }
    done = true;
    stream.join();
    // Dropped blocks are the only thing that may be reported.
    for (const auto& m : notifier.Messages()) EXPECT_NE(std::string::npos, m.text.find("lost")) << m.text;
}

// A write that fails ends the recording on the writer thread while the stream thread keeps
// delivering; the next Start begins afresh.
TEST(DspRecorderThreads, AFailedWriteEndsTheRecordingWhileTheStreamRuns) {
    CStatus settings;
    CRecordingNotifier notifier;
    recorder_test::CTestMedium medium(/*discard=*/true, /*failingBlock=*/50);
    CDspRecorder recorder(&settings, notifier, medium);
    recorder.SetSampleRate(125.0);
    const auto blocks = recorder_test::RandomBlocks(1, 10);

    ASSERT_EQ(1, recorder.Start("/nowhere/band.wav"));
    std::atomic<bool> done{false};
    std::thread stream([&] {
        while (!done.load(std::memory_order_relaxed)) recorder.PutUsbBlock(blocks[0].data());
    });
    ASSERT_TRUE(medium.WaitForAppends(50));
    recorder.Stop();
    EXPECT_FALSE(recorder.IsRecording());
    const auto messages = notifier.Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(std::string::npos, messages[0].text.find("No space left on device")) << messages[0].text;
    // The medium fails every block from now on: the new recording ends by itself as well.
    notifier.Clear();
    EXPECT_EQ(1, recorder.Start("/nowhere/band.wav"));
    recorder.Stop();
    done = true;
    stream.join();
}

// The exit's last resort stops the recording on its own thread while the user interface is
// still stopping it: the writer is joined once, and the recording ends once.
TEST(DspRecorderThreads, TwoStopsAtOnceEndTheRecordingOnce) {
    CStatus settings;
    CRecordingNotifier notifier;
    recorder_test::CTestMedium medium(/*discard=*/true);
    CDspRecorder recorder(&settings, notifier, medium);
    recorder.SetSampleRate(125.0);
    const auto blocks = recorder_test::RandomBlocks(1, 11);
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(1, recorder.Start("/nowhere/band.wav"));
        for (int i = 0; i < 8; ++i) recorder.PutUsbBlock(blocks[0].data());
        std::atomic<int> ready{0};
        std::atomic<int> stopped{0};
        const auto stop = [&] {
            ready.fetch_add(1);
            while (ready.load() < 2) std::this_thread::yield();
            stopped.fetch_add(recorder.Stop());
        };
        std::thread lastResort(stop);
        stop();
        lastResort.join();
        EXPECT_EQ(stopped.load(), 1);
        EXPECT_FALSE(recorder.IsRecording());
    }
    EXPECT_TRUE(notifier.Messages().empty()) << notifier.Messages().front().text;
}

}  // namespace
