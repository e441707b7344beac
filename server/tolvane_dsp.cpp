// The server controller's chain and the operations in which it differs from the local one.
#include "server/tolvane_dsp.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/control/controller_tables.h"
#include "engine/control/dsp_tables.h"
#include "engine/control/local/chain_stages.h"
#include "engine/dsp/filters/kaiser_filter.h"
#include "engine/receiver/acq_board_tables.h"
#include "engine/receiver/dsp_input.h"
#include "server/output_caps.h"
#include "server/server_log.h"
#include "server/status.h"
#include "server/tolvane_out_over_ip.h"

namespace server {

namespace {

// Where the blocks that only commands move start (their constructors' values): the notch at
// an eighth of the IF rate with a cut-off of 0.01, the adaptive filters' steps 0.1 and 0.01
// (10^-1, 10^-2), the passband filter at +-0.3072 and the AM low-pass at 0.6 of half its
// rate; FM de-emphasis 45 us.
constexpr double kInitialNotchFrequency = 0.125;
constexpr double kInitialNotchWidth = 0.01;
constexpr double kInitialAutoNotchGain = -1.0;
constexpr double kInitialCwPeakGain = -2.0;
constexpr double kInitialLowPassCutoff = 0.6;
constexpr int kInitialDeemphasisUs = 45;

// A spectrum interval that is a duration. Checked before the mode's floor is applied, which
// would turn a negative one into the shortest interval.
bool IsInterval(double seconds) { return seconds >= 0.0 && std::isfinite(seconds); }

}  // namespace

CTolvaneDsp::CTolvaneDsp(CStatus* settings, LogSink log)
    : CTolvaneDspLocal(settings), serverSettings_(settings), log_(std::move(log)) {
    assert(settings != nullptr);
}

CTolvaneDsp::~CTolvaneDsp() {
    if (blocks_ == nullptr) return;
    // The output tap goes before the shared blocks: nothing may push into it after this.
    CDspLockGuard hold(ChainLock());
    input_->SetRecorder(nullptr);
    if (input_->GetDownstream() == blocks_->wideBlanker.get()) input_->Disconnect();
    outputTap_->Disconnect();
}

int CTolvaneDsp::BuildChain(CDspInput* input, const CSinCosTable* table) {
    if (input == nullptr || table == nullptr || blocks_ != nullptr) return 0;
    CStatus& s = *serverSettings_;
    auto b = chainstages::CreateReceiveBlocks(s, Notifier(), *table);
    outputTap_ = std::make_unique<CDspDummy>(1024);

    // Wired under the head's lock: it may be delivering already.
    input_ = input;
    CDspLockGuard hold(ChainLock());
    input->SetRecorder(b->recorder.get());
    // The blanker's copy serves the consumer connected last first: the input shifter has
    // each block before the wideband spectrum does.
    input->Connect(b->wideBlanker.get());
    b->wideBlanker->Connect(b->widebandSpectrumSwitch.get());
    b->wideBlanker->Connect(b->tuningShifter.get());
    chainstages::ConnectReceivePath(*b, outputTap_.get(), s.AMPostAGC);
    // The wideband spectrum switch stays unselected until SetSpectrumSource.

    blocks_ = std::move(b);
    UpdateAgcCalibration();
    ResetSessionControls();
    return 1;
}

void CTolvaneDsp::ResetSessionControls() {
    if (blocks_ == nullptr) return;
    CStatus& s = *serverSettings_;
    CLocalChainBlocks& b = *blocks_;
    SetMuteAbove(0, 0);
    SetSquelch(0, 0);
    SetNotchEnable(0);
    s.NotchFreq = kInitialNotchFrequency;
    {
        CDspLockGuard hold(ChainLock());
        b.notch->SetFrequency(kInitialNotchFrequency);
    }
    SetNotchWidth(kInitialNotchWidth);
    SetAmRejectEnable(0);
    SetAmRejectLevel(0.0);
    SetAutoNotch(0);
    SetAutoNotchGain(kInitialAutoNotchGain);
    SetCwPeak(0);
    SetCwPeakGain(kInitialCwPeakGain);
    SetFmDeemphasis(kInitialDeemphasisUs);
    b.bandPass->SetPassband(-CDspKaiserBPFFir::kInitialEdge, CDspKaiserBPFFir::kInitialEdge);
    b.amLowPass->SetCutoff(kInitialLowPassCutoff);
    LockMainSpectrum();
    SetMainSpectrumZoom(0);
    CTolvaneDspLocal::SetMainFFTSize(kInitialMainFFTSize, 1, kInitialMainPoints);
    if (session_ != nullptr && session_->SetMainSpectrumPoints(kInitialMainPoints) != 0) {
        mainPoints_ = kInitialMainPoints;
    }
    CTolvaneDspLocal::SetMainSpectrumRatio(1.0);
    SetMainSpectrumInterval(1.0);
    UnlockMainSpectrum();
    LockSecSpectrum();
    SetSecFFTSize(kInitialSecFFTSize, 1);
    SetSecSpectrumInterval(1.0);
    UnlockSecSpectrum();
    SetInputValue(0);
    s.AdcSamplingRate = s.ConfiguredAdcSamplingRate();
    s.StrDelayIdx = s.ConfiguredStrDelayIdx();
}

int CTolvaneDsp::SelectMainDecimation(int output) {
    if (blocks_ == nullptr || !dsptables::InRange(output, CLocalChainBlocks::kZoomDecimators + 1)) {
        return 0;
    }
    blocks_->zoomSwitch->Select(output);
    return 1;
}

int CTolvaneDsp::AttachOutput(CTolvaneOut* out) {
    session_ = dynamic_cast<CTolvaneOutOverIp*>(out);
    return ::CTolvaneDsp::AttachOutput(out);
}

int CTolvaneDsp::StartInput(const std::string& argument) {
    return input_ != nullptr && input_->Start(argument) != 0 ? 1 : 0;
}

int CTolvaneDsp::KeepAlive() {
    keepAliveFlag_.store(1);
    return 1;
}

// ---- Rate ----

int CTolvaneDsp::SetSampleRate(int rateIndex) {
    // 0 is the loader's "loaded": an index that names no rate must not look like one.
    if (input_ == nullptr || !dsptables::InRange(rateIndex, dsptables::kRateIndices)) return -1;
    CStatus& s = *serverSettings_;
    // The rate the receiver's stream runs at, which the input announces down the chain. The
    // converter's clock (AdcSamplingRate, 80 MHz) stays: the tuning word is divided by it and
    // the next client's hello carries it.
    s.DdcSamplingRateIdx = rateIndex;
    s.CurrentRateKsps = kAcqRatesKsps[static_cast<std::size_t>(rateIndex)];
    input_->Stop();
    const int loaded = input_->ConfigureFpga(rateIndex);
    if (loaded != 0) {
        // Why the session ends: a budget of its own in the log (server_log.h).
        const CLogScope scope({}, CLogScope::Lines::kSessionEnd);
        if (log_) {
            const std::string why = loaded == 1 ? input_->BitstreamFileError() : std::string();
            log_(loaded == 1 ? "Bitstream " + std::string(AcqBitstreamName(rateIndex).data()) +
                                   (why.empty() ? " not found" : " not read: " + why)
                             : std::string("Bitstream load error"));
            log_("Closing connection to client");
        }
        if (session_ != nullptr) session_->DropClient();
        return loaded;
    }
    OnInputChanged();
    if (const int t = CurrentBandwidthClass(); t >= 0) SetBandwidthIndex(t);
    StartInput(std::string());
    RefreshSecDisplay();
    // The tuned frequency becomes the centre, and the input is tuned to it (not to 0 Hz); the
    // input clamps it into the receiver's range.
    s.CenterFreq = ClampHzToInt(static_cast<std::int64_t>(s.CenterFreq) - s.FreqOffset);
    s.FreqOffset = 0;
    SetFrequencyOffset(0);
    SetFrequency(s.CenterFreq);
    input_->ApplyFrequency();
    RefreshMainDisplay();
    input_->SetAttenuator(s.AttenuatorIdx);
    input_->SetPreselector(s.Preselector);
    return 0;
}

// ---- Demodulator, bandwidth, passband ----

void CTolvaneDsp::UpdateHighPass() {
    if (blocks_ == nullptr) return;
    const int t = CurrentBandwidthClass();
    const double rateHz = IfRateHz();
    if (t < 0 || rateHz == 0.0) return;
    blocks_->amHighPass->SetCutoff(
        dsptables::AmHighPassCutoff(serverSettings_->AMHighPass, rateHz, t));
}

int CTolvaneDsp::SetDemodulator(int mode) {
    // The shared body sets the input shifter's mode shift (USB -1500 Hz, LSB +1500), the AM
    // audio path and the AGC's digital mode; a mode outside 0..8 changes none of them.
    const int applied = CTolvaneDspLocal::SetDemodulator(mode);
    if (applied != 0) {
        // The audio blocks name the demodulator in their header, and the client plays only
        // blocks of the one it chose: a change it sends must reach them. The encoders read it
        // under the chain lock.
        CDspLockGuard hold(ChainLock());
        serverSettings_->DemIdx = mode;
    }
    UpdateHighPass();
    return applied;
}

int CTolvaneDsp::SetBandwidthIndex(int t) {
    if (blocks_ == nullptr || !dsptables::InRange(t, dsptables::kBandwidthClasses)) return 0;
    CStatus& s = *serverSettings_;
    const int r = s.DdcSamplingRateIdx;
    if (!dsptables::InRange(r, dsptables::kRateIndices)) return 0;
    if (const int group = controllertables::DemodulatorGroup(s.DemIdx); group >= 0) {
        s.DemBwIdx[group] = t;
    }
    input_->Lock();
    chainstages::ApplyBandwidthClass(*blocks_, r, t);
    // The output tap carries the audio blocks: 1024 / 2^t samples.
    outputTap_->SetBlockLength(1024 >> t);
    blocks_->amHighPass->Reset();
    input_->Unlock();
    UpdateHighPass();
    if (session_ != nullptr) session_->SelectRatePath(t);
    return 1;
}

int CTolvaneDsp::SetOutputShift(int hz, int realOutput) {
    if (session_ == nullptr) return 0;
    session_->SetOutputShift(hz, realOutput);
    return 1;
}

// ---- Spectra ----

int CTolvaneDsp::SetSpectrumSource(int source) {
    if (blocks_ == nullptr || !dsptables::InRange(source, 2)) return 0;
    serverSettings_->FilteredIfSpectrum = source;
    // The unused feeder lets go of the main decimation switch first, so that the two never
    // write into it together; the queue then starts afresh on the new source.
    CDspSwitch* const used =
        source == 1 ? blocks_->spectrumIfSwitch.get() : blocks_->widebandSpectrumSwitch.get();
    CDspSwitch* const unused =
        source == 1 ? blocks_->widebandSpectrumSwitch.get() : blocks_->spectrumIfSwitch.get();
    unused->Select(0);
    blocks_->mainQueue->Flush();
    mainIntervalAsked_ = 1.0;
    blocks_->mainQueue->SetInterval(mainIntervalAsked_);
    used->Select(1);
    return 1;
}

double CTolvaneDsp::GetMainSpectrumRate() {
    const double rate = CTolvaneDspLocal::GetMainSpectrumRate();
    return serverSettings_->legacyClient.load() != 0 ? rate * mainZoomFactor_.load() : rate;
}

int CTolvaneDsp::SetMainFFTSize(int size, int blocks, int points) {
    if (blocks_ == nullptr) return 0;
    if (serverSettings_->legacyClient.load() != 0) {
        // An older client asks for the span it wants to see: a transform larger than 1024
        // points becomes 1024 points of a zoomed spectrum.
        int z = 0;
        while (size > 1024) {
            size /= 2;
            ++z;
        }
        SetMainSpectrumZoom(z);
    }
    const int result = CTolvaneDspLocal::SetMainFFTSize(size, blocks, points);
    if (points != mainPoints_ && session_ != nullptr &&
        session_->SetMainSpectrumPoints(points) != 0) {
        mainPoints_ = points;
    }
    return result;
}

int CTolvaneDsp::SetMainSpectrumZoom(int z) {
    if (CTolvaneDspLocal::SetMainSpectrumZoom(z) == 0) return 0;  // z outside 0..8
    mainZoom_.store(z);
    mainZoomFactor_.store(1 << z);
    return 1;
}

int CTolvaneDsp::SetMainSpectrumInterval(double seconds) {
    if (!IsInterval(seconds)) return 0;
    const double before = mainIntervalAsked_;
    mainIntervalAsked_ = seconds;
    if (ApplyMainSpectrumInterval() != 0) return 1;
    mainIntervalAsked_ = before;  // refused: no chain
    return 0;
}

int CTolvaneDsp::SetMainSpectrumRatio(double ratio) {
    if (CTolvaneDspLocal::SetMainSpectrumRatio(ratio) == 0) return 0;
    ApplyMainSpectrumInterval();
    return 1;
}

int CTolvaneDsp::SetSecSpectrumInterval(double seconds) {
    if (!IsInterval(seconds)) return 0;
    const double before = secIntervalAsked_;
    secIntervalAsked_ = seconds;
    if (ApplySecSpectrumInterval() != 0) return 1;
    secIntervalAsked_ = before;
    return 0;
}

// A queue delivers a line every 1 / ratio frames, and the session sends at most one line per
// the mode's shortest line interval (output_caps.h), which is applied there, to lines. Frames
// closer together than that interval times the ratio would only make lines the session
// drops, so the frame interval is raised to it, and never further: the lines the client
// asked for, ratio / interval a second, all go out while they stay within the mode's rate.
int CTolvaneDsp::ApplyMainSpectrumInterval() {
    if (blocks_ == nullptr) return 0;
    const double shortest = CapsOfServerMode(serverSettings_->ServerMode).mainIntervalUs * 1e-6 *
                            GetMainSpectrumRatio();
    return CTolvaneDspLocal::SetMainSpectrumInterval(std::max(mainIntervalAsked_, shortest));
}

int CTolvaneDsp::ApplySecSpectrumInterval() {
    if (blocks_ == nullptr) return 0;
    const double shortest = CapsOfServerMode(serverSettings_->ServerMode).secIntervalUs * 1e-6 *
                            GetSecSpectrumRatio();
    return CTolvaneDspLocal::SetSecSpectrumInterval(std::max(secIntervalAsked_, shortest));
}

// ---- S-meter ----

int CTolvaneDsp::UpdateSMeter() {
    if (blocks_ == nullptr) return 0;
    UpdateAgcCalibration();
    GetSignalLevel();  // keeps the AGC's level readings moving as the receiver's meter does
    smeterOverload_.store(input_->GetOverload() != 0 ? 1 : 0);
    {
        CDspLockGuard hold(ChainLock());
        smeterLock_.store(blocks_->demodulator->GetLocked() != 0 ? 1 : 0);
    }
    input_->ResetOverload();
    return 1;
}

// ---- Stream delay ----

// The steps are the receiver program's, whole seconds (1, 2, 5, 10, 20, 30): its dialog sends
// the index, and its own delay line applies the same table.
int CTolvaneDsp::SetStreamDelayEnable(int on) {
    if (blocks_ == nullptr) return 0;
    CStatus& s = *serverSettings_;
    int seconds = 0;
    if (on != 0) {
        const std::optional<int> delay = dsptables::StreamDelaySeconds(s.StrDelayIdx);
        if (!delay) return 0;
        seconds = *delay;
    }
    s.StrDelayEn = on != 0 ? 1 : 0;
    input_->Lock();
    blocks_->delay->SetDelay(seconds);
    input_->Unlock();
    return 1;
}

int CTolvaneDsp::SetStreamDelayIndex(int index) {
    if (!dsptables::StreamDelaySeconds(index)) return 0;
    serverSettings_->StrDelayIdx = index;
    if (serverSettings_->StrDelayEn != 0) SetStreamDelayEnable(1);
    return 1;
}

}  // namespace server
