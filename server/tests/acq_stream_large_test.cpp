// Ten minutes of the top rate (2000 kS/s) from a simulated receiver at its real pace, through
// the server's acquisition into a chain as long and as costly as the server's receive chain,
// with nothing lost on the way: no block the ring could not take, no transfer dropped by the
// board or the library, and every delivered transfer through to the chain's output.
//
// The receiver's own FIFO drops are printed, not asserted: they say whether the host ran the
// library's stream thread within about 70 ms (eight transfers in flight and the 64 KiB FIFO,
// at 12 MB/s), which the real-time priority that thread asks for secures on a server but a
// shared, loaded test machine that refuses the priority does not. The chain is not on that
// thread: its cost cannot cause them.
//
// TOLVANE_STREAM_SECONDS shortens (or lengthens) the run, e.g. 20 for a quick look.

#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/dsp/demod/agc.h"
#include "engine/dsp/demod/am_splatter_rej.h"
#include "engine/dsp/demod/demodulator.h"
#include "engine/dsp/filters/adaptive_fir.h"
#include "engine/dsp/filters/decimator.h"
#include "engine/dsp/filters/delay.h"
#include "engine/dsp/filters/freq_shift.h"
#include "engine/dsp/filters/halfband_tables.h"
#include "engine/dsp/filters/iir_filter.h"
#include "engine/dsp/filters/interpolator.h"
#include "engine/dsp/filters/kaiser_filter.h"
#include "engine/dsp/filters/sin_cos_table.h"
#include "engine/dsp/framework/dsp_dummy.h"
#include "engine/dsp/framework/dsp_switch.h"
#include "engine/dsp/noise/noise_blanker.h"
#include "engine/dsp/noise/noise_blanker_vs.h"
#include "engine/dsp/spectrum/spectrum_queue.h"
#include "engine/receiver/tests/acq_board_fixture.h"
#include "server/acq_board.h"
#include "server/status.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRateIndex = 4;                      // 2000 kS/s
constexpr double kRateSps = 2'000'000.0;
constexpr double kOutputRateSps = kRateSps / 64;   // 31.25 kS/s at bandwidth index 0
constexpr int kSamplesPerTransfer = 16 * 1024;     // 6144 x 2^4 bytes

double StreamSeconds() {
    const char* text = std::getenv("TOLVANE_STREAM_SECONDS");
    const double seconds = text ? std::atof(text) : 0.0;
    return seconds > 0.0 ? seconds : 600.0;
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The chain's end: counts what reaches it and, on the thread that runs the chain (the
// board's consumer), that thread's processor time between its first and its last block.
class CCountingSink : public CDspConsumer {
public:
    CCountingSink() : CDspConsumer(kDspType64fc, 0, 1024) {}
    void OnSampleRateChanged() override {}
    const char* GetName() const override { return "CCountingSink"; }
    void Consume() override {
        const double cpu = ThreadCpuSeconds();
        {
            std::lock_guard hold(lock_);
            const auto now = Clock::now();
            if (samples_ == 0) {
                firstCpu_ = cpu;
                firstWall_ = now;
            } else if (now - firstWall_ > std::chrono::seconds(1) && now - lastWall_ > longestPause_) {
                longestPause_ = now - lastWall_;
                longestPauseAt_ = now - firstWall_;
            }
            lastCpu_ = cpu;
            lastWall_ = now;
            samples_ += static_cast<std::uint64_t>(InputBuffer().GetBlockLength());
        }
        reached_.notify_all();
        CDspConsumer::Consume();
    }
    bool WaitFor(std::uint64_t samples, std::chrono::seconds patience) {
        std::unique_lock hold(lock_);
        return reached_.wait_for(hold, patience, [&] { return samples_ >= samples; });
    }
    std::uint64_t Samples() {
        std::lock_guard hold(lock_);
        return samples_;
    }
    // Processor time of the chain's thread over wall time, from the first block to the last.
    double CpuShare() {
        std::lock_guard hold(lock_);
        const double wall = std::chrono::duration<double>(lastWall_ - firstWall_).count();
        return wall > 0.0 ? (lastCpu_ - firstCpu_) / wall : 0.0;
    }

    // The longest time between two output blocks (32.8 ms apart at 31.25 kS/s) after the
    // first second (while the cascades fill), and when it ended, in seconds from the first block.
    std::pair<double, double> LongestPause() {
        std::lock_guard hold(lock_);
        return {std::chrono::duration<double>(longestPause_).count(),
                std::chrono::duration<double>(longestPauseAt_).count()};
    }

private:
    std::mutex lock_;
    std::condition_variable reached_;
    std::uint64_t samples_ = 0;
    double firstCpu_ = 0.0, lastCpu_ = 0.0;
    Clock::time_point firstWall_, lastWall_;
    Clock::duration longestPause_{}, longestPauseAt_{};
};

// Stands in for the server controller's receive chain, block for block: the input blanker
// and the full-rate shifter; the wideband spectrum feeder into the zoom switch, its eight
// half-band stages and the main spectrum queue; the bandwidth switch into the eleven-stage
// IF cascade; the stream delay, the IF and the wide-window blankers, the AM splatter
// rejection and the notch behind their switches; the passband tap feeding the second
// spectrum queue; the passband filter, auto-notch, CW peak, muted AGC, interpolator,
// demodulator, its decimator, high-pass, low-pass and the post-demodulation AGC. It is set
// to its costliest state at 2000 kS/s: bandwidth index 0 (the IF at 62.5 kS/s, the output at
// 31.25 kS/s), the deepest spectrum zoom (every main stage runs), every blanker, the splatter
// rejection, the notch, auto-notch and CW peak on, synchronous AM, a one-second delay. Only
// the interpolator and the post-AGC bypass lie off the selected path, as they do in the
// server at this bandwidth.
struct CServerSizedChain {
    CSinCosTable table;
    CDspNoiseBlanker inputBlanker{1024};
    CDspTabFreqShift inputShifter{1024, table.GetCount(), table.GetCos(), table.GetSin(), 0};
    CDspSwitch wideSpectrumSwitch{2}, ifSpectrumSwitch{2}, mainDecimationSwitch{9}, bandwidthSwitch{11};
    std::vector<std::unique_ptr<CDspHBFDecimCpx>> mainCascade, ifCascade;
    CDspFFTQueue mainQueue, secQueue;
    CDspDelay delay;
    CDspNoiseBlanker ifBlanker{512};
    CDspNoiseBlankerVS vsBlanker;
    CDspSwitch amRejectSwitch{2}, notchSwitch{2}, interpSwitch{2}, demodDecimSwitch{2}, postDemodSwitch{2},
        postAgcSwitch{2};
    CDspAMSplatterRej amSplatterRejection;
    CDspBPFNotch notchFilter;
    CDspDummy passbandTap{512}, secTap{64};
    CDspKaiserBPFFir passbandFilter;
    CDspVsaFir autoNotch{4, 0}, cwPeak{32, 1};
    CDspAgcCtlMuted mutedAgc;
    CDspHBFInterpCpx demodInterpolator{51, 512, HalfBandInterp51};
    CDspDemodulator demodulator;
    CDspHBFDecimCpx demodDecimator{1024, 91, HalfBand91};
    CDspHP3ButtCpxReal highPass{1024};
    CDspKaiserLPFFir lowPass;
    CDspAgcCtl postAgc;
    CDspDummy postAgcBypass{1024}, outputTap{1024};

    explicit CServerSizedChain(int passbandTaps) : passbandFilter(passbandTaps) {
        struct Stage { int block, taps; const double* table; };
        const Stage main[] = {{16384, 7, HalfBand7A}, {8192, 7, HalfBand7B}, {4096, 7, HalfBand7C},
                              {2048, 11, HalfBand11}, {1024, 15, HalfBand15}, {512, 19, HalfBand19},
                              {256, 27, HalfBand27},  {128, 91, HalfBand91}};
        const Stage intermediate[] = {{8192, 7, HalfBand7A},  {8192, 7, HalfBand7A},  {8192, 7, HalfBand7A},
                                      {8192, 7, HalfBand7A},  {8192, 7, HalfBand7B},  {8192, 7, HalfBand7C},
                                      {8192, 11, HalfBand11}, {4096, 15, HalfBand15}, {2048, 19, HalfBand19},
                                      {1024, 27, HalfBand27}, {512, 91, HalfBand91}};
        for (const Stage& s : main) mainCascade.push_back(std::make_unique<CDspHBFDecimCpx>(s.block, s.taps, s.table));
        for (const Stage& s : intermediate)
            ifCascade.push_back(std::make_unique<CDspHBFDecimCpx>(s.block, s.taps, s.table));
    }

    // Connects everything below `head`, from the head down so that every block shares its lock.
    void Build(CDsp& head, CDspConsumer& sink) {
        head.Connect(&inputBlanker);
        inputBlanker.Connect(&wideSpectrumSwitch);
        inputBlanker.Connect(&inputShifter);
        wideSpectrumSwitch.SetOutput(1, &mainDecimationSwitch);
        for (int k = 0; k < 8; ++k) {
            mainDecimationSwitch.SetOutput(k, mainCascade[k].get());
            if (k > 0) mainCascade[k - 1]->Connect(mainCascade[k].get());
        }
        mainDecimationSwitch.SetOutput(8, &mainQueue);
        mainCascade[7]->Connect(&mainQueue);

        inputShifter.Connect(&bandwidthSwitch);
        for (int k = 0; k < 11; ++k) {
            bandwidthSwitch.SetOutput(k, ifCascade[k].get());
            if (k > 0) ifCascade[k - 1]->Connect(ifCascade[k].get());
        }
        ifCascade[10]->Connect(&delay);
        delay.Connect(&ifBlanker);
        ifBlanker.Connect(&vsBlanker);
        vsBlanker.Connect(&amRejectSwitch);
        amRejectSwitch.SetOutput(0, &notchSwitch);
        amRejectSwitch.SetOutput(1, &amSplatterRejection);
        amSplatterRejection.Connect(&notchSwitch);
        notchSwitch.SetOutput(0, &passbandTap);
        notchSwitch.SetOutput(1, &notchFilter);
        notchFilter.Connect(&passbandTap);

        passbandTap.Connect(&passbandFilter);
        passbandTap.Connect(&secTap);
        secTap.Connect(&secQueue);
        secTap.Connect(&ifSpectrumSwitch);
        ifSpectrumSwitch.SetOutput(1, &mainDecimationSwitch);

        passbandFilter.Connect(&autoNotch);
        autoNotch.Connect(&cwPeak);
        cwPeak.Connect(&mutedAgc);
        mutedAgc.Connect(&interpSwitch);
        interpSwitch.SetOutput(0, &demodInterpolator);
        interpSwitch.SetOutput(1, &demodulator);
        demodInterpolator.Connect(&demodulator);
        demodulator.Connect(&demodDecimSwitch);
        demodDecimSwitch.SetOutput(0, &postDemodSwitch);
        demodDecimSwitch.SetOutput(1, &demodDecimator);
        demodDecimator.Connect(&postDemodSwitch);
        postDemodSwitch.SetOutput(0, &outputTap);
        postDemodSwitch.SetOutput(1, &highPass);
        highPass.Connect(&lowPass);
        lowPass.Connect(&postAgcSwitch);
        postAgcSwitch.SetOutput(0, &postAgcBypass);
        postAgcSwitch.SetOutput(1, &postAgc);
        postAgcBypass.Connect(&outputTap);
        postAgc.Connect(&outputTap);
        outputTap.Connect(&sink);
    }

    // The costliest state at rate index 4, the carrier `offsetHz` from the centre moved to 0.
    void Configure(double offsetHz) {
        inputShifter.SetFrequency(offsetHz);
        for (CDspNoiseBlanker* b : {&inputBlanker, &ifBlanker, static_cast<CDspNoiseBlanker*>(&vsBlanker)}) {
            b->SetEnabled(1);
            b->SetLevel(-100.0);
        }
        wideSpectrumSwitch.Select(1);
        ifSpectrumSwitch.Select(0);
        mainDecimationSwitch.Select(0);
        bandwidthSwitch.Select(10 - kRateIndex);
        mutedAgc.SetBlockLength(512);
        delay.SetDelay(1);
        amRejectSwitch.Select(1);
        notchSwitch.Select(1);
        notchFilter.SetFrequency(0.05);
        passbandFilter.SetPassband(-5000.0 / 62500.0, 5000.0 / 62500.0);
        autoNotch.SetEnabled(1);
        autoNotch.SetStep(0.1);
        cwPeak.SetEnabled(1);
        cwPeak.SetStep(0.01);
        mutedAgc.SetMode(CDspAgcCtl::kFast);
        interpSwitch.Select(1);
        demodulator.SetMode(CDspDemodulator::kSam);
        demodDecimSwitch.Select(1);
        postDemodSwitch.Select(1);
        highPass.SetCutoff(2.0 * 100.0 / 62500.0);
        lowPass.SetCutoff(4.0 * 1.15 * 5000.0 / 62500.0);
        postAgc.SetMode(CDspAgcCtl::kMedium);
        postAgcSwitch.Select(1);
    }

    // The spectrum queues as the server starts them, with a client's FFT sizes.
    bool StartSpectra() {
        return mainQueue.Start(400) && secQueue.Start(128) && mainQueue.SetFFTSize(2048, 1) > 0 &&
               secQueue.SetFFTSize(512, 1) > 0;
    }
    // A client's frame intervals, taken once the rates are known: the main spectrum ten times
    // a second, the second one at its 30 ms period.
    void SetSpectrumIntervals() {
        mainQueue.SetInterval(0.1);
        secQueue.SetInterval(0.03);
    }
};

// The server's board on a simulated receiver that delivers at its real pace, hearing the
// default scene (an AM station 20 kHz below 14 MHz, sideband and CW signals, noise).
class AcqStreamLarge : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = LibTable();
        platform::SimReceiverOptions sim;
        sim.renumerationDelayMs = 1;
        sim.firmware = tolvaneusb::BuiltInFirmwareSegments();
        sim_ = std::make_shared<platform::SimReceiver>(sim);
        sim_->UseScene(0, platform::DefaultSimScene());
        tolvaneusb::LibraryOptions options;
        options.backend = sim_;
        options.tableName = "";
        ASSERT_EQ(tolvaneusb::LibraryInit(options, &LibTable()), 1);
        ASSERT_EQ(LibOpen(), 1);
        ASSERT_EQ(LibFirmwareDownload(), 0);
        board_ = std::make_unique<server::CAcqBoard>();
        board_->SetStreamStatusSource(&tolvaneusb::GetStreamStatus);
    }
    void TearDown() override {
        board_.reset();
        tolvaneusb::LibraryFree();
        LibTable() = saved_;
        sim_.reset();
    }

    std::shared_ptr<platform::SimReceiver> sim_;
    LibFunctionTable saved_{};
    server::CStatus settings_;
    CRecordingNotifier notifier_;
    std::unique_ptr<server::CAcqBoard> board_;
};

TEST_F(AcqStreamLarge, TopRateIntoAServerSizedChainLosesNothing) {
    const double seconds = StreamSeconds();
    const auto outputSamples = static_cast<std::uint64_t>(seconds * kOutputRateSps);

    CServerSizedChain chain(settings_.VBFilterTaps);
    CCountingSink sink;
    chain.Build(*board_, sink);
    chain.Configure(20'000.0);
    ASSERT_TRUE(chain.StartSpectra());

    ASSERT_EQ(board_->Init(notifier_, &settings_), 1);
    settings_.DdcSamplingRateIdx = kRateIndex;
    settings_.CurrentRateKsps = kRateSps / 1000.0;
    settings_.CenterFreq = 14'000'000;
    ASSERT_EQ(board_->ConfigureFpga(kRateIndex), 0);
    ASSERT_EQ(board_->ApplyFrequency(), 1);
    const auto start = Clock::now();
    ASSERT_EQ(board_->Start(""), 1);
    chain.SetSpectrumIntervals();
    const bool reached = sink.WaitFor(outputSamples, std::chrono::seconds(static_cast<long>(seconds) + 120));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();

    EXPECT_EQ(board_->Stop(1), 1);
    chain.mainQueue.Stop();
    chain.secQueue.Stop();
    const TolvaneStreamStatus stream = board_->GetStreamStatus();
    const std::uint64_t overruns = board_->GetOverruns();
    const std::uint64_t heldDrops = board_->GetHeldDrops();
    const platform::SimDeviceState receiver = sim_->State(0);

    std::printf("[ figures  ] %.0f s of signal in %.1f s: %llu transfers, %llu ring overruns, %llu held drops, "
                "%llu short, %llu failed; the receiver's FIFO dropped %llu of %llu blocks; chain thread at %.1f %% of one core; "
                "longest pause between output blocks %.0f ms, at %.0f s; "
                "%d + %d spectrum frames (%llu + %llu blocks dropped by the queues)\n",
                seconds, wall, stream.delivered, static_cast<unsigned long long>(overruns),
                static_cast<unsigned long long>(heldDrops), stream.shortTransfers, stream.failed,
                static_cast<unsigned long long>(receiver.droppedBlocks),
                static_cast<unsigned long long>(receiver.blocksProduced), 100.0 * sink.CpuShare(),
                1000.0 * sink.LongestPause().first, sink.LongestPause().second,
                chain.mainQueue.GetFramesComputed(), chain.secQueue.GetFramesComputed(),
                static_cast<unsigned long long>(chain.mainQueue.GetDroppedBlocks()),
                static_cast<unsigned long long>(chain.secQueue.GetDroppedBlocks()));

    ASSERT_TRUE(reached) << "the chain's output fell behind real time: " << sink.Samples() << " of "
                         << outputSamples << " samples";
    EXPECT_EQ(overruns, 0u);
    EXPECT_EQ(heldDrops, 0u);
    EXPECT_EQ(stream.shortTransfers, 0u);
    EXPECT_EQ(stream.failed, 0u);
    EXPECT_EQ(stream.fault, TOLVANE_STREAM_OK);
    // Every delivered transfer went through to the output, but for what the ring and the
    // part-filled blocks of the chain still held at the stop (well under a second).
    const std::uint64_t delivered = stream.delivered * kSamplesPerTransfer / 64;
    EXPECT_LE(sink.Samples(), delivered);
    EXPECT_GE(sink.Samples() + static_cast<std::uint64_t>(kOutputRateSps), delivered);
    EXPECT_GT(chain.mainQueue.GetFramesComputed(), 0);
    EXPECT_GT(chain.secQueue.GetFramesComputed(), 0);
}

}  // namespace
