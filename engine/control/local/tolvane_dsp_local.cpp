// The local controller's operations on the receive path: AGC, blankers, tuning, demodulator,
// passband, notch and S-meter. The setters of the shifters, blankers, adaptive filters,
// demodulator and AGC blocks do not lock: they are called here under the chain lock.
#include <cmath>
#include <cstdint>

#include "engine/control/agc_calibration.h"
#include "engine/control/controller_tables.h"
#include "engine/control/dsp_tables.h"
#include "engine/control/local/tolvane_dsp_local.h"
#include "engine/control/status.h"
#include "engine/control/ui_views.h"
#include "engine/receiver/acq_board_tables.h"
#include "engine/receiver/dsp_input.h"

int CTolvaneDspLocal::CurrentBandwidthClass() const {
    const CStatus& s = *GetSettings();
    const int group = controllertables::DemodulatorGroup(s.DemIdx);
    if (group < 0) return -1;
    const int t = s.DemBwIdx[group];
    return dsptables::InRange(t, dsptables::kBandwidthClasses) ? t : -1;
}

double CTolvaneDspLocal::IfRateHz() const {
    CDspLockGuard hold(ChainLock());
    return blocks_->bandPass->GetSampleRate() * 1000.0;
}

void CTolvaneDspLocal::UpdateAgcCalibration() {
    if (blocks_ == nullptr) return;
    const CStatus& s = *GetSettings();
    // The block asserts its indices: settings out of range keep the calibration it has.
    if (!dsptables::InRange(s.AttenuatorIdx, dsptables::kAttenuatorSteps) ||
        !dsptables::InRange(s.PreselectorBand, dsptables::kPreselectorBands)) {
        return;
    }
    const CDspAgcCalibration c = AgcCalibrationOf(s);
    const bool same = c.smeterCalOffsetDb == agcCalibration_.smeterCalOffsetDb &&
                      c.converterGainDb == agcCalibration_.converterGainDb &&
                      c.preselector == agcCalibration_.preselector &&
                      c.attenuatorIdx == agcCalibration_.attenuatorIdx &&
                      c.preselectorBand == agcCalibration_.preselectorBand;
    if (same && agcCalibrationGiven_) return;
    agcCalibration_ = c;
    agcCalibrationGiven_ = true;
    blocks_->mainAgc->SetCalibration(c);  // under the chain lock
}

double CTolvaneDspLocal::GetSignalLevel() {
    if (blocks_ == nullptr) return -130.0;
    CDspLockGuard hold(ChainLock());
    return GetSettings()->SmtrMode == 1 ? blocks_->mainAgc->GetPeakLevel()
                                        : blocks_->mainAgc->GetLevel();
}

int CTolvaneDspLocal::StartInput(const std::string& argument) {
    if (input_ == nullptr || input_->Start(argument) == 0) return 0;
    SetNotchEnable(0);
    if (CMainWndView* window = GetMainWindow(); window != nullptr) {
        window->SetAutoNotch(0);
        window->SetCwPeak(0);
    }
    return 1;
}

int CTolvaneDspLocal::KeepAlive() {
    alive_ = 1;
    return 1;
}

// ---- AGC and blankers ----

int CTolvaneDspLocal::SetAgcThreshold(double threshold) {
    if (blocks_ == nullptr) return 0;
    CDspLockGuard hold(ChainLock());
    blocks_->mainAgc->SetThreshold(threshold);
    return 1;
}

int CTolvaneDspLocal::SetMuteAbove(int on, int levelDbm) {
    if (blocks_ == nullptr) return 0;
    CDspLockGuard hold(ChainLock());
    blocks_->mainAgc->SetMuteAbove(on, levelDbm);
    return 1;
}

int CTolvaneDspLocal::SetSquelch(int on, int levelDbm) {
    if (blocks_ == nullptr) return 0;
    CDspLockGuard hold(ChainLock());
    blocks_->mainAgc->SetSquelch(on, levelDbm);
    return 1;
}

int CTolvaneDspLocal::SetAgcRiseTime(int ms) {
    if (blocks_ == nullptr) return 0;
    CDspLockGuard hold(ChainLock());
    blocks_->mainAgc->SetRiseTime(ms);
    return 1;
}

int CTolvaneDspLocal::ResetAgc() {
    if (blocks_ == nullptr) return 0;
    CDspLockGuard hold(ChainLock());
    blocks_->mainAgc->Reset();
    return 1;
}

int CTolvaneDspLocal::SetAmPostAgc(int on) {
    if (blocks_ == nullptr) return 0;
    blocks_->postAgcSwitch->Select(on != 0 ? 1 : 0);
    return 1;
}

int CTolvaneDspLocal::SetAgcDrakeMode(int on) {
    if (blocks_ == nullptr) return 0;
    CDspLockGuard hold(ChainLock());
    blocks_->mainAgc->SetDrakeMode(on);
    return 1;
}

int CTolvaneDspLocal::SetAgcMode(int speed) {
    if (blocks_ == nullptr) return 0;
    CDspLockGuard hold(ChainLock());
    blocks_->mainAgc->SetMode(speed);
    // The AGC behind the AM low-pass runs at the slow speed whatever the main one does.
    blocks_->postAgc->SetMode(CDspAgcCtl::kSlow);
    return 1;
}

int CTolvaneDspLocal::SetSmeterMode(int) {
    // GetSignalLevel reads SmtrMode from the settings each time.
    return 1;
}

int CTolvaneDspLocal::SetNoiseBlanker(int blanker, int on) {
    if (blocks_ == nullptr || !dsptables::InRange(blanker, 3)) return 0;
    CDspNoiseBlanker* const blankers[] = {blocks_->wideBlanker.get(), blocks_->narrowBlanker.get(),
                                          blocks_->predictiveBlanker.get()};
    CDspLockGuard hold(ChainLock());
    blankers[blanker]->SetEnabled(on);
    return 1;
}

int CTolvaneDspLocal::SetNoiseBlankerLevel(int level) {
    if (blocks_ == nullptr) return 0;
    CDspLockGuard hold(ChainLock());
    blocks_->wideBlanker->SetLevel(level);
    blocks_->narrowBlanker->SetLevel(level);
    blocks_->predictiveBlanker->SetLevel(level);
    return 1;
}

// ---- Rate and tuning ----

int CTolvaneDspLocal::SetSampleRate(int rateIndex) {
    // 0 is the loader's "loaded": an index that names no rate must not look like one.
    if (input_ == nullptr || !dsptables::InRange(rateIndex, dsptables::kRateIndices)) return -1;
    return input_->ConfigureFpga(rateIndex);
}

int CTolvaneDspLocal::SetFrequencyOffset(int hz) {
    if (blocks_ == nullptr) return 0;
    GetSettings()->FreqOffset = hz;
    {
        CDspLockGuard hold(ChainLock());
        blocks_->tuningShifter->SetFrequency(hz);
    }
    ResetDemodulator();
    return 1;
}

double CTolvaneDspLocal::GetFrequencyOffset() {
    if (blocks_ == nullptr) return 0.0;
    CDspLockGuard hold(ChainLock());
    return blocks_->tuningShifter->GetFrequency();
}

int CTolvaneDspLocal::SetInputValue(int value) {
    return input_ != nullptr ? input_->SetInputValue(value) : 0;
}

int CTolvaneDspLocal::SetTuneMode(int mode) {
    if (mode != 0 && mode != 1) return 0;  // a switch: anything else changes nothing
    CStatus& s = *GetSettings();
    s.TuneMode = mode;
    if (mode == 1) {
        // Centre tuning: the tuned frequency becomes the centre. Worked out in 64 bits: the
        // caller retunes, and the input clamps it into the receiver's range.
        s.CenterFreq = ClampHzToInt(static_cast<std::int64_t>(s.CenterFreq) - s.FreqOffset);
        s.FreqOffset = 0;
    }
    return 1;
}

int CTolvaneDspLocal::SetFrequency(int hz) {
    const int result = CTolvaneDsp::SetFrequency(hz);
    if (result != 0) ResetDemodulator();
    return result;
}

int CTolvaneDspLocal::SetInputShift(int hz) {
    if (blocks_ == nullptr) return 0;
    inputShiftHz_ = hz;
    CDspLockGuard hold(ChainLock());
    blocks_->inputShifter->SetShift(hz);
    return 1;
}

int CTolvaneDspLocal::ResetDemodulator() {
    if (blocks_ == nullptr) return 0;
    CDspLockGuard hold(ChainLock());
    blocks_->demodulator->ResetLock();
    return 1;
}

// The demodulator's own scale, 4 f / fs (see the interface): the AFC follow-up expects it.
double CTolvaneDspLocal::GetAfcFrequency() {
    if (blocks_ == nullptr) return 0.0;
    CDspLockGuard hold(ChainLock());
    return blocks_->demodulator->GetAfcFrequency();
}

int CTolvaneDspLocal::SetFmDeemphasis(int microseconds) {
    if (blocks_ == nullptr) return 0;
    CDspLockGuard hold(ChainLock());
    blocks_->demodulator->SetDeemphasis(microseconds);
    return 1;
}

// ---- Notch, CW peak, automatic notch ----

int CTolvaneDspLocal::SetNotchFrequency(double frequency) {
    if (blocks_ == nullptr) return 0;
    CStatus& s = *GetSettings();
    s.NotchFreq = frequency;
    if (s.ManualNotchOn == 0) SetNotchEnable(1);
    CDspLockGuard hold(ChainLock());
    blocks_->notch->SetFrequency(frequency);
    return 1;
}

int CTolvaneDspLocal::SetNotchEnable(int on) {
    if (blocks_ == nullptr) return 0;
    GetSettings()->ManualNotchOn = on;
    blocks_->notchSwitch->Select(on != 0 ? 1 : 0);
    return 1;
}

int CTolvaneDspLocal::SetNotchWidth(double width) {
    if (blocks_ == nullptr) return 0;
    blocks_->notch->SetCutoff(width);  // takes the chain lock
    return 1;
}

int CTolvaneDspLocal::SetCwPeak(int on) {
    if (blocks_ == nullptr) return 0;
    CDspLockGuard hold(ChainLock());
    blocks_->cwPeak->SetEnabled(on);
    return 1;
}

int CTolvaneDspLocal::SetCwPeakGain(double exponent) {
    if (blocks_ == nullptr) return 0;
    CDspLockGuard hold(ChainLock());
    blocks_->cwPeak->SetStep(std::pow(10.0, exponent));
    return 1;
}

int CTolvaneDspLocal::SetAutoNotch(int on) {
    if (blocks_ == nullptr) return 0;
    CDspLockGuard hold(ChainLock());
    blocks_->autoNotch->SetEnabled(on);
    return 1;
}

int CTolvaneDspLocal::SetAutoNotchGain(double exponent) {
    if (blocks_ == nullptr) return 0;
    CDspLockGuard hold(ChainLock());
    blocks_->autoNotch->SetStep(std::pow(10.0, exponent));
    return 1;
}

// ---- Demodulator and passband ----

int CTolvaneDspLocal::SetDemodulator(int mode) {
    if (blocks_ == nullptr || !dsptables::InRange(mode, dsptables::kDemodulators)) return 0;
    CLocalChainBlocks& b = *blocks_;
    // AM and SAM run the audio through the high-pass and low-pass; the sidebands are moved
    // to the middle of the passband by 1500 Hz, and the output shifter moves them back.
    int amAudio = 0;
    double modeShiftHz = 0.0;
    if (mode == CDspDemodulator::kAm || mode == CDspDemodulator::kSam) {
        amAudio = 1;
    } else if (mode == CDspDemodulator::kUsb) {
        modeShiftHz = 1500.0;
    } else if (mode == CDspDemodulator::kLsb) {
        modeShiftHz = -1500.0;
    }
    {
        CDspLockGuard hold(ChainLock());
        b.demodulator->SetMode(mode);
        if (amAudio != 0) b.amHighPass->Reset();
        b.tuningShifter->SetShift(-modeShiftHz);
        b.mainAgc->SetDigitalMode(mode == CDspDemodulator::kDrm ? 1 : 0);
        b.amAudioSwitch->Select(amAudio);
    }
    GetSettings()->ModeShift = modeShiftHz;
    if (GetMainWindow() != nullptr) {
        GetSecDisplay()->UpdateScale();
        GetMainDisplay()->UpdateFilterMarks();
    }
    return 1;
}

int CTolvaneDspLocal::SetAfcEnable(int on) {
    if (blocks_ == nullptr) return 0;
    CDspLockGuard hold(ChainLock());
    blocks_->demodulator->SetAfc(on);
    return 1;
}

int CTolvaneDspLocal::SetPassband(double low, double high) {
    // The settings record must hold the passband that runs (the next start applies it): a
    // passband refused, or one the record has no place for (a stored demodulator or class out
    // of range), changes neither.
    if (blocks_ == nullptr || !controllertables::IsPassband(low, high)) return 0;
    const double rateHz = IfRateHz();
    if (rateHz != 0.0 && CurrentBandwidthClass() < 0) return 0;
    blocks_->bandPass->SetPassband(low, high);  // designs outside, swaps under the chain lock
    // Stored for the current group and class (nothing without an IF rate yet).
    const int widthHz = controllertables::StorePassband(*GetSettings(), low, high, rateHz);
    if (widthHz != 0 && GetMainWindow() != nullptr) GetSecDisplay()->SetBandwidthText(widthHz);
    UpdateLowPass(low, high);
    if (GetMainWindow() != nullptr) GetMainDisplay()->UpdateFilterMarks();
    return 1;
}

int CTolvaneDspLocal::UpdateLowPass(double low, double high) {
    const int t = CurrentBandwidthClass();
    if (blocks_ == nullptr || t < 0) return 0;
    blocks_->amLowPass->SetCutoff(dsptables::AmLowPassCutoff(low, high, t));
    return 1;
}

int CTolvaneDspLocal::SetOutputShift(int hz, int realOutput) {
    if (blocks_ == nullptr) return 0;
    CDspLockGuard hold(ChainLock());
    blocks_->outputShifter->SetShift(hz);
    blocks_->outputShifter->SetRealOutput(realOutput);
    return 1;
}

int CTolvaneDspLocal::SetModeShift(int mode) {
    int hz = 0;
    int realOutput = 1;
    if (!controllertables::ModeOutputShift(*GetSettings(), mode, hz, realOutput)) return 0;
    return SetOutputShift(hz, realOutput);
}

int CTolvaneDspLocal::UpdatePassband(int centreHz, int widthHz) {
    if (blocks_ == nullptr) return 0;
    const double rateHz = IfRateHz();
    const int t = CurrentBandwidthClass();
    if (rateHz == 0.0 || t < 0) return 1;  // no rate yet: nothing to place the marks on
    double low = 0.0;
    double high = 0.0;
    // LSB keeps its centre as a positive audio frequency below the carrier.
    const bool lsb = GetSettings()->DemIdx == CDspDemodulator::kLsb;
    if (GetMainWindow() != nullptr &&
        controllertables::PassbandEdges(centreHz, widthHz, lsb, rateHz, low, high)) {
        GetSecDisplay()->SetPassband(low, high);
    }
    blocks_->amHighPass->SetCutoff(dsptables::AmHighPassCutoff(GetSettings()->AMHighPass, rateHz, t));
    return 1;
}

int CTolvaneDspLocal::SetAmRejectEnable(int on) {
    if (blocks_ == nullptr) return 0;
    if (GetMainWindow() != nullptr) GetSecDisplay()->SetAmRejection(on);
    if (on != 0) {
        CDspLockGuard hold(ChainLock());
        blocks_->amReject->Reset();
        blocks_->amRejectSwitch->Select(1);
    } else {
        blocks_->amRejectSwitch->Select(0);
    }
    return 1;
}

int CTolvaneDspLocal::SetAmRejectLevel(double offset) {
    if (blocks_ == nullptr) return 0;
    CDspLockGuard hold(ChainLock());
    blocks_->amReject->SetParam(offset);
    return 1;
}

// ---- S-meter ----

int CTolvaneDspLocal::UpdateSMeter() {
    if (blocks_ == nullptr) return 0;
    if (!dsptables::FrontEndIndicesValid(*GetSettings())) return 0;
    UpdateAgcCalibration();
    const double level = controllertables::CalibratedLevelDbm(*GetSettings(), GetSignalLevel());
    int locked = 0;
    {
        CDspLockGuard hold(ChainLock());
        locked = blocks_->demodulator->GetLocked();
    }
    if (CSMeterView* meter = GetSMeter(); meter != nullptr) {
        meter->SetLevel(input_->GetOverload(), locked, level);
    }
    input_->ResetOverload();
    return 1;
}

double CTolvaneDspLocal::GetSMeterValue() {
    CSMeterView* meter = GetSMeter();
    return meter != nullptr ? meter->GetLevel() : CSMeterView::kNoSignalDbm;
}
