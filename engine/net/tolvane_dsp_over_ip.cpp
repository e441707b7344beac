/*
 * Runs the receiver's DSP operations against a server: most setters only forward a command through
 * commands_, while a few also keep a value in the CStatus settings or update the displays.
 * BuildChain wires the local chain of two switches and two interpolators under the network input
 * and registers with that input. Until BuildChain runs, input_ is null and every input-dependent
 * step is skipped. With no command object, setters still change local state and usually return 1.
 * Switch changes and display refreshes take the input's chain lock, which the UDP receive thread
 * also holds while it delivers records.
 */
#include "engine/net/tolvane_dsp_over_ip.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/control/controller_tables.h"
#include "engine/control/status.h"
#include "engine/control/ui_views.h"
#include "engine/dsp/filters/halfband_tables.h"
#include "engine/net/acq_board_over_ip.h"
#include "engine/net/cmd_for_tolvane_dsp.h"
#include "engine/net/data_over_ip.h"
#include "engine/net/net_client_window.h"
#include "engine/net/session_messages.h"

namespace ct = controllertables;

namespace {

// Number of audio delay indices SetStreamDelayIndex accepts: 0 through 5. Any other index is
// refused with 0 and is neither stored nor sent.
constexpr int kStreamDelaySteps = 6;

}  // namespace

CTolvaneDspOverIp::CTolvaneDspOverIp(CStatus* settings)
    : CTolvaneDsp(settings),
      interpA_(51, 128, HalfBandInterp51),
      interpB_(15, 256, HalfBandInterp15) {
    // All three decoders get the client gain before any line arrives, so a line is scaled the same
    // way whichever decoder's header it matches.
    mainDecoder_.ResetGain(CQmWaveletCodec::kClientGain);
    zoomDecoder_.ResetGain(CQmWaveletCodec::kClientGain);
    secDecoder_.ResetGain(CQmWaveletCodec::kClientGain);
}

// Unregistering comes first so the input stops calling back into this object. The chain is then
// detached under the chain lock, so the receive thread cannot be pushing into switchA_ while it is
// cut off.
CTolvaneDspOverIp::~CTolvaneDspOverIp() {
    if (input_ != nullptr) {
        input_->SetDsp(nullptr);
        CDspLockGuard hold(input_->GetLock());
        input_->Disconnect();
    }
}

// Stages are wired from the output backwards, so every stage already has its consumer when input_
// is connected to switchA_ under the chain lock. Registration with SetDsp comes only after the
// chain is complete. The input must be non-null, and the result is always 1.
int CTolvaneDspOverIp::BuildChain(CAcqBoardOverIp* input) {
    assert(input != nullptr);
    input_ = input;
    switchB_.SetOutput(0, &output_);
    switchB_.SetOutput(1, &interpB_);
    interpB_.Connect(&output_);
    switchA_.SetOutput(0, &switchB_);
    switchA_.SetOutput(1, &interpA_);
    interpA_.Connect(&switchB_);
    {
        CDspLockGuard hold(input_->GetLock());
        input_->Connect(&switchA_);
    }
    // Both switches start at position 1, so audio passes through both interpolators until
    // SetBandwidthIndex picks positions for the server's mode.
    switchA_.Select(1);
    switchB_.Select(1);
    input_->SetDsp(this);
    return 1;
}

// A nonzero legacyServer flag changes the main spectrum period, the main FFT size command, whether
// zoom is sent, and where main lines land in the buffer.
bool CTolvaneDspOverIp::Legacy() const { return GetSettings()->legacyServer.load() != 0; }

double CTolvaneDspOverIp::IfRateHz() const {
    const CStatus& s = *GetSettings();
    const int g = ct::DemodulatorGroup(s.DemIdx);
    // An unknown demodulator (group below 0) gives 0.0. That also makes GetSecSpectrumRate 0.
    return g >= 0 ? ct::IfRateHz(s.DemBwIdx[g]) : 0.0;
}

// ---- Input and session ----

double CTolvaneDspOverIp::GetSignalLevel() {
    return input_ != nullptr ? input_->GetLevel() : CAcqBoardOverIp::kNoLevelDb;
}

CDspInput* CTolvaneDspOverIp::GetInput() { return input_; }

int CTolvaneDspOverIp::StartInput(const std::string& host) {
    // No input, or a failed Start, returns 0 before any reset below, so the resets run only for a
    // session that has started.
    if (input_ == nullptr || input_->Start(host) == 0) return 0;
    // Each session starts from the server's first state of what its configuration does not
    // carry. The notch, AM rejection, automatic notch, CW peak and audio delay start off
    // there: the controls follow. FM de-emphasis starts at 45 us, which no setting of the
    // window shows: it is sent as the window has it, on (its time constant) or off. Muting and
    // squelch (off there) go with the meter's marks, which the window's start switches off;
    // the passband, the transforms, zoom and intervals with the displays' refresh, which
    // sends them.
    SetNotchEnable(0);
    SetAmRejectEnable(0);
    // Without a client window, only the notch and AM rejection resets and the de-emphasis command
    // go out.
    if (CNetClientWindow* window = input_->GetWindow(); window != nullptr) {
        window->SetAutoNotch(0);
        window->SetCwPeak(0);
        window->EnableAudioDelay(0);
    }
    const CStatus& s = *GetSettings();
    SetFmDeemphasis(s.FMDeEmphEnable != 0 ? s.FMDeEmphTau : 0);
    return 1;
}

double CTolvaneDspOverIp::GetMainSpectrumPeriod() {
    // Non-legacy servers get one fixed period. Legacy servers get a period chosen by server mode,
    // and LAN or any unlisted mode falls to the default.
    if (!Legacy()) return 0.008192;
    switch (GetSettings()->ServerMode.load()) {
        case session::kModeAdsl: return 0.04096;
        case session::kModeGprs: return 0.1;
        default: return 0.016384;
    }
}

double CTolvaneDspOverIp::GetSecSpectrumPeriod() {
    // The passband period depends on the server mode only, not on the legacy flag.
    switch (GetSettings()->ServerMode.load()) {
        case session::kModeAdsl: return 0.08;
        case session::kModeGprs: return 0.125;
        default: return 0.049;
    }
}

int CTolvaneDspOverIp::KeepAlive() {
    // Returns 1 even when no command object exists, so the caller cannot tell whether a keep-alive
    // went out.
    if (commands_ != nullptr) commands_->KeepAlive();
    return 1;
}

// ---- Operations that are commands only ----

int CTolvaneDspOverIp::SetAgcThreshold(double t) {
    // Each command-only setter captures its arguments by reference. Forward runs the lambda only
    // when commands_ is set and returns 1 either way, so these setters never refuse and store
    // nothing locally.
    return Forward([&](CCmdForTolvaneDsp& c) { c.SetAgcThreshold(t); });
}
int CTolvaneDspOverIp::SetMuteAbove(int on, int l) {
    return Forward([&](CCmdForTolvaneDsp& c) { c.SetMuteAbove(on, l); });
}
int CTolvaneDspOverIp::SetSquelch(int on, int l) {
    return Forward([&](CCmdForTolvaneDsp& c) { c.SetSquelch(on, l); });
}
int CTolvaneDspOverIp::SetAgcRiseTime(int ms) {
    return Forward([&](CCmdForTolvaneDsp& c) { c.SetAgcRiseTime(ms); });
}
int CTolvaneDspOverIp::ResetAgc() {
    return Forward([&](CCmdForTolvaneDsp& c) { c.ResetAgc(); });
}
int CTolvaneDspOverIp::SetAmPostAgc(int on) {
    return Forward([&](CCmdForTolvaneDsp& c) { c.SetAmPostAgc(on); });
}
int CTolvaneDspOverIp::SetAgcDrakeMode(int on) {
    return Forward([&](CCmdForTolvaneDsp& c) { c.SetAgcDrakeMode(on); });
}
int CTolvaneDspOverIp::SetAgcMode(int s) {
    return Forward([&](CCmdForTolvaneDsp& c) { c.SetAgcMode(s); });
}
int CTolvaneDspOverIp::SetSmeterMode(int m) {
    return Forward([&](CCmdForTolvaneDsp& c) { c.SetSmeterMode(m); });
}
int CTolvaneDspOverIp::SetNoiseBlanker(int b, int on) {
    return Forward([&](CCmdForTolvaneDsp& c) { c.SetNoiseBlanker(b, on); });
}
int CTolvaneDspOverIp::SetNoiseBlankerLevel(int l) {
    return Forward([&](CCmdForTolvaneDsp& c) { c.SetNoiseBlankerLevel(l); });
}
int CTolvaneDspOverIp::SetInputValue(int v) {
    return Forward([&](CCmdForTolvaneDsp& c) { c.SetInputValue(v); });
}
int CTolvaneDspOverIp::ResetDemodulator() {
    return Forward([&](CCmdForTolvaneDsp& c) { c.ResetDemodulator(); });
}
int CTolvaneDspOverIp::SetFmDeemphasis(int us) {
    return Forward([&](CCmdForTolvaneDsp& c) { c.SetFmDeemphasis(us); });
}
int CTolvaneDspOverIp::SetNotchWidth(double w) {
    return Forward([&](CCmdForTolvaneDsp& c) { c.SetNotchWidth(w); });
}
int CTolvaneDspOverIp::SetCwPeak(int on) {
    return Forward([&](CCmdForTolvaneDsp& c) { c.SetCwPeak(on); });
}
int CTolvaneDspOverIp::SetCwPeakGain(double e) {
    return Forward([&](CCmdForTolvaneDsp& c) { c.SetCwPeakGain(e); });
}
int CTolvaneDspOverIp::SetAutoNotch(int on) {
    return Forward([&](CCmdForTolvaneDsp& c) { c.SetAutoNotch(on); });
}
int CTolvaneDspOverIp::SetAutoNotchGain(double e) {
    return Forward([&](CCmdForTolvaneDsp& c) { c.SetAutoNotchGain(e); });
}
int CTolvaneDspOverIp::SetAfcEnable(int on) {
    return Forward([&](CCmdForTolvaneDsp& c) { c.SetAfcEnable(on); });
}
int CTolvaneDspOverIp::SetAmRejectEnable(int on) {
    // The passband display shows the server's rejection as the local one's.
    if (GetMainWindow() != nullptr && GetSecDisplay() != nullptr) {
        GetSecDisplay()->SetAmRejection(on);
    }
    return Forward([&](CCmdForTolvaneDsp& c) { c.SetAmRejectEnable(on); });
}
int CTolvaneDspOverIp::SetAmRejectLevel(double o) {
    return Forward([&](CCmdForTolvaneDsp& c) { c.SetAmRejectLevel(o); });
}
int CTolvaneDspOverIp::SetMainSpectrumRatio(double r) {
    return Forward([&](CCmdForTolvaneDsp& c) { c.SetMainSpectrumRatio(r); });
}
int CTolvaneDspOverIp::SetMainAveraging(int a) {
    return Forward([&](CCmdForTolvaneDsp& c) { c.SetMainAveraging(a); });
}
int CTolvaneDspOverIp::SetSecAveraging(int a) {
    return Forward([&](CCmdForTolvaneDsp& c) { c.SetSecAveraging(a); });
}
int CTolvaneDspOverIp::SetSecSpectrumInterval(double s) {
    // The negated test catches negatives and NaN, and isfinite catches +inf. A refused value
    // returns 0 and is not sent.
    if (!(s >= 0.0) || !std::isfinite(s)) return 0;  // no duration
    return Forward([&](CCmdForTolvaneDsp& c) { c.SetSecSpectrumInterval(s); });
}

int CTolvaneDspOverIp::SetSampleRate(int rateIndex) {
    // The server loads its converter; nothing is loaded here.
    if (commands_ != nullptr) commands_->SetSampleRate(rateIndex);
    // Returns 0 whether or not a command was sent.
    return 0;
}

// ---- Tuning ----

int CTolvaneDspOverIp::SetFrequencyOffset(int hz) {
    // Stored locally first, so GetFrequencyOffset reads it back with no server round trip.
    GetSettings()->FreqOffset = hz;
    if (commands_ != nullptr) commands_->SetFrequencyOffset(hz);
    return 1;
}

double CTolvaneDspOverIp::GetFrequencyOffset() { return GetSettings()->FreqOffset; }

int CTolvaneDspOverIp::SetTuneMode(int mode) {
    // Checked before anything changes, so a refused mode leaves the centre frequency and offset as
    // they were.
    if (mode != 0 && mode != 1) return 0;  // a switch: anything else changes nothing
    // The server tunes by centre frequency alone: the offset is folded in whatever the mode.
    CStatus& s = *GetSettings();
    // The subtraction is widened to 64 bits so it cannot overflow, then clamped back into int
    // range. Example: centre 7100000 and offset 2000 give centre 7098000 and offset 0.
    s.CenterFreq = static_cast<int>(std::clamp<std::int64_t>(
        static_cast<std::int64_t>(s.CenterFreq) - s.FreqOffset, INT32_MIN, INT32_MAX));
    s.FreqOffset = 0;
    if (commands_ != nullptr) commands_->SetTuneMode(mode);
    return 1;
}

int CTolvaneDspOverIp::SetFrequency(int hz) {
    // The caller gets the base class's result. The frequency goes to the server whenever a command
    // object exists.
    const int result = CTolvaneDsp::SetFrequency(hz);
    if (commands_ != nullptr) commands_->SetFrequency(hz);
    return result;
}

// ---- Displays ----

int CTolvaneDspOverIp::RefreshMainDisplay() {
    if (GetMainWindow() == nullptr || GetMainDisplay() == nullptr || input_ == nullptr) return 1;
    // The refresh runs under the chain lock, so it never overlaps a main line being delivered on
    // the receive thread.
    CDspLockGuard hold(input_->GetLock());
    GetMainDisplay()->Refresh();
    return 1;
}

int CTolvaneDspOverIp::RefreshSecDisplay() {
    if (GetMainWindow() == nullptr || GetSecDisplay() == nullptr || input_ == nullptr) return 1;
    CDspLockGuard hold(input_->GetLock());
    // The passband display is reconfigured rather than refreshed. All three guards return 1, so
    // this never reports a failure.
    GetSecDisplay()->Reconfigure();
    return 1;
}

// ---- Notch ----

int CTolvaneDspOverIp::SetNotchFrequency(double frequency) {
    // The server's notch is switched on with the position; the flag here follows the control.
    if (commands_ != nullptr) {
        // An enable is sent first only when the local flag is off. ManualNotchOn itself is left
        // unchanged.
        if (GetSettings()->ManualNotchOn == 0) commands_->SetNotchEnable(1);
        commands_->SetNotchFrequency(frequency);
    }
    return 1;
}

int CTolvaneDspOverIp::SetNotchEnable(int on) {
    // The flag is stored before sending. StartInput relies on this to clear it at each session
    // start.
    GetSettings()->ManualNotchOn = on;
    if (commands_ != nullptr) commands_->SetNotchEnable(on);
    return 1;
}

// ---- Demodulator and passband ----

int CTolvaneDspOverIp::SetDemodulator(int mode) {
    const int g = ct::DemodulatorGroup(mode);
    // An unknown mode is refused before anything is sent, stored or displayed.
    if (g < 0) return 0;
    CStatus& s = *GetSettings();
    if (commands_ != nullptr) commands_->SetDemodulator(mode);
    // Audio selection uses the bandwidth index stored for the mode's group, so changing mode
    // brings back that group's bandwidth.
    if (input_ != nullptr) input_->SetAudioSelection(mode, s.DemBwIdx[g]);
    s.ModeShift = mode == ct::kModeUsb ? 1500.0 : mode == ct::kModeLsb ? -1500.0 : 0.0;
    if (GetMainWindow() != nullptr) {
        if (GetSecDisplay() != nullptr) GetSecDisplay()->UpdateScale();
        if (GetMainDisplay() != nullptr) GetMainDisplay()->UpdateFilterMarks();
    }
    return 1;
}

int CTolvaneDspOverIp::SetPassband(double low, double high) {
    // As the local controller: refused edges are neither sent (the server would refuse them)
    // nor kept in the settings.
    if (!ct::IsPassband(low, high)) return 0;
    if (commands_ != nullptr) commands_->SetPassband(low, high);
    // StorePassband writes the edges into the settings using the IF rate of the current
    // demodulator, and returns the width shown as text. UpdateLowPass is a no-op here that returns
    // 1.
    const int width = ct::StorePassband(*GetSettings(), low, high, IfRateHz());
    if (GetMainWindow() != nullptr) {
        if (GetSecDisplay() != nullptr) GetSecDisplay()->SetBandwidthText(width);
        if (GetMainDisplay() != nullptr) GetMainDisplay()->UpdateFilterMarks();
    }
    return UpdateLowPass(low, high);
}

int CTolvaneDspOverIp::SetBandwidthIndex(int bandwidthIndex) {
    if (bandwidthIndex < 0 || bandwidthIndex >= CStatus::kBandwidthIndices) return 0;
    // The server's audio rate is 62.5 / 2^t kS/s on a LAN (t 0..2 already at the output rate,
    // from 3 on halved), and fixed by its mode on ADSL and GPRS.
    int a = 1;
    int b = 0;
    switch (GetSettings()->ServerMode.load()) {
        case session::kModeLan: a = bandwidthIndex <= 2 ? 0 : 1; break;
        case session::kModeAdsl: break;
        case session::kModeGprs: b = 1; break;
        default: a = switchA_.GetSelected(), b = switchB_.GetSelected(); break;
    }
    // Both switches change under the input's lock, so the receive thread never pushes a block
    // through one old and one new position.
    if (input_ != nullptr) input_->Lock();
    switchA_.Select(a);
    switchB_.Select(b);
    if (input_ != nullptr) input_->Unlock();

    if (commands_ != nullptr) commands_->SetBandwidthIndex(bandwidthIndex);
    if (input_ != nullptr) input_->SetAudioSelection(GetSettings()->DemIdx, bandwidthIndex);
    if (GetMainWindow() != nullptr) {
        if (GetSecDisplay() != nullptr) GetSecDisplay()->UpdateScale();
        if (GetMainDisplay() != nullptr) GetMainDisplay()->UpdateFilterMarks();
    }
    // The main display is refreshed only when its source is the filtered IF spectrum.
    if (GetSettings()->FilteredIfSpectrum != 0) RefreshMainDisplay();
    return 1;
}

int CTolvaneDspOverIp::SetModeShift(int mode) {
    int hz = 0;
    int realOutput = 0;
    // ModeOutputShift derives hz and realOutput from the settings and the mode. When it fails,
    // nothing is sent and 0 is returned.
    if (!ct::ModeOutputShift(*GetSettings(), mode, hz, realOutput)) return 0;
    if (commands_ != nullptr) commands_->SetModeShift(hz, realOutput);
    return 1;
}

int CTolvaneDspOverIp::UpdatePassband(int centreHz, int widthHz) {
    if (GetMainWindow() == nullptr || GetSecDisplay() == nullptr) return 1;
    double low = 0.0;
    double high = 0.0;
    // The edges are computed only for the passband display, and no settings change. If
    // PassbandEdges fails, the display keeps its previous passband.
    if (ct::PassbandEdges(centreHz, widthHz, GetSettings()->DemIdx == ct::kModeLsb, IfRateHz(), low,
                          high)) {
        GetSecDisplay()->SetPassband(low, high);
    }
    return 1;
}

int CTolvaneDspOverIp::SetSpectrumSource(int source) {
    // The source is stored before sending. The result is RefreshMainDisplay's, which is always 1.
    GetSettings()->FilteredIfSpectrum = source;
    if (commands_ != nullptr) commands_->SetSpectrumSource(source);
    return RefreshMainDisplay();
}

// ---- S-meter ----

int CTolvaneDspOverIp::UpdateSMeter() {
    // With no input, the meter is left as it was and 1 is returned.
    if (input_ == nullptr) return 1;
    if (CSMeterView* meter = GetSMeter(); meter != nullptr) {
        if (input_->HasLevel()) {
            meter->SetLevel(input_->GetOverload(), input_->GetDemodLock(),
                            ct::CalibratedLevelDbm(*GetSettings(), input_->GetLevel()));
        } else {
            // No session, or none of its audio yet: nothing is received, so the meter shows
            // no signal rather than the last level of a session that has ended.
            meter->SetLevel(0, 0, CSMeterView::kNoSignalDbm);
        }
    }
    // The overload flag is cleared after every update, so each reading covers only the time since
    // the last one.
    input_->ResetOverload();
    return 1;
}

double CTolvaneDspOverIp::GetSMeterValue() {
    CSMeterView* meter = GetSMeter();
    // Returns what the meter last displayed, so the value follows UpdateSMeter and not the input
    // directly.
    return meter != nullptr ? meter->GetLevel() : CSMeterView::kNoSignalDbm;
}

// ---- Recording and playback ----

int CTolvaneDspOverIp::StartRecording(const std::filesystem::path&) {
    if (CMainWndView* w = GetMainWindow())
        w->GetNotifier().Notify(kRefusalCaption, "A server's signal cannot be recorded: a recording holds the "
                                                 "receiver's own samples. Choose the receiver as the source first.");
    // Always refused. The notifier is told only when a main window exists.
    return 0;
}

int CTolvaneDspOverIp::OpenPlayback(const std::filesystem::path&) {
    if (CMainWndView* w = GetMainWindow())
        w->GetNotifier().Notify(kRefusalCaption, "A recording plays in the Wav source, not in the Net source.");
    return 0;
}

// With no input there is nothing to close or stop, and both report 1.
int CTolvaneDspOverIp::ClosePlayback() { return input_ != nullptr ? input_->ClosePlayback() : 1; }
int CTolvaneDspOverIp::StopPlayback() { return input_ != nullptr ? input_->StopPlayback() : 1; }

// ---- Audio delay ----

int CTolvaneDspOverIp::SetStreamDelayEnable(int on) {
    CStatus& s = *GetSettings();
    // Any nonzero value is stored as 1.
    s.StrDelayEn = static_cast<std::uint8_t>(on != 0 ? 1 : 0);
    if (commands_ != nullptr) {
        // The stored index goes out before the enable, so the server starts with the chosen delay
        // and not one it held before.
        if (on != 0) commands_->SetStreamDelayIndex(s.StrDelayIdx);
        commands_->SetStreamDelayEnable(on);
    }
    return 1;
}

int CTolvaneDspOverIp::SetStreamDelayIndex(int index) {
    if (index < 0 || index >= kStreamDelaySteps) return 0;
    // Stored even without a command object, so SetStreamDelayEnable can send it later.
    GetSettings()->StrDelayIdx = index;
    if (commands_ != nullptr) commands_->SetStreamDelayIndex(index);
    return 1;
}
