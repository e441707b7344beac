// Automatic gain control. The gain follows a control level in dB that rises quickly towards
// the level of each sample (attack) and falls slowly (decay, with the time constant of the
// AGC speed); the output is the input brought to the target level, taken from a short delay
// line so that the gain has already reacted when a sudden strong signal comes out.
//
// CDspAgcCtl is the plain AGC on audio (3 samples of look-ahead). CDspAgcCtlMuted is the main
// AGC on the complex baseband: 39 samples of look-ahead, a gain capped by the AGC threshold,
// the signal meter, squelch and mute-above, a rise-time attack with an arctangent limiter
// (Drake mode) and a slow ramped gain for digital signals.
#pragma once

#include <cstdint>

#include "engine/dsp/framework/dsp_block.h"
#include "primitives/vsp_types.h"

// The values of the receiver's settings that take the muted AGC's internal levels to the
// level the signal meter shows. The controller that owns the settings record fills it and
// hands it over through SetCalibration whenever one of them changes; the block keeps its own
// copy, so the stream thread never reads the settings record.
struct CDspAgcCalibration {
    double smeterCalOffsetDb = -4.0;  // -7.5 with the ADC preamplifier on
    int32_t attenuatorIdx = 0;        // 0..3: 0, 10, 20, 30 dB of attenuation
    double converterGainDb = 0.0;     // of the selected down-converter, 0 without one
    int32_t preselector = 0;          // non-zero: the preselector is in the signal path
    int32_t preselectorBand = 0;      // 0..10, the preselector band (10: none selected)
};

class CDspAgcCtl : public CDsp {
public:
    // AGC speeds; every other mode is off (fixed gain).
    enum Mode : int32_t { kFast = 0, kMedium = 1, kSlow = 2, kOff = 3 };

    // Block length 1024.
    CDspAgcCtl();

    // Sets the speed: the decay and the meter's averaging take the time constant 0.15 s
    // (fast), 0.6 s (medium), 1.8 s (slow) or 0.3 s (off, meter only). Before the sample rate
    // is known the coefficients keep their values.
    virtual void SetMode(int32_t mode);

    // Smoothed input level in dB, for the signal meter.
    double GetLevel() const { return averageLevel_; }
    // Largest control level in dB of the last block processed (-500 after an empty one).
    double GetPeakLevel() const { return peakLevel_; }
    // Restarts the meters: both meter levels at -130 dB, delay lines and the digital-mode
    // ramp cleared. The control level keeps its value, so the gain a steady signal has
    // reached carries on across a source change instead of starting again from -150 dB.
    virtual void Reset();

    void OnSampleRateChanged() override;
    int GetOutputType() const override { return kDspType64fc; }
    void ProcessBlock(void* output, void* input, int count) override;
    const char* GetName() const override { return "CDspAgcCtl"; }

protected:
    // Moves the control level towards the sample level l (dB), d = l - control level:
    // upwards by d (quadratic d + linear), at most d; downwards by d times the decay
    // coefficient.
    void Follow(double l);
    // The initial state after a block whose state stopped being sane (a NaN, infinite or
    // overflowing sample): Reset, and the control levels back at -150 dB. The block then
    // comes out silent.
    void RecoverFromBadState();
    // Input rate in Hz.
    double RateHz() const { return GetSampleRate() * 1000.0; }
    bool StateIsSane() const;

    int32_t agcMode_ = kFast;
    // Newest first: [3] is the sample three positions back, which is the one output.
    double delayRe_[4] = {};
    double delayIm_[4] = {};
    double attackLinear_ = 0.3;
    double attackQuadratic_ = 0.01;
    int32_t agcOff_ = 0;
    double peakLevel_ = -130.0;
    double averageLevel_ = -130.0;
    double levelCoeff_ = 0.001;
    double decayCoeff_ = 0.0005;
    double targetLevel_ = -6.0;
    double controlLevel_ = -150.0;
    double smoothedControl_ = -150.0;
    double powerAverage_ = 0.0;
    double rampFrom_ = 0.0;
    double rampTo_ = 0.0;
    int32_t rampCount_ = 0;
};

class CDspAgcCtlMuted : public CDspAgcCtl {
public:
    // Samples between a sample's arrival and its output.
    static constexpr int kLookAhead = 39;

    // Block length 1024, not digital, threshold 1e-6, rise time 25 ms, Drake mode off,
    // squelch and mute-above off, the default calibration (-4 dB, no attenuator, converter or
    // preselector).
    CDspAgcCtlMuted();

    // Takes a new level calibration under the chain lock, so that a block being processed
    // sees either the old or the new values, never a mix. The indices must lie in their
    // ranges (the settings record's load checks them).
    void SetCalibration(const CDspAgcCalibration& calibration);
    CDspAgcCalibration GetCalibration() const;

    // The base's speed, then the attack: in Drake mode an exponential approach with the rise
    // time as time constant, else the fast quadratic attack (0.5 d + 0.01 d^2 per sample).
    void SetMode(int32_t mode) override;
    // Takes effect at the next SetMode. A time that is not finite and positive is ignored.
    void SetRiseTime(double ms);
    // Re-applies the mode and restarts the peak meter at -130 dB.
    void SetDrakeMode(int32_t flag);
    // Muting while the control level, calibrated as on the signal meter, is above `level` dB;
    // it ends 6 dB below.
    void SetMuteAbove(int32_t on, int32_t level);
    // Muting while the calibrated control level is below `level` dB; it ends 6 dB above.
    void SetSquelch(int32_t on, int32_t level);
    // Input amplitude at which the gain stops rising (with the meter's calibration applied):
    // the gain never exceeds the one that brings it to the target. At least 1e-10; a value
    // that is not finite is ignored.
    void SetThreshold(double linear);
    // The base's reset, and the look-ahead line cleared.
    void Reset() override;
    double GetThreshold() const { return threshold_; }
    // Digital signals (DRM): target -30 dB instead of -6 dB and a gain that ramps over
    // 15 000 samples towards a new level only when it has moved by more than 15 dB.
    void SetDigitalMode(int32_t flag);
    int32_t GetDigitalMode() const { return digitalMode_; }

    // Whether the squelch or the mute-above function silenced the last block.
    bool IsSquelchMuted() const { return squelchMuted_ != 0; }
    bool IsMuteAboveMuted() const { return muteAboveMuted_ != 0; }

    void ProcessBlock(void* output, void* input, int count) override;
    const char* GetName() const override { return "CDspAgcCtlMuted"; }

private:
    static constexpr int kRingLength = kLookAhead + 1;

    // dB added to an internal level to give the level shown on the signal meter.
    double CalibrationDb() const;

    CDspAgcCalibration calibration_;
    int32_t digitalMode_ = 0;
    double threshold_ = 1e-6;
    Vsp64fc ring_[kRingLength] = {};
    int writePos_ = 0;
    int readPos_ = 1;
    double riseTime_ = 0.025;  // seconds
    int32_t drakeMode_ = 0;
    int32_t squelchMuted_ = 0;
    int32_t muteAboveMuted_ = 0;
    int32_t squelchLevel_ = 0;
    int32_t muteAboveLevel_ = 0;
    int32_t squelchOn_ = 0;
    int32_t muteAboveOn_ = 0;
};
