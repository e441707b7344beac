#include "engine/dsp/demod/agc.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/dsp/demod/db_convert.h"
#include "engine/dsp/framework/critical_section.h"
#include "engine/dsp/framework/state_guard.h"

namespace {

// Time constant in seconds of each AGC speed, and of the meter while the AGC is off.
double TimeConstant(int32_t mode) {
    switch (mode) {
        case CDspAgcCtl::kFast: return 0.15;
        case CDspAgcCtl::kMedium: return 0.6;
        case CDspAgcCtl::kSlow: return 1.8;
        default: return 0.3;
    }
}

// Level of the fixed gain while the AGC is off: the gain is that of a signal at -48 dB.
constexpr double kOffLevelDb = -48.0;

// Loss of the attenuator steps and gain of the preselector per band (10: preselector off), dB.
constexpr double kAttenuatorDb[4] = {0.0, 10.0, 20.0, 30.0};
constexpr double kPreselectorDb[11] = {0.6, 2.5, 2.4, 1.7, 1.1, 1.1, 2.8, 1.9, 1.5, 1.1, 0.0};

}  // namespace

CDspAgcCtl::CDspAgcCtl() : CDsp(kDspType64fc, 0, 1024) {}

void CDspAgcCtl::SetMode(int32_t mode) {
    agcMode_ = mode;
    agcOff_ = mode < kFast || mode > kSlow ? 1 : 0;
    const double fs = RateHz();
    if (fs != 0.0) {
        decayCoeff_ = 1.0 / (fs * TimeConstant(mode));
        levelCoeff_ = decayCoeff_;
    }
}

void CDspAgcCtl::Reset() {
    averageLevel_ = -130.0;
    peakLevel_ = -130.0;
    for (int k = 0; k < 4; ++k) delayRe_[k] = delayIm_[k] = 0.0;
    powerAverage_ = 0.0;
    rampFrom_ = rampTo_ = 0.0;
    rampCount_ = 0;
}

void CDspAgcCtl::RecoverFromBadState() {
    Reset();
    controlLevel_ = smoothedControl_ = -150.0;
}

bool CDspAgcCtl::StateIsSane() const {
    return dspguard::AllSaneValues(controlLevel_, smoothedControl_, averageLevel_, powerAverage_,
                                   rampFrom_, rampTo_) &&
           dspguard::AllSane(delayRe_, 4) && dspguard::AllSane(delayIm_, 4);
}

void CDspAgcCtl::OnSampleRateChanged() {
    SetMode(agcMode_);
    CDsp::OnSampleRateChanged();
}

void CDspAgcCtl::Follow(double l) {
    double d = l - controlLevel_;
    if (d > 0.0) {
        // The quadratic term speeds up large steps, but beyond 1 - linear / quadratic
        // (50 or 70 dB) it would carry the control level past the sample's own level: a
        // signal after silence (-400 dB) would leave the gain over 1000 dB too low, to
        // recover only at the decay rate. The attack therefore stops at the sample's level.
        d = std::min(d * (attackQuadratic_ * d + attackLinear_), d);
    } else {
        d = d * decayCoeff_;
    }
    controlLevel_ += d;
}

void CDspAgcCtl::ProcessBlock(void* output, void* input, int count) {
    const Vsp64fc* x = static_cast<const Vsp64fc*>(input);
    Vsp64fc* y = static_cast<Vsp64fc*>(output);
    double peak = -500.0;
    for (int i = 0; i < count; ++i) {
        for (int k = 3; k > 0; --k) {
            delayRe_[k] = delayRe_[k - 1];
            delayIm_[k] = delayIm_[k - 1];
        }
        delayRe_[0] = x[i].re;
        delayIm_[0] = x[i].im;
        // The 0.01 keeps silence at -40 dB, so the gain of this AGC never exceeds 34 dB.
        const double l = LinearToDb(std::sqrt(x[i].re * x[i].re + x[i].im * x[i].im) + 0.01);
        averageLevel_ = (1.0 - levelCoeff_) * averageLevel_ + levelCoeff_ * l;
        Follow(l);
        if (controlLevel_ > peak) peak = controlLevel_;
        const double g = agcOff_ != 0 ? kOffLevelDb : controlLevel_;
        const double a = DbToLinear(g - targetLevel_);
        y[i] = {delayRe_[3] / a, delayIm_[3] / a};
    }
    peakLevel_ = peak;
    if (!StateIsSane()) {
        RecoverFromBadState();
        dspguard::Silence(y, count);
    }
}

CDspAgcCtlMuted::CDspAgcCtlMuted() = default;

void CDspAgcCtlMuted::SetCalibration(const CDspAgcCalibration& calibration) {
    assert(calibration.attenuatorIdx >= 0 && calibration.attenuatorIdx < 4);
    assert(calibration.preselectorBand >= 0 && calibration.preselectorBand < 11);
    CDspLockGuard guard(GetLock());
    calibration_ = calibration;
}

CDspAgcCalibration CDspAgcCtlMuted::GetCalibration() const {
    CDspLockGuard guard(GetLock());
    return calibration_;
}

void CDspAgcCtlMuted::SetMode(int32_t mode) {
    CDspAgcCtl::SetMode(mode);
    const double fs = RateHz();
    if (fs == 0.0 || drakeMode_ != 1) {
        attackLinear_ = fs == 0.0 ? 0.3 : 0.5;
        attackQuadratic_ = 0.01;
    } else {
        attackLinear_ = 1.0 - std::exp(-1.0 / (fs * riseTime_));
        attackQuadratic_ = 0.0;
    }
}

void CDspAgcCtlMuted::SetDrakeMode(int32_t flag) {
    drakeMode_ = flag;
    SetMode(agcMode_);
    peakLevel_ = -130.0;
}

void CDspAgcCtlMuted::SetMuteAbove(int32_t on, int32_t level) {
    muteAboveOn_ = on;
    muteAboveLevel_ = level;
    muteAboveMuted_ = 0;
}

void CDspAgcCtlMuted::SetSquelch(int32_t on, int32_t level) {
    squelchOn_ = on;
    squelchLevel_ = level;
    squelchMuted_ = 0;
}

void CDspAgcCtlMuted::SetRiseTime(double ms) {
    if (std::isfinite(ms) && ms > 0.0) riseTime_ = ms * 0.001;
}

void CDspAgcCtlMuted::SetThreshold(double linear) {
    if (!std::isfinite(linear)) return;
    threshold_ = linear < 1e-10 ? 1e-10 : linear;
}

void CDspAgcCtlMuted::Reset() {
    CDspAgcCtl::Reset();
    for (Vsp64fc& v : ring_) v = {0.0, 0.0};
}

void CDspAgcCtlMuted::SetDigitalMode(int32_t flag) {
    digitalMode_ = flag;
    targetLevel_ = flag != 0 ? -30.0 : -6.0;
}

double CDspAgcCtlMuted::CalibrationDb() const {
    const CDspAgcCalibration& c = calibration_;
    double cal = c.smeterCalOffsetDb + kAttenuatorDb[c.attenuatorIdx] - c.converterGainDb;
    if (c.preselector != 0) cal += kPreselectorDb[c.preselectorBand];
    return cal;
}

void CDspAgcCtlMuted::ProcessBlock(void* output, void* input, int count) {
    const Vsp64fc* x = static_cast<const Vsp64fc*>(input);
    Vsp64fc* y = static_cast<Vsp64fc*>(output);

    // The threshold is an amplitude as the meter shows it; 1.414 takes it from RMS to peak.
    const double floorAmplitude = threshold_ / DbToLinear(calibration_.smeterCalOffsetDb) * 1.414;
    const double floor2 = floorAmplitude * floorAmplitude;
    const double cal = CalibrationDb();

    // Squelch and mute-above decide once per block from the control level the previous block
    // left, each with 6 dB of hysteresis, so that a block is either wholly muted or not.
    const double lc = controlLevel_;
    if (muteAboveOn_ == 1) {
        if (lc > muteAboveLevel_ - cal) {
            muteAboveMuted_ = 1;
        } else if (lc < muteAboveLevel_ - cal - 6.0) {
            muteAboveMuted_ = 0;
        }
    } else {
        muteAboveMuted_ = 0;
    }
    if (squelchOn_ != 1 || lc > squelchLevel_ - cal + 6.0) {
        squelchMuted_ = 0;
    } else if (lc < squelchLevel_ - cal) {
        squelchMuted_ = 1;
    }
    const double m = squelchMuted_ == 1 || muteAboveMuted_ == 1 ? 0.0 : 1.0;

    double peak = -500.0;
    for (int i = 0; i < count; ++i) {
        ring_[writePos_] = x[i];
        writePos_ = writePos_ + 1 == kRingLength ? 0 : writePos_ + 1;

        const double p = x[i].re * x[i].re + x[i].im * x[i].im;
        powerAverage_ = (1.0 - levelCoeff_) * powerAverage_ + levelCoeff_ * p;
        averageLevel_ = LinearToDb(std::sqrt(powerAverage_) + 1e-30);
        Follow(LinearToDb(std::sqrt(p) + 1e-20));
        if (controlLevel_ > peak) peak = controlLevel_;
        smoothedControl_ = 0.92 * smoothedControl_ + 0.08 * controlLevel_;

        double a;
        if (agcOff_ != 0) {
            a = DbToLinear(-targetLevel_ + kOffLevelDb);
        } else if (digitalMode_ != 0) {
            // Every 15 000 samples a new ramp starts from where the last one ended; it heads
            // for the current level only when that has moved by more than 15 dB.
            if (rampCount_ > 14999) {
                rampFrom_ = rampTo_;
                if (std::fabs(averageLevel_ - rampTo_) > 15.0) rampTo_ = averageLevel_;
                rampCount_ = 0;
            }
            const double k = rampCount_++;
            a = DbToLinear(((15000.0 - k) * rampFrom_ + k * rampTo_) / 15000.0 - targetLevel_);
        } else {
            // At least the floor: the gain stops at 1 / floor for signals below the threshold.
            const double b = DbToLinear(smoothedControl_ - targetLevel_);
            a = std::sqrt(floor2 + b * b);
        }

        const Vsp64fc d = ring_[readPos_];
        readPos_ = readPos_ + 1 == kRingLength ? 0 : readPos_ + 1;
        Vsp64fc v = {d.re / a, d.im / a};
        if (drakeMode_ == 1) {
            // Soft limiter: the output magnitude approaches 0.7 (0.4456... = 0.7 * 2 / pi).
            const double f = std::sqrt(v.re * v.re + v.im * v.im + 1e-40);
            const double g = 0.44563384065730693 * std::atan(1.5707963267948966 * f) / f;
            v = {v.re * g, v.im * g};
        }
        y[i] = {v.re * m, v.im * m};
    }
    peakLevel_ = peak;
    if (!StateIsSane() || !dspguard::AllSane(ring_, kRingLength)) {
        RecoverFromBadState();
        dspguard::Silence(y, count);
    }
    // The power average decays through exact silence towards subnormal numbers.
    dspguard::Flush(powerAverage_);
}
