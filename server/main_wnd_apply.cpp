// The window core's settings application, its setters, the session's calls and the timers.
// Everything here runs on the control loop's thread (ApplySettings and SelectSource are
// carried there when called from elsewhere).

#include <cmath>
#include <string>

#include "engine/control/controller_tables.h"
#include "engine/receiver/acq_board_tables.h"
#include "server/acq_board.h"
#include "server/main_wnd_core.h"
#include "server/tolvane_dsp.h"
#include "server/tolvane_out_over_ip.h"

namespace server {

namespace {

// Valid demodulator indices run from 0 to 8, and the named ones select the special cases in
// SetDemodMode.
constexpr int kDemodulators = 9;
constexpr int kAm = 0;
constexpr int kSam = 1;
constexpr int kFm = 6;
constexpr int kDrm = 7;
constexpr int kUser = 8;

}  // namespace

// Each demodulator group keeps its own bandwidth index. An out-of-range DemIdx gives index 0
// instead of indexing the group table.
int CMainWnd::BandwidthIndex() const {
    const CStatus& s = settings_;
    if (s.DemIdx < 0 || s.DemIdx >= kDemodulators) return 0;
    return s.DemBwIdx[static_cast<std::size_t>(controllertables::DemodulatorGroup(s.DemIdx))];
}

// Pushes the whole settings record to the input and the DSP in a fixed order on the loop thread.
// It does nothing until both receiver objects exist.
void CMainWnd::ApplySettings() {
    Sync([this] {
        if (!dsp_ || !input_) return;
        CStatus& s = settings_;
        // With a receiver present, its EEPROM is read again first, so the serial and the identity
        // are current before tuning.
        if (receiverPresent_.load()) {
            CDspInput::EepromBlock e{};
            if (input_->ReadEeprom(e) == 1) {
                // The serial is little-endian in the first two bytes: bytes 0x34 and 0x12 give
                // 0x1234.
                const int serial = e[0] | (e[1] << 8);
                receiverSerial_.store(serial);
                s.ReceiverSerial = serial;
                preProductionUnit_.store(e[4] == 0xFF && e[5] == 0xFF);
                // The identity is rebuilt only when the EEPROM contents differ from the copy kept.
                if (e != eeprom_) {
                    eeprom_ = e;
                    RefreshIdentity();
                }
            }
        }
        SetTuneMode(s.TuneMode);
        SetCenterFrequency(s.CenterFreq);
        SetNoiseBlankerType(s.NBType);
        // A failed configuration here logs and drops the client, but its result is ignored and the
        // remaining steps still run.
        LoadBitstreamForRate(s.DdcSamplingRateIdx);
        SetAttenuator(s.AttenuatorIdx);
        SetPreselector(s.Preselector);
        dsp_->RefreshMainDisplay();
        SetBandwidthIndex(BandwidthIndex());
        SetDemodMode(s.DemIdx);
        dsp_->SetNoiseBlankerLevel(s.NBVal);
        // SelectSource returns at once when the mode is unchanged, so applying the settings again
        // does not restart the server.
        SelectSource(receiverPresent_.load() ? kSourceServer : kSourcePlayback);
        dsp_->SetMainAveraging(s.AvgMainEnable ? s.MainAvgVal : 0);
        dsp_->SetSecAveraging(s.AvgSecEnable ? s.SecAvgVal : 0);
        dsp_->SetNoiseBlanker(s.NBType, s.NBEnable);
        // Noise reduction is switched off in the settings whatever the stored value was.
        s.NREnable = 0;
        dsp_->SetSpectrumSource(s.FilteredIfSpectrum);
        dsp_->RefreshMainDisplay();
    });
}

// Copies a client's configuration into the settings, applies all of them through ApplySettings,
// then sets the output coding for the chosen demodulator.
void CMainWnd::ApplyClientConfig(const session::ClientConfig& c) {
    CStatus& s = settings_;
    // Nothing an earlier client's commands changed outlives its session.
    if (auto* own = dynamic_cast<CTolvaneDsp*>(dsp_.get())) own->ResetSessionControls();
    s.TuneMode = c.tuneMode;
    // The receiver program sends its first configuration before it has applied the hello's
    // down-converter LO, so its centre may lie where the receiver cannot tune: it is placed
    // at the nearest frequency that can, as every retune is, and the client's own retune
    // follows once it has the LO.
    const int askedCentreHz = static_cast<int>(c.centerFreq);
    // Without an input the asked value is kept as is. With one, ClampFrequency's result replaces
    // it, and any difference is logged with both values.
    s.CenterFreq = input_ ? input_->ClampFrequency(askedCentreHz) : askedCentreHz;
    if (s.CenterFreq != askedCentreHz) {
        AddLogLine("Client centre frequency " + std::to_string(askedCentreHz) +
                       " Hz is out of the receiver's range; tuned to " +
                       std::to_string(s.CenterFreq) + " Hz",
                   false);
    }
    s.FreqOffset = static_cast<int>(c.freqOffset);
    s.DdcSamplingRateIdx = c.rateIndex;
    s.MainFFTIdx = c.mainFftIndex;
    s.AttenuatorIdx = c.attenuator;
    s.Preselector = c.preselector;
    s.AdcPreamp = c.adcPreamp;
    s.AdcDither = c.adcDither;
    s.WFVel = static_cast<int>(c.wfVel);
    s.FilteredIfSpectrum = c.spectrumSource;
    s.AvgMainEnable = c.avgMainEnable;
    s.MainAvgVal = static_cast<int>(c.mainAvgVal);
    s.AvgSecEnable = c.avgSecEnable;
    s.SecAvgVal = static_cast<int>(c.secAvgVal);
    s.NBEnable = c.nbEnable;
    s.NBType = c.nbType;
    s.NBVal = static_cast<int>(c.nbVal);
    s.DemIdx = c.demodulator;
    // The bandwidth index, the filter and the AGC index belong to the new demodulator's group.
    if (s.DemIdx >= 0 && s.DemIdx < kDemodulators) {
        const auto g = static_cast<std::size_t>(controllertables::DemodulatorGroup(s.DemIdx));
        s.DemBwIdx[g] = c.bandwidthIndex;
        // The bandwidth index is stored even when it lies beyond the filter table, but then the
        // filter's centre and width are not.
        if (c.bandwidthIndex < s.FltBw[g].size()) {
            s.FltBw[g][c.bandwidthIndex] = static_cast<int>(c.filterBw);
            s.FltFc[g][c.bandwidthIndex] = static_cast<int>(c.filterFc);
        }
        s.DemAgcIdx[g] = c.agcIndex;
    }
    s.ManualNotchOn = c.notchEnable;
    s.AGCDrakeMode = c.agcDrakeMode;
    s.AGCRiseTime_ms = static_cast<int>(c.agcRiseTime);
    s.AGCThreshold = static_cast<int>(c.agcThreshold);
    s.SmtrMode = c.smeterMode;
    s.AMHighPass = static_cast<int>(c.amHighPass);
    s.AMPostAGC = c.amPostAgc;
    ApplySettings();
    // ApplySettings returns early without both objects, so without a DSP the output settings are
    // skipped too.
    if (!dsp_) return;
    dsp_->SetAmPostAgc(s.AMPostAGC);
    // The session starts on the coding its demodulator asks for (the output shift chooses
    // mono, I/Q or ADPCM), not on the one the last session ended with.
    int shiftHz = 0;
    int realOutput = 1;
    // The shift is set only when the table gives one for this demodulator; otherwise the current
    // output coding stays.
    if (controllertables::ModeOutputShift(s, s.DemIdx, shiftHz, realOutput)) {
        dsp_->SetOutputShift(shiftHz, realOutput);
    }
}

// ---- Setters ----

void CMainWnd::SetTuneMode(int mode) {
    // Only mode 1 does more than record the mode: it retunes to the stored centre and zeroes the
    // DSP's offset, while settings_.FreqOffset keeps its value for the label.
    settings_.TuneMode = mode;
    if (mode != 1 || !dsp_) return;
    dsp_->SetTuneMode(1);
    SetCenterFrequency(settings_.CenterFreq);
    dsp_->SetFrequencyOffset(0);
    UpdateFrequencyLabel();
}

// Tuning takes three steps in this order: the DSP takes the frequency, the input applies it, then
// the demodulator is reset. Unlike the other setters, this one does not store hz in the settings.
void CMainWnd::SetCenterFrequency(int hz) {
    if (!dsp_ || !input_) return;
    dsp_->SetFrequency(hz);
    input_->ApplyFrequency();
    dsp_->ResetDemodulator();
    UpdateFrequencyLabel();
}

void CMainWnd::SetFrequencyOffset(int hz) {
    settings_.FreqOffset = hz;
    if (dsp_) dsp_->SetFrequencyOffset(hz);
    UpdateFrequencyLabel();
}

void CMainWnd::SetNoiseBlankerType(int type) {
    settings_.NBType = type;
    if (!dsp_) return;
    // At most one of the three blankers is switched on, the one matching type, and only while
    // NBEnable is set. A type outside 0..2 leaves all of them off.
    for (int blanker = 0; blanker < 3; ++blanker) {
        dsp_->SetNoiseBlanker(blanker, blanker == type && settings_.NBEnable ? 1 : 0);
    }
}

// Returns 0 when the input takes the rate's configuration. Any other result is logged, ends the
// client's connection, and is returned as is; -1 means the receiver objects are missing.
int CMainWnd::LoadBitstreamForRate(int rateIndex) {
    if (!dsp_ || !input_) return -1;
    status_.SetLabel(StatusLabel::kSampleRate, FormatSampleRateLabel(rateIndex));
    const bool known = rateIndex >= 0 && rateIndex < kAcqRateCount;
    // An unknown index still updates the label and is still passed to ConfigureFpga, but
    // CurrentRateKsps keeps its old value.
    if (known) settings_.CurrentRateKsps = kAcqRatesKsps[static_cast<std::size_t>(rateIndex)];
    const int result = input_->ConfigureFpga(rateIndex);
    if (result == 0) {
        dsp_->OnInputChanged();
        dsp_->SetBandwidthIndex(BandwidthIndex());
        return 0;
    }
    // Why the session ends: a budget of its own in the log (server_log.h).
    const CLogScope scope({}, CLogScope::Lines::kSessionEnd);
    // Result 1 with a known rate names the bitstream file, adding the read error when the input
    // reports one. Any other failure gets a generic line.
    if (result == 1 && known) {
        const std::string why = input_->BitstreamFileError();
        AddLogLine(std::string(AcqBitstreamName(rateIndex).data()) +
                       (why.empty() ? " not found" : " not read: " + why),
                   false);
    } else {
        AddLogLine("Bitstream load error", false);
    }
    AddLogLine("Closing connection to client", false);
    if (session_) session_->DropClient();
    return result;
}

void CMainWnd::SetAttenuator(int index) {
    if (input_) input_->SetAttenuator(index);
}

void CMainWnd::SetPreselector(int on) {
    if (input_) input_->SetPreselector(on);
}

void CMainWnd::SetAdcOptions() {
    CStatus& s = settings_;
    // The S-meter calibration follows the preamp: -7.5 with it on, -4.0 with it off. While
    // recording, the ADC flags are left as they are.
    s.SmeterCalOffset = s.AdcPreamp != 0 ? -7.5 : -4.0;
    if (input_ && !s.Recording) input_->SetAdcFlags(s.AdcPreamp, s.AdcDither);
}

void CMainWnd::SetBandwidthIndex(int index) {
    if (!dsp_) return;
    dsp_->SetBandwidthIndex(index);
    // The session's rate path follows the index before the range check, so it also gets indices
    // the passband tables do not cover.
    if (session_) session_->SelectRatePath(index);
    const CStatus& s = settings_;
    if (s.DemIdx < 0 || s.DemIdx >= kDemodulators || index < 0 || index >= CStatus::kBandwidthIndices) return;
    const auto g = static_cast<std::size_t>(controllertables::DemodulatorGroup(s.DemIdx));
    const auto i = static_cast<std::size_t>(index);
    dsp_->UpdatePassband(s.FltFc[g][i], s.FltBw[g][i]);
}

// An out-of-range mode is ignored entirely. AM reject stays only for AM and SAM, and AFC only for
// FM, where an enabled AFC also leaves tune mode 1. DRM and the user mode lose noise reduction and
// Drake AGC.
void CMainWnd::SetDemodMode(int mode) {
    if (!dsp_ || mode < 0 || mode >= kDemodulators) return;
    CStatus& s = settings_;
    s.DemIdx = mode;
    status_.SetLabel(StatusLabel::kDemodulator, FormatDemodulatorLabel(mode));
    dsp_->SetDemodulator(mode);
    dsp_->SetAgcMode(s.DemAgcIdx[static_cast<std::size_t>(controllertables::DemodulatorGroup(mode))]);
    if (mode != kAm && mode != kSam) dsp_->SetAmRejectEnable(0);
    if (mode == kFm) {
        dsp_->SetAfcEnable(s.AFCEnable);
        if (s.AFCEnable) SetTuneMode(0);
    } else {
        dsp_->SetAfcEnable(0);
    }
    if (mode == kDrm || mode == kUser) {
        s.NREnable = 0;
        dsp_->SetAgcDrakeMode(0);
    } else {
        dsp_->SetAgcDrakeMode(s.AGCDrakeMode);
    }
}

void CMainWnd::UpdateFrequencyLabel() {
    const CStatus& s = settings_;
    // The label shows centre minus offset, worked in 64 bits. A centre of 7100000 with an offset
    // of 1500 shows 7098500.
    status_.SetLabel(StatusLabel::kFrequency,
                     FormatFrequencyLabel(static_cast<std::int64_t>(s.CenterFreq) - s.FreqOffset));
}

void CMainWnd::StopRecordAndPlay() {
    if (!dsp_) return;
    dsp_->StopRecording();
    dsp_->StopPlayback();
}

void CMainWnd::StopInput() { StopAndPark(input_.get()); }

// Acts only when the mode changes. Playback stops the input and the listening server. Server mode
// stops recording and playback, closes the playback file, stops the input and starts listening
// again.
void CMainWnd::SelectSource(int mode) {
    Sync([this, mode] {
        if (mode == sourceMode_.load()) return;
        sourceMode_.store(mode);
        CStatus& s = settings_;
        s.FileMode = mode == kSourcePlayback ? 1 : 0;
        if (dsp_) {
            // The spectrum source goes back to 0 on any change of source.
            dsp_->SetSpectrumSource(0);
            dsp_->RefreshMainDisplay();
        }
        if (mode == kSourcePlayback) {
            SetTuneMode(0);
            StopInput();
            if (session_) session_->StopServer();
            if (dsp_) dsp_->ResetAgc();
        } else if (mode == kSourceServer) {
            StopRecordAndPlay();
            if (dsp_) dsp_->ClosePlayback();
            StopInput();
            if (session_) StartServer();
        }
    });
}

// ---- Session start ----

void CMainWnd::Start() {
    // Pushes the AGC and demodulator settings to the DSP, then starts the three periodic timers.
    // The threshold setting is scaled by 1e-6, so 200 becomes 0.0002.
    if (!dsp_) return;
    const CStatus& s = settings_;
    dsp_->SetAgcThreshold(s.AGCThreshold * 1e-6);
    dsp_->SetAgcRiseTime(s.AGCRiseTime_ms);
    dsp_->SetAgcDrakeMode(s.AGCDrakeMode);
    SetDemodMode(s.DemIdx);
    dsp_->SetFrequencyOffset(s.FreqOffset);
    dsp_->RefreshMainDisplay();
    dsp_->RefreshSecDisplay();
    StartTimer(kSmeterTimer, kSmeterPeriodMs);
    StartTimer(kStatusTimer, kStatusPeriodMs);
    StartTimer(kDataRateTimer, kDataRatePeriodMs);
}

void CMainWnd::StartSession() {
    Start();
    if (!receiverPresent_.load()) return;
    // The ADC options, attenuator and preselector are sent only when a receiver is present.
    SetAdcOptions();
    SetAttenuator(settings_.AttenuatorIdx);
    SetPreselector(settings_.Preselector);
}

// ---- ISessionOwner ----

void CMainWnd::AddLogLine(std::string_view text, bool highlight) {
    log_.AddLogLine(text, highlight);
    // Every log line also tells the status view the log changed.
    status_.NotifyLogChanged();
}

void CMainWnd::StartTimer(int id, int periodMs) {
    // Each timer's callback holds this object, which is why OnExit kills every timer id before the
    // objects go.
    loop_.SetTimer(id, periodMs, [this, id] { OnTimer(id); });
}

void CMainWnd::KillTimer(int id) { loop_.KillTimer(id); }

int CMainWnd::TakeKeepAlive() {
    if (!dsp_) return 0;
    // An injected takeKeepAlive takes precedence. Otherwise the own DSP type answers, and any
    // other DSP counts as 1.
    if (options_.parts.takeKeepAlive) return options_.parts.takeKeepAlive(*dsp_);
    if (auto* own = dynamic_cast<CTolvaneDsp*>(dsp_.get())) return own->TakeKeepAlive();
    return 1;
}

// ---- Timers ----

void CMainWnd::OnTimer(int id) {
    switch (id) {
        case kSmeterTimer:
            if (dsp_) dsp_->UpdateSMeter();
            break;
        case kStatusTimer: {
            const std::time_t now = options_.utcNow();
            status_.SetLabel(StatusLabel::kDate, FormatDateLabel(now));
            status_.SetLabel(StatusLabel::kTime, FormatTimeLabel(now));
            FollowAfc();
            // A client's commands tune and change the rate through the controller, which
            // keeps them in the settings: the labels follow (a label that did not change
            // tells the view nothing).
            UpdateFrequencyLabel();
            status_.SetLabel(StatusLabel::kSampleRate, FormatSampleRateLabel(settings_.DdcSamplingRateIdx));
            break;
        }
        case kDataRateTimer:
            if (!session_) break;
            // A server that could not listen keeps saying why until a start succeeds; the
            // timer runs on from the last session.
            if (!notListening_) {
                status_.SetLabel(StatusLabel::kDataRate,
                                 FormatDataRateLabel(session_->TakeDataByteCount()));
            }
            // Session expiry is checked on every data-rate tick, whether the server listens or
            // not.
            session_->CheckSessionExpiry();
            break;
        case kKeepAliveTimer:
            // Keep-alives are checked only in server mode.
            if (session_ && sourceMode_.load() == kSourceServer) session_->CheckKeepAlive();
            break;
        case kLastConnectionsTimer:
            if (session_) session_->LastConnections().Tick();
            break;
        default:
            break;
    }
}

void CMainWnd::FollowAfc() {
    CStatus& s = settings_;
    if (s.AFCEnable != 1 || !dsp_) return;
    const double correction = dsp_->GetAfcFrequency() * 1000.0 + afcRemainder_;
    // A correction beyond the receiver's range is no measurement: it would only wrap the
    // offset.
    if (!std::isfinite(correction) || std::fabs(correction) > kAcqMaxReceiverHz) return;
    const int whole = static_cast<int>(std::trunc(correction));
    // Under one whole hertz nothing changes, and the kept remainder stays as it was.
    if (whole == 0) return;
    s.FreqOffset -= whole;
    afcRemainder_ = correction - whole;
    dsp_->SetFrequencyOffset(s.FreqOffset);
    UpdateFrequencyLabel();
}

}  // namespace server
