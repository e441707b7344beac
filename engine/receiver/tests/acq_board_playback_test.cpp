#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "engine/receiver/acq_board.h"
#include "engine/receiver/dsp_recorder.h"
#include "engine/receiver/tests/acq_board_fixture.h"
#include "engine/receiver/tests/playback_test_support.h"
#include "engine/receiver/tests/recorder_test_support.h"

namespace {

namespace fs = std::filesystem;
using acq_test::CCapture;
using acq_test::Raw24;
using acq_test::SimBoardTest;
using playback_test::InstantClock;
using playback_test::WriteTagged;
using recorder_test::ScratchFolder;

// Rewrites the centre frequency (offset 44) of a recording.
void PatchCentre(const fs::path& path, int hz) {
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(44);
    for (int b = 0; b < 4; ++b) f.put(static_cast<char>(hz >> (8 * b)));
}

class AcqBoardPlayback : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = LibTable();
        LibTable() = LibFunctionTable{};  // no receiver: the board serves playback only
        board_.Init(notifier_, &settings_);
        board_.Connect(&capture_);
        board_.Playback().SetClock(InstantClock());
    }
    void TearDown() override {
        board_.ClosePlayback();
        LibTable() = saved_;
    }

    LibFunctionTable saved_{};
    ScratchFolder folder_;
    CStatus settings_;
    CRecordingNotifier notifier_;
    CCapture capture_;
    CAcqBoard board_;
};

TEST_F(AcqBoardPlayback, TakesTheFilesStateAndAnnouncesItsRate) {
    WriteTagged(folder_.path() / "band.wav", 24, 3, 0, 20);
    settings_.DdcSamplingRateIdx = 0;
    ASSERT_EQ(board_.OpenPlayback(folder_.path() / "band.wav", &settings_), 1);
    EXPECT_EQ(settings_.CenterFreq, 7100000);
    EXPECT_EQ(settings_.DdcSamplingRateIdx, 3);
    EXPECT_EQ(settings_.CurrentRateKsps, 1000.0);
    EXPECT_EQ(capture_.GetSampleRate(), 1000.0);
    EXPECT_EQ(board_.GetPlaybackLength(), 20 * 6144);
    EXPECT_EQ(board_.GetPlaybackFileName(), folder_.path() / "band.wav");
    EXPECT_EQ(board_.OpenPlayback(folder_.path() / "band.wav", &settings_), 0) << "one file at a time";

    // The band of the file: 0.8 of 1000 kS/s around 7.1 MHz.
    EXPECT_EQ(board_.GetCenterFrequency(), 7100000);
    EXPECT_EQ(board_.GetSampleRate(), 1000000);
    int low = 0, high = 0;
    EXPECT_EQ(board_.GetSpan(low, high), 7500000);
    EXPECT_EQ(low, 6700000);
    struct Case {
        int hz, inRange;
    };
    const Case cases[] = {{6700000, 1}, {6699999, 0}, {7500000, 1}, {7500001, 0}, {41000000, 0}};
    settings_.PlaybackOpen = 1;
    for (const auto& c : cases) EXPECT_EQ(board_.IsFrequencyInRange(c.hz), c.inRange) << c.hz;
    settings_.PlaybackOpen = 0;
    EXPECT_EQ(board_.IsFrequencyInRange(41000000), 0);
    EXPECT_EQ(board_.IsFrequencyInRange(6000000), 1) << "the live range without a file mode";

    // While recording: the live centre and rate.
    settings_.Recording = 1;
    settings_.CenterFreq = 3500000;
    settings_.DdcSamplingRateIdx = 4;
    EXPECT_EQ(board_.GetCenterFrequency(), 3500000);
    EXPECT_EQ(board_.GetSampleRate(), 2000000);
    EXPECT_EQ(board_.IsFrequencyInRange(2700000), 1);
    EXPECT_EQ(board_.IsFrequencyInRange(2699999), 0);
    settings_.Recording = 0;

    EXPECT_EQ(board_.ClosePlayback(), 1);
    EXPECT_EQ(board_.GetCenterFrequency(), 0);
    EXPECT_EQ(board_.GetPlaybackLength(), 0);
}

TEST_F(AcqBoardPlayback, PushesPlayedBlocksAndTheirOverloadIntoTheChain) {
    // Block k's first I is k: odd blocks carry the overload mark.
    WriteTagged(folder_.path() / "rec.wav", 24, 1, 0, 8);
    ASSERT_EQ(board_.OpenPlayback(folder_.path() / "rec.wav", &settings_), 1);
    EXPECT_EQ(board_.SetPlaybackPreBuffer(0.5), 1);
    ASSERT_EQ(board_.StartPlayback(), 1);
    ASSERT_TRUE(capture_.WaitFor(8));
    EXPECT_EQ(board_.StopPlayback(), 1);
    const auto blocks = capture_.Blocks();
    for (int k = 0; k < 8; ++k) EXPECT_EQ(Raw24(blocks[k][0].real()), k);
    EXPECT_EQ(board_.GetOverload(), 1);
    EXPECT_EQ(board_.GetPlaybackFileChanged(), 0);
}

// The sound output tells the board its latency (15 buffers, 0.24576 s) as the pre-buffer; on
// a clock that does not move the player still reads only the blocks of its own 0.04 s before
// its threads start and of its 0.065536 s lead after: 14 blocks at 125 kS/s, not the 31 of
// the latency and more. Counted by the player's rule at each rate.
TEST_F(AcqBoardPlayback, ReadsItsOwnPreFillAndLeadAheadOfAFrozenClock) {
    for (const int rateIndex : {0, 2, 4}) {
        SCOPED_TRACE(rateIndex);
        const int bits = rateIndex == 4 ? 16 : 24;
        WriteTagged(folder_.path() / "still.wav", bits, rateIndex, 0, 400);
        ASSERT_EQ(board_.OpenPlayback(folder_.path() / "still.wav", &settings_), 1);
        const auto expected =
            playback_test::ReadAheadOfAFrozenClock(1024.0 / (125000 << rateIndex));
        if (rateIndex == 0) {
            EXPECT_EQ(expected.Total(), 14);
        }
        // The clock stands at 0; the pacer's third tick shows what it read on the first two.
        struct Ticks {
            int count = 0;
            std::promise<void> third;
        };
        auto ticks = std::make_shared<Ticks>();
        auto third = ticks->third.get_future();
        board_.Playback().SetClock({[] { return CWavPlayback::TimePoint(); },
                                    [ticks](std::chrono::nanoseconds) {
                                        if (++ticks->count == 3) ticks->third.set_value();
                                        std::this_thread::yield();
                                    }});
        EXPECT_EQ(board_.SetPlaybackPreBuffer(0.24576), 1);
        ASSERT_EQ(board_.StartPlayback(), 1);
        ASSERT_EQ(third.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(board_.Playback().GetBlocksRead(), static_cast<std::uint64_t>(expected.Total()));
        EXPECT_EQ(board_.StopPlayback(), 1);
        EXPECT_EQ(board_.ClosePlayback(), 1);
    }
}

TEST_F(AcqBoardPlayback, CopiesTheNextPartsStateWhenTheFileChanged) {
    WriteTagged(folder_.path() / "rec_005.wav", 24, 0, 0, 4);
    WriteTagged(folder_.path() / "rec_006.wav", 24, 0, 100, 4);
    PatchCentre(folder_.path() / "rec_006.wav", 7200000);
    ASSERT_EQ(board_.OpenPlayback(folder_.path() / "rec_005.wav", &settings_), 1);
    ASSERT_EQ(board_.StartPlayback(), 1);
    ASSERT_TRUE(capture_.WaitFor(8));
    EXPECT_EQ(board_.StopPlayback(), 1);
    EXPECT_EQ(Raw24(capture_.Blocks()[4][0].real()), 100) << "rec_006 follows rec_005";
    EXPECT_EQ(settings_.CenterFreq, 7100000) << "the player's thread leaves the settings alone";
    EXPECT_EQ(board_.GetPlaybackFileChanged(), 1);
    EXPECT_EQ(settings_.CenterFreq, 7200000) << "the caller's thread takes the new part's state";
    EXPECT_EQ(board_.GetCenterFrequency(), 7200000);
    EXPECT_EQ(board_.GetPlaybackFileName(), folder_.path() / "rec_006.wav");
    EXPECT_EQ(board_.SetPlaybackFileChanged(0), 1);
    EXPECT_EQ(board_.GetPlaybackFileChanged(), 0);
}

TEST_F(AcqBoardPlayback, RefusalsReachTheNotifierGivenToInit) {
    EXPECT_EQ(board_.OpenPlayback(folder_.path() / "missing.wav", &settings_), 0);
    EXPECT_EQ(board_.StartPlayback(), 0);
    const auto messages = notifier_.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "Open Error");
    EXPECT_EQ(messages[0].text, "Can't open file");
}

// A receiver stream still running when a recording starts to play (nothing stopped it) ends
// with the playback: the board reports not streaming, the control block goes out with its
// streaming bit clear, the library's stream thread has ended; a new start streams again.
TEST_F(SimBoardTest, StopPlaybackLeavesTheBoardNotStreaming) {
    board_->Init(notifier_, &settings_);
    ASSERT_EQ(board_->ConfigureFpga(0), 0);
    ScratchFolder folder;
    WriteTagged(folder.path() / "rec.wav", 24, 0, 0, 8);
    CCapture pushed(8);  // the unpaced stream runs on: keep only a few
    board_->Disconnect();
    board_->Connect(&pushed);
    ASSERT_EQ(board_->Start(""), 1);
    ASSERT_TRUE(pushed.WaitFor(4));
    ASSERT_EQ(board_->IsRunning(), 1);

    board_->Playback().SetClock(InstantClock());
    ASSERT_EQ(board_->OpenPlayback(folder.path() / "rec.wav", &settings_), 1);
    ASSERT_EQ(board_->StartPlayback(), 1);
    EXPECT_EQ(board_->StopPlayback(), 1);
    EXPECT_EQ(board_->IsRunning(), 0);
    EXPECT_EQ(board_->GetControlBlock().flags & SioControlBlock::kStreaming, 0);
    EXPECT_EQ(sim_->State(0).flags & 1, 0) << "the receiver was told";
    EXPECT_EQ(board_->GetStreamStatus().streaming, 0);
    const std::size_t stopped = pushed.Count();
    EXPECT_EQ(board_->ClosePlayback(), 1);

    ASSERT_EQ(board_->Start(""), 1);
    EXPECT_EQ(board_->IsRunning(), 1);
    EXPECT_TRUE(pushed.WaitFor(stopped + 4));
    board_->Stop();
    board_->Disconnect();
}

// Keeps the first `count` blocks and, at the `count`th, takes the recorder off the board
// from inside the chain (on the stream thread, before the next block reaches the recorder),
// so the recording holds exactly `count` blocks however late the test thread wakes.
class CRecordedCapture : public CCapture {
public:
    CRecordedCapture(CAcqBoard& board, std::size_t count) : CCapture(count), board_(board), count_(count) {}
    void Consume() override {
        CCapture::Consume();
        if (Count() == count_) board_.SetRecorder(nullptr);
    }

private:
    CAcqBoard& board_;
    const std::size_t count_;
};

// The simulator's counter stream, recorded from the board's live stream as a series of
// 1-second files, plays back through the board block for block as the stream delivered it
// (narrowed to 16 bits and widened again at 2000 kS/s), moving on to the next file. The
// simulator is unpaced, so the stream runs on until Stop: the recording is cut at a count of
// blocks instead (it then fits the recorder's ring of 2 s, which nothing can overrun).
TEST_F(SimBoardTest, PlaysARecordedSeriesBackAsTheStreamDeliveredIt) {
    struct TripCase {
        int rateIndex;
        int bits;
        std::size_t blocks;
    };
    const TripCase cases[] = {{1, 24, 300}, {4, 16, 2000}};
    board_->Init(notifier_, &settings_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rateIndex);
        ScratchFolder folder;
        settings_.DdcSamplingRateIdx = c.rateIndex;
        settings_.CurrentRateKsps = kAcqRatesKsps[c.rateIndex];
        settings_.CenterFreq = 3500000 + c.rateIndex;
        ASSERT_EQ(board_->ApplyFrequency(), 1);
        ASSERT_EQ(board_->ConfigureFpga(c.rateIndex), 0);

        // Record: the recorder gets each raw block before the chain does.
        CRecordedCapture live(*board_, c.blocks);
        board_->Disconnect();
        board_->Connect(&live);
        std::vector<std::vector<std::complex<double>>> streamed;
        {
            CDspRecorder recorder(&settings_, notifier_);
            recorder.SetSampleRate(kAcqRatesKsps[c.rateIndex]);
            ASSERT_EQ(recorder.SetBits(c.bits), 1);
            recorder.SetFileTime(1);
            ASSERT_EQ(board_->SetRecorder(&recorder), 1);
            ASSERT_EQ(recorder.Start(folder.path() / "trip.wav"), 1);
            ASSERT_EQ(board_->Start(""), 1);
            ASSERT_TRUE(live.WaitFor(c.blocks));
            board_->Stop();
            board_->SetRecorder(nullptr);
            ASSERT_EQ(recorder.Stop(), 1);
            EXPECT_EQ(recorder.GetDroppedBlocks(), 0u);
            streamed = live.Blocks();  // what the recorder took
            ASSERT_EQ(streamed.size(), c.blocks);
        }
        ASSERT_TRUE(fs::exists(folder.path() / "trip_001.wav")) << recorder_test::Told(notifier_);
        ASSERT_FALSE(fs::exists(folder.path() / "trip_002.wav"));

        // Play it back into another consumer.
        CCapture played(c.blocks);
        board_->Disconnect();
        board_->Connect(&played);
        board_->Playback().SetClock(InstantClock());
        settings_.DdcSamplingRateIdx = 0;
        ASSERT_EQ(board_->OpenPlayback(folder.path() / "trip_000.wav", &settings_), 1);
        EXPECT_EQ(settings_.CenterFreq, 3500000 + c.rateIndex);
        EXPECT_EQ(settings_.DdcSamplingRateIdx, c.rateIndex);
        EXPECT_EQ(played.GetSampleRate(), kAcqRatesKsps[c.rateIndex]);
        ASSERT_EQ(board_->StartPlayback(), 1);
        ASSERT_TRUE(played.WaitFor(streamed.size()));
        board_->StopPlayback();
        EXPECT_EQ(board_->GetPlaybackFileChanged(), 1);
        EXPECT_EQ(board_->GetPlaybackFileName(), folder.path() / "trip_001.wav");
        const auto blocks = played.Blocks();
        for (std::size_t b = 0; b < streamed.size(); ++b) {
            for (int f = 0; f < 1024; ++f) {
                for (int part = 0; part < 2; ++part) {
                    const double s = part == 0 ? streamed[b][f].real() : streamed[b][f].imag();
                    const double p = part == 0 ? blocks[b][f].real() : blocks[b][f].imag();
                    std::int32_t want = Raw24(s);
                    if (c.bits == 16) {  // the recorder rounds to 16 bits; playback puts a 0 byte below
                        std::int32_t x = want >> 8;
                        if ((want & 0xFF) >= 128 && x < 0x7FFF) ++x;
                        want = x * 256;
                    }
                    ASSERT_EQ(Raw24(p), want) << "block " << b << " frame " << f;
                }
            }
        }
        board_->ClosePlayback();
        board_->Disconnect();  // `played` goes with this case
    }
    EXPECT_TRUE(notifier_.Messages().empty());
}

}  // namespace
