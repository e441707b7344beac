// The demodulator: turns the filtered, gain-controlled complex baseband into audio, written
// into both components of each output sample. AM takes the envelope, SAM the in-phase part
// against a phase-locked carrier, FM the phase step per sample (with de-emphasis and an AFC
// estimate); the other modes pass the input, their sideband and audio position being set by
// the passband filter and the shifters around this block.
#pragma once

#include <cstdint>

#include "engine/dsp/framework/dsp_block.h"
#include "primitives/vsp_types.h"

class CDspDemodulator : public CDsp {
public:
    // The program-wide demodulator index.
    enum Mode : int32_t {
        kAm = 0,
        kSam = 1,
        kCw = 2,
        kRtty = 3,
        kUsb = 4,
        kLsb = 5,
        kFm = 6,
        kDrm = 7,
        kUser = 8,
    };
    // Consecutive locked samples after which the SAM loop counts as locked, and the most the
    // counter holds.
    static constexpr int32_t kLockThreshold = 3072;
    static constexpr int32_t kLockCounterMax = 4192;

    // Block length 1024, no history; USER mode, FM gain 1, AFC off, de-emphasis 45 us.
    CDspDemodulator();

    // Switches the mode and restarts its state (the SAM loop unlocked).
    void SetMode(int32_t mode);
    // Clears the AFC estimate as well.
    void SetAfc(int32_t flag);
    // Multiplier of the FM output: the output is gain * 2 f / fs for a deviation f. A gain
    // that is not finite is ignored.
    void SetFmGain(double gain);
    double GetFmGain() const { return fmGain_; }
    int32_t GetMode() const { return mode_; }
    // De-emphasis time constant in microseconds (0: off): a one-pole low-pass with its
    // corner at 1 / (2 pi tau).
    void SetDeemphasis(int32_t microseconds);
    // The AFC estimate, an average of the FM discriminator output d (the frequency offset as
    // a fraction of half the sample rate, 2 f / fs) that settles at twice the mean of d, 4 f / fs.
    // The AFC follow-up of the controller is scaled to this doubled value.
    double GetAfcFrequency() const { return afcEstimate_; }

    // The SAM lock indication: 1 after more than 3072 consecutive locked samples, 0 again once
    // the counter has fallen back to 3072.
    int32_t GetLocked() const { return locked_; }
    int32_t GetLockCounter() const { return lockCounter_; }
    // Clears the lock counter and the indication (after retuning).
    void ResetLock();

    void OnSampleRateChanged() override;
    int GetOutputType() const override { return kDspType64fc; }
    void ProcessBlock(void* output, void* input, int count) override;
    const char* GetName() const override { return "CDspDemodulator"; }

private:
    // Gains and state of the current mode for the current input rate.
    void Recompute();
    // Every loop, filter and estimate back to its initial value: after a block whose state
    // stopped being finite (that block comes out silent).
    void RestartState();
    void Am(const Vsp64fc* x, Vsp64fc* y, int count) const;
    void Sam(const Vsp64fc* x, Vsp64fc* y, int count);
    void Fm(const Vsp64fc* x, Vsp64fc* y, int count);

    double fmGain_ = 1.0;
    int32_t afcEnabled_ = 0;
    double pllPhase_ = 0.0;  // radians
    int32_t mode_ = kUser;
    double pllPrevError_ = 0.0;  // e[n-1]
    double pllErrorPair_ = 0.0;  // e[n-2] + e[n-1]
    double pllIntegrator_ = 0.0;
    double pllIntegralGain_;
    double pllProportionalGain_;
    double lockI_ = 0.0;
    double lockQ_ = 0.0;
    double fmDeemphasisCoeff_ = 0.0;  // one-pole coefficient; 0: no de-emphasis
    int32_t fmDeemphasisTau_ = 45;    // microseconds
    int32_t lockCounter_ = 0;
    int32_t locked_ = 0;
    // FM discriminator: phase of the previous sample (radians), de-emphasis output, AFC.
    double fmPrevPhase_ = 0.0;
    double fmDeemphasisOut_ = 0.0;
    double afcEstimate_ = 0.0;
};
