// Acceptance check 8: faults are visible. The receiver leaving the bus mid-stream, a
// recording disk that fills and a sound device that stalls each end in a state the program
// reports and counters that say what happened, with the engine still stopping promptly:
// never silence without a reason, never a hang.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/acceptance/tests/acceptance_rig.h"
#include "engine/receiver/dsp_recorder.h"
#include "engine/receiver/recording_format.h"

namespace acceptance {
namespace {

// The receiver unplugged while it streams: the library's stream status turns to "removed"
// (TOLVANE_STREAM_FAULT_REMOVED, which stays until a new start) with the transfers delivered
// before it counted, the stream thread waits for the stop, and the stop and the exit order
// return.
TEST(Faults, UnplugMidStreamIsReportedAndStopsCleanly) {
    AcceptanceRig rig(nullptr);
    ASSERT_EQ(rig.harness->Start({}), 1) << rig.harness->FailedStep();
    ASSERT_TRUE(rig.harness->WaitForAudio(31250 / 4));  // a quarter second of signal
    rig.sim->Unplug(0);
    CAcqBoard& board = rig.harness->Board();
    EXPECT_TRUE(PollUntil([&] { return board.GetStreamStatus().fault == TOLVANE_STREAM_FAULT_REMOVED; }));
    const TolvaneStreamStatus status = board.GetStreamStatus();
    EXPECT_EQ(status.fault, TOLVANE_STREAM_FAULT_REMOVED);
    EXPECT_GT(status.delivered, 0u);
    EXPECT_EQ(status.streaming, 1);  // until the program stops it
    board.Stop();
    EXPECT_EQ(board.GetStreamStatus().streaming, 0);
    EXPECT_EQ(board.GetStreamStatus().fault, TOLVANE_STREAM_FAULT_REMOVED);
    rig.harness->Shutdown();
}

// Holds the process's file-size limit (and ignores the signal a write past it raises, so the
// write fails with EFBIG as on a full disk) until it goes.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~ScopedFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    bool Ok() const { return ok_; }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
    bool ok_ = false;
};

// A recording at 125 kS/s, 24 bits, whose disk takes 10 blocks and 1000 bytes of data: the
// 11th block's write fails part-way, the recorder tells the user (caption "Recording"), cuts
// the file back to its last whole block and sets its sizes, so it holds exactly
// 10 x 6144 bytes of data and reads as 10 240 frames; the stream and the audio go on.
TEST(Faults, RecordingDiskThatFillsIsReportedAndTheFileStaysReadable) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
        ("tolvane-acceptance-full-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    constexpr std::uint64_t kBlocks = 10;
    {
        AcceptanceRig rig(nullptr);
        ASSERT_EQ(rig.harness->Start({}), 1) << rig.harness->FailedStep();
        CTolvaneDspLocal& dsp = rig.harness->Dsp();
        ASSERT_EQ(dsp.SetRecordBits(24), 1);
        {
            ScopedFileSizeLimit limit(kRecordingHeaderBytes + kBlocks * kUsbBlockBytes + 1000);
            ASSERT_TRUE(limit.Ok());
            ASSERT_EQ(dsp.StartRecording(folder / "full.wav"), 1);
            EXPECT_TRUE(PollUntil([&] { return !rig.window.notifier.Messages().empty(); }));
        }
        const auto messages = rig.window.notifier.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].caption, CDspRecorder::kCaption);
        EXPECT_NE(messages[0].text.find("The recording has stopped"), std::string::npos) << messages[0].text;
        EXPECT_EQ(dsp.GetRecordedBytes(), kBlocks * kUsbBlockBytes);
        rig.harness->ClearAudio();
        EXPECT_TRUE(rig.harness->WaitForAudio(31250 / 4));  // the receiver plays on
        EXPECT_EQ(dsp.StopRecording(), 1);
    }
    const std::filesystem::path file = folder / "full_000.wav";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), kRecordingHeaderBytes + kBlocks * kUsbBlockBytes);
    FILE* pipe = popen(("sox --i -s '" + file.string() + "' 2>/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_TRUE(read);
    EXPECT_EQ(std::atoll(line), static_cast<long long>(kBlocks * kRecordingBlockFrames));
    std::filesystem::remove_all(folder);
}

// Both sound outputs on devices that never play (a simulated clock never advanced): the
// stream goes on, each output's queue stays full at its 40 buffers and every block after it
// is dropped and counted. At 125 kS/s a transfer is 1024 samples, 8.192 ms of signal, and
// the chain gives 31 250 audio frames a second, 256 per transfer, so after D transfers about
// D / 2 blocks of 512 frames reached each output: at least D / 2 - 40 (the queue) - 2
// (blocks inside the chain's filters and the resampler's carry) are dropped.
TEST(Faults, StalledSoundDeviceFillsItsQueueAndCountsDrops) {
    HarnessOptions options;
    options.audio = HarnessAudio::kNullSinks;
    options.sinkSimulatedClock = true;
    options.cableDevice = "Null";
    AcceptanceRig rig(nullptr, options);
    ASSERT_EQ(rig.harness->Start({}), 1) << rig.harness->FailedStep();
    CAcqBoard& board = rig.harness->Board();
    const double seconds = SignalSeconds(1.0, 10.0);
    const auto transfers = static_cast<std::uint64_t>(seconds * InputRateHz(0) / 1024);
    EXPECT_TRUE(PollUntil([&] { return board.GetStreamStatus().delivered >= transfers; }, 60));
    board.Stop();
    const std::uint64_t delivered = board.GetStreamStatus().delivered;
    for (CWaveOut* out : {rig.harness->Out()->GetWaveOut(), rig.harness->Out()->GetWaveOutCable()}) {
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->GetQueued(), 40);
        EXPECT_GE(out->GetDropped(), static_cast<int>(delivered / 2) - 40 - 2);
        EXPECT_LE(out->GetDropped(), static_cast<int>(delivered / 2));
    }
    rig.harness->Shutdown();
}

}  // namespace
}  // namespace acceptance
