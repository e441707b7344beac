// The local chain's construction, wiring and reconfiguration by bandwidth class.
#include <cassert>

#include "engine/control/dsp_tables.h"
#include "engine/control/local/chain_stages.h"
#include "engine/control/local/tolvane_dsp_local.h"
#include "engine/control/status.h"
#include "engine/control/ui_views.h"
#include "engine/dsp/filters/halfband_tables.h"
#include "engine/dsp/filters/sin_cos_table.h"
#include "engine/receiver/dsp_input.h"

namespace {

// Describes one output interpolator: its tap count, input block length and coefficient table. The
// input lengths double from stage to stage, 32, 64, 128 and 256, so I4 delivers 512-sample blocks,
// the block length the output shifter is built with.
struct InterpolatorStage {
    int taps;
    int inputBlockLength;
    const double* table;
};

// Output interpolators I1..I4.
const InterpolatorStage kOutputStages[CLocalChainBlocks::kOutputInterpolators] = {
    {15, 32, HalfBandInterp15},
    {11, 64, HalfBandInterp11},
    {7, 128, HalfBandInterp7A},
    {7, 256, HalfBandInterp7B},
};

}  // namespace

using namespace chainstages;

CTolvaneDspLocal::CTolvaneDspLocal(CStatus* settings, CNotifier& notifier)
    : CTolvaneDsp(settings), notifier_(notifier) {
    // This check exists only in debug builds. BuildChain and SetBandwidthIndex dereference
    // GetSettings() without testing it.
    assert(settings != nullptr);
}

CTolvaneDspLocal::~CTolvaneDspLocal() {
    // Before BuildChain nothing is connected and input_ may be null, so there is nothing to detach
    // or delete.
    if (blocks_ == nullptr) return;
    {
        // The input may outlive the chain and still deliver: after this it feeds nothing.
        CDspLockGuard hold(ChainLock());
        // The recorder is deleted with the blocks below, so the input must drop its pointer to it
        // first.
        input_->SetRecorder(nullptr);
        // The server's chain starts at the wide blanker and has no output shifter.
        CDsp* const first = blocks_->inputShifter != nullptr
                                ? static_cast<CDsp*>(blocks_->inputShifter.get())
                                : static_cast<CDsp*>(blocks_->wideBlanker.get());
        // The input is cut only if it still feeds this chain's first block, so a head that now
        // feeds another consumer is left alone.
        if (input_->GetDownstream() == first) input_->Disconnect();
        // The server's chain has no output shifter, so this step is skipped for it.
        if (blocks_->outputShifter != nullptr) blocks_->outputShifter->Disconnect();
    }
    // The queues' workers are joined as the blocks go; nothing pushes into them any more.
    blocks_.reset();
}

CCriticalSection* CTolvaneDspLocal::ChainLock() const {
    // The lock belongs to the head, so it is null until BuildChain has stored input_.
    return input_ != nullptr ? input_->GetLock() : nullptr;
}

CDsp* CTolvaneDspLocal::GetOutput() {
    // Null before BuildChain, and always null for the server's chain, which builds no output
    // shifter.
    return blocks_ != nullptr ? blocks_->outputShifter.get() : nullptr;
}

namespace chainstages {

// Builds the blocks that the local and server chains share, without connecting any of them. The
// local-only input shifter, output interpolators, their switches and the output shifter stay null.
// Both spectrum queues start their workers here, and those workers are joined when the blocks are
// destroyed.
std::unique_ptr<CLocalChainBlocks> CreateReceiveBlocks(CStatus& s, CNotifier& notifier,
                                                       const CSinCosTable& table) {
    auto b = std::make_unique<CLocalChainBlocks>();
    b->mainQueue = std::make_unique<CDspFFTQueue>();
    b->mainQueue->Start(128, 400);
    b->passbandQueue = std::make_unique<CDspFFTQueue>();
    b->passbandQueue->Start(128, 128);
    b->recorder = std::make_unique<CDspRecorder>(&s, notifier);
    b->wideBlanker = std::make_unique<CDspNoiseBlanker>(1024);
    b->wideBlanker->SetAverageCoeff(0.0001);
    // Every shifter steps through the same table of n entries. That is why the table must outlive
    // the controller.
    const int32_t n = table.GetCount();
    b->tuningShifter =
        std::make_unique<CDspTabFreqShift>(1024, n, table.GetCos(), table.GetSin(), 0);
    // There is one output per zoom decimator, positions 0..7, plus position 8, which feeds the
    // main queue undecimated.
    b->zoomSwitch = std::make_unique<CDspSwitch>(CLocalChainBlocks::kZoomDecimators + 1);
    for (int i = 0; i < CLocalChainBlocks::kZoomDecimators; ++i) {
        const HalfBandStage& z = kZoomStages[i];
        b->zoomDecimators[i] =
            std::make_unique<CDspHBFDecimCpx>(z.outputBlockLength, z.taps, z.table);
    }
    // There is one output per channel decimator. The selected position p is the first stage the
    // signal passes through.
    b->channelSwitch = std::make_unique<CDspSwitch>(CLocalChainBlocks::kChannelDecimators);
    for (int i = 0; i < CLocalChainBlocks::kChannelDecimators; ++i) {
        const HalfBandStage& d = kChannelStages[i];
        b->channelDecimators[i] =
            std::make_unique<CDspHBFDecimCpx>(d.outputBlockLength, d.taps, d.table);
    }
    b->narrowBlanker = std::make_unique<CDspNoiseBlanker>(512);
    b->narrowBlanker->SetAverageCoeff(0.0001);
    b->predictiveBlanker = std::make_unique<CDspNoiseBlankerVS>();
    b->delay = std::make_unique<CDspDelay>();
    b->amRejectSwitch = std::make_unique<CDspSwitch>(2);
    b->amReject = std::make_unique<CDspAMSplatterRej>();
    b->notchSwitch = std::make_unique<CDspSwitch>(2);
    b->notch = std::make_unique<CDspBPFNotch>();
    b->ifTap = std::make_unique<CDspDummy>(512);
    b->passbandTap = std::make_unique<CDspDummy>(64);
    // The settings' load keeps the tap count even and within 32..512.
    assert(s.VBFilterTaps >= 32 && s.VBFilterTaps <= 512 && s.VBFilterTaps % 2 == 0);
    b->bandPass = std::make_unique<CDspKaiserBPFFir>(s.VBFilterTaps);
    b->autoNotch = std::make_unique<CDspVsaFir>(4, 0);
    b->autoNotch->SetStep(0.1);
    b->cwPeak = std::make_unique<CDspVsaFir>(32, 1);
    b->cwPeak->SetStep(0.01);
    b->mainAgc = std::make_unique<CDspAgcCtlMuted>();
    b->mainAgc->SetDigitalMode(0);
    b->preDemodSwitch = std::make_unique<CDspSwitch>(2);
    b->preDemodInterpolator = std::make_unique<CDspHBFInterpCpx>(51, 512, HalfBandInterp51);
    b->demodulator = std::make_unique<CDspDemodulator>();
    b->demodulator->SetMode(CDspDemodulator::kAm);
    b->postDemodSwitch = std::make_unique<CDspSwitch>(2);
    b->postDemodDecimator = std::make_unique<CDspHBFDecimCpx>(1024, 91, HalfBand91);
    b->amAudioSwitch = std::make_unique<CDspSwitch>(2);
    b->amHighPass = std::make_unique<CDspHP3ButtCpxReal>(1024);
    b->amLowPass = std::make_unique<CDspKaiserLPFFir>();
    b->postAgcSwitch = std::make_unique<CDspSwitch>(2);
    b->postAgc = std::make_unique<CDspAgcCtl>();
    b->postAgc->SetMode(CDspAgcCtl::kMedium);
    b->audioTap = std::make_unique<CDspDummy>(1024);
    b->spectrumIfSwitch = std::make_unique<CDspSwitch>(2);
    b->widebandSpectrumSwitch = std::make_unique<CDspSwitch>(2);
    return b;
}

// Wires everything from the zoom switch and the tuning shifter down to `audioOut`. That is S1 in
// the local chain or the session output in the server's. `amPostAgc` chooses the starting position
// of the post-AGC switch.
void ConnectReceivePath(CLocalChainBlocks& b, CDspConsumer* audioOut, int amPostAgc) {
    b.widebandSpectrumSwitch->SetOutput(1, b.zoomSwitch.get());
    for (int i = 0; i < CLocalChainBlocks::kZoomDecimators; ++i) {
        b.zoomSwitch->SetOutput(i, b.zoomDecimators[i].get());
    }
    b.zoomSwitch->SetOutput(CLocalChainBlocks::kZoomDecimators, b.mainQueue.get());
    // With position 8 the main spectrum starts at zoom 1. For z = 3 the switch would take position
    // 5, and Z5, Z6 and Z7 halve the rate three times.
    b.zoomSwitch->Select(CLocalChainBlocks::kZoomDecimators);
    // Each decimator feeds the next, so entering at any position runs through all the later
    // stages.
    for (int i = 0; i + 1 < CLocalChainBlocks::kZoomDecimators; ++i) {
        b.zoomDecimators[i]->Connect(b.zoomDecimators[i + 1].get());
    }
    b.zoomDecimators[CLocalChainBlocks::kZoomDecimators - 1]->Connect(b.mainQueue.get());

    b.tuningShifter->Connect(b.channelSwitch.get());
    for (int i = 0; i < CLocalChainBlocks::kChannelDecimators; ++i) {
        b.channelSwitch->SetOutput(i, b.channelDecimators[i].get());
    }
    // Position 0 would run all 11 stages. ApplyBandwidthClass moves the switch to p.
    b.channelSwitch->Select(0);
    for (int i = 0; i + 1 < CLocalChainBlocks::kChannelDecimators; ++i) {
        b.channelDecimators[i]->Connect(b.channelDecimators[i + 1].get());
    }
    b.channelDecimators[CLocalChainBlocks::kChannelDecimators - 1]->Connect(b.delay.get());

    b.delay->Connect(b.narrowBlanker.get());
    b.narrowBlanker->Connect(b.predictiveBlanker.get());
    b.predictiveBlanker->Connect(b.amRejectSwitch.get());
    b.amRejectSwitch->SetOutput(0, b.notchSwitch.get());
    b.notchSwitch->SetOutput(0, b.ifTap.get());
    b.notchSwitch->SetOutput(1, b.notch.get());
    b.notchSwitch->Select(0);
    // The notch's output and the switch's bypass both end at the IF tap.
    b.notch->Connect(b.ifTap.get());
    b.amRejectSwitch->SetOutput(1, b.amReject.get());
    b.amRejectSwitch->Select(0);
    // Both AM-reject positions reach the notch switch, so the two switches combine independently.
    b.amReject->Connect(b.notchSwitch.get());

    // Two more fan-outs, each serving its last-connected consumer first: the passband tap
    // has each IF block before the band-pass, the spectrum-IF switch before the passband
    // queue.
    b.ifTap->Connect(b.bandPass.get());
    b.bandPass->Connect(b.autoNotch.get());
    b.autoNotch->Connect(b.cwPeak.get());
    b.ifTap->Connect(b.passbandTap.get());
    b.passbandTap->Connect(b.passbandQueue.get());
    b.passbandTap->Connect(b.spectrumIfSwitch.get());
    b.spectrumIfSwitch->SetOutput(1, b.zoomSwitch.get());
    b.spectrumIfSwitch->Select(0);

    b.cwPeak->Connect(b.mainAgc.get());
    b.mainAgc->Connect(b.preDemodSwitch.get());
    b.preDemodSwitch->SetOutput(0, b.preDemodInterpolator.get());
    b.preDemodSwitch->SetOutput(1, b.demodulator.get());
    b.preDemodInterpolator->Connect(b.demodulator.get());
    // These starting positions (interpolate before demodulating, decimate after) hold only until
    // ApplyBandwidthClass applies the class's positions.
    b.preDemodSwitch->Select(0);

    b.demodulator->Connect(b.postDemodSwitch.get());
    b.postDemodSwitch->SetOutput(0, b.amAudioSwitch.get());
    b.postDemodSwitch->SetOutput(1, b.postDemodDecimator.get());
    b.postDemodSwitch->Select(1);
    b.postDemodDecimator->Connect(b.amAudioSwitch.get());

    // Position 0 sends demodulated audio straight out, bypassing the AM filters and the post-AGC
    // switch.
    b.amAudioSwitch->SetOutput(0, audioOut);
    b.amAudioSwitch->SetOutput(1, b.amHighPass.get());
    b.amAudioSwitch->Select(1);
    b.amHighPass->Connect(b.amLowPass.get());
    b.amLowPass->Connect(b.postAgcSwitch.get());
    b.postAgcSwitch->SetOutput(0, b.audioTap.get());
    b.postAgcSwitch->SetOutput(1, b.postAgc.get());
    b.audioTap->Connect(audioOut);
    // Either post-AGC position ends at `audioOut`. A nonzero setting routes through the post AGC,
    // zero through the plain tap.
    b.postAgcSwitch->Select(amPostAgc != 0 ? 1 : 0);
    b.postAgc->Connect(audioOut);
}

void ApplyBandwidthClass(CLocalChainBlocks& b, int r, int t) {
    assert(dsptables::InRange(r, dsptables::kRateIndices));
    assert(dsptables::InRange(t, dsptables::kBandwidthClasses));
    const int p = 10 - r - t;
    // Dp takes 1024 x 2^r input samples, one receiver block at the rate; each later stage
    // half as many, so D10 delivers 512 / 2^t IF samples per run.
    int length = 512 << r;
    for (int k = p; k < CLocalChainBlocks::kChannelDecimators; ++k) {
        b.channelDecimators[k]->SetBlockLength(length);
        length /= 2;
    }
    // `length` is now 256 / 2^t: the IF blocks take 2 x, the audio blocks 4 x that.
    CDsp* const ifBlocks[] = {b.narrowBlanker.get(), b.amReject.get(),  b.notch.get(),
                              b.ifTap.get(),         b.bandPass.get(),  b.autoNotch.get(),
                              b.cwPeak.get(),        b.predictiveBlanker.get(),
                              b.mainAgc.get(),       b.preDemodInterpolator.get()};
    for (CDsp* block : ifBlocks) block->SetBlockLength(2 * length);
    CDsp* const audioBlocks[] = {b.demodulator.get(), b.postDemodDecimator.get(),
                                 b.amHighPass.get(),  b.amLowPass.get(),
                                 b.postAgc.get(),     b.audioTap.get(),
                                 b.delay.get()};
    for (CDsp* block : audioBlocks) block->SetBlockLength(4 * length);

    // The switches and constants change within the same hold, so that no block runs through
    // a chain whose lengths and routes belong to different classes.
    const ClassSettings& c = kClassSettings[t];
    b.narrowBlanker->SetAverageCoeff(c.narrowBlankerCoeff);
    b.demodulator->SetFmGain(c.fmGain);
    b.channelSwitch->Select(p);
    b.preDemodSwitch->Select(c.preDemodPosition);
    b.postDemodSwitch->Select(c.postDemodPosition);
    for (int i = 0; i < CLocalChainBlocks::kOutputInterpolators; ++i) {
        // The server's chain has no interpolation switches, so they are skipped.
        if (b.interpolationSwitches[i] == nullptr) continue;  // the server's chain
        // The first c.interpolations switches route through their interpolators; the rest bypass
        // them.
        b.interpolationSwitches[i]->Select(i < c.interpolations ? 1 : 0);
    }
}

}  // namespace chainstages

int CTolvaneDspLocal::BuildChain(CDspInput* input, const CSinCosTable* table) {
    // A failed or repeated call leaves blocks_, input_ and the head untouched.
    if (input == nullptr || table == nullptr || blocks_ != nullptr) return 0;
    CStatus& s = *GetSettings();
    auto b = chainstages::CreateReceiveBlocks(s, notifier_, *table);
    const int32_t n = table->GetCount();
    b->inputShifter =
        std::make_unique<CDspTabFreqShift>(1024, n, table->GetCos(), table->GetSin(), 0);
    for (int i = 0; i < CLocalChainBlocks::kOutputInterpolators; ++i) {
        const InterpolatorStage& st = kOutputStages[i];
        b->outputInterpolators[i] =
            std::make_unique<CDspHBFInterpCpx>(st.taps, st.inputBlockLength, st.table);
        b->interpolationSwitches[i] = std::make_unique<CDspSwitch>(2);
    }
    b->outputShifter =
        std::make_unique<CDspTabFreqShift>(512, n, table->GetCos(), table->GetSin(), 1);

    // The head may already be delivering (a second controller built later): the wiring is
    // done under its lock, and every block takes that lock as it is connected.
    input_ = input;
    // ChainLock reads input_, so input_ has to be set first. The hold lasts until the return, so
    // UpdateAgcCalibration also runs under it; the lock is recursive.
    CDspLockGuard hold(ChainLock());
    // From here on the head hands its data to this chain's recorder.
    input->SetRecorder(b->recorder.get());

    // The wide blanker fans out; its copy serves the consumer connected last first, so the
    // tuning shifter has each block before the wideband spectrum does.
    input->Connect(b->inputShifter.get());
    b->inputShifter->Connect(b->wideBlanker.get());
    b->wideBlanker->Connect(b->widebandSpectrumSwitch.get());
    b->wideBlanker->Connect(b->tuningShifter.get());

    // S1 is where the receive path's audio enters the output stages.
    CDspSwitch* s1 = b->interpolationSwitches[0].get();
    chainstages::ConnectReceivePath(*b, s1, s.AMPostAGC);

    // Each Sk feeds S(k+1), or the output shifter after S4, either directly at position 0 or
    // through Ik at position 1. All four start at 1 until ApplyBandwidthClass sets how many
    // interpolate.
    for (int i = 0; i < CLocalChainBlocks::kOutputInterpolators; ++i) {
        CDspConsumer* next = i + 1 < CLocalChainBlocks::kOutputInterpolators
                                 ? static_cast<CDspConsumer*>(b->interpolationSwitches[i + 1].get())
                                 : b->outputShifter.get();
        CDspSwitch* sw = b->interpolationSwitches[i].get();
        sw->SetOutput(0, next);
        sw->SetOutput(1, b->outputInterpolators[i].get());
        sw->Select(1);
        b->outputInterpolators[i]->Connect(next);
    }
    // The wideband-spectrum switch stays unselected: SetSpectrumSource picks the source.

    blocks_ = std::move(b);
    // This runs only after blocks_ is set, because operations change nothing before that.
    UpdateAgcCalibration();
    return 1;
}

int CTolvaneDspLocal::SetBandwidthIndex(int t) {
    if (blocks_ == nullptr || !dsptables::InRange(t, dsptables::kBandwidthClasses)) return 0;
    // The rate index comes from the settings. If it is out of range, nothing is changed and 0 is
    // returned, as for a bad t.
    const int r = GetSettings()->DdcSamplingRateIdx;
    if (!dsptables::InRange(r, dsptables::kRateIndices)) return 0;
    CLocalChainBlocks& b = *blocks_;
    // The whole class change happens under one hold of the chain lock, so no block runs with
    // lengths and routes from different classes.
    input_->Lock();
    chainstages::ApplyBandwidthClass(b, r, t);
    // Clears the high-pass's state from blocks of the previous class inside the same hold.
    b.amHighPass->Reset();
    input_->Unlock();

    // The displays are updated only after the chain lock is released, and only when a main window
    // exists.
    if (GetMainWindow() != nullptr) {
        GetSecDisplay()->UpdateScale();
        GetMainDisplay()->UpdateFilterMarks();
        // The main display is refreshed only when it shows the filtered IF, whose rate depends on
        // the class.
        if (GetSettings()->FilteredIfSpectrum != 0) RefreshMainDisplay();
    }
    return 1;
}
