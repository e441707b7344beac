#include "server/session_chain.h"

#include "engine/dsp/filters/halfband_tables.h"
#include "engine/dsp/filters/sin_cos_table.h"

namespace server {

namespace {

// Block lengths in complex samples: the decimators' are output blocks, the interpolators'
// input blocks; each interpolator's output block feeds the next one's input (32 -> 64 ->
// 128 -> 256), and the shifter and the encoders work in datagrams of 512.
constexpr int kQuarterDecimatorBlock = 128;
constexpr int kHalfDecimatorBlock = 64;
constexpr int kInterpolatorBlock[3] = {32, 64, 128};
constexpr int kInterpolatorTaps[3] = {15, 11, 7};
constexpr int kShiftBlock = 512;

// Through the interpolator, or past it.
constexpr int kPast = 0;
constexpr int kThrough = 1;

struct RatePath {
    int rate;       // rateSwitch position
    int interp[3];  // interpSwitch1..3 positions
};

// By server mode and bandwidth index 0..6.
constexpr RatePath kRatePaths[3][7] = {
    // LAN: 31.25 kS/s for indices 0..2, 15.625 kS/s for 3..6.
    {{2, {0, 0, 0}},
     {2, {0, 0, 0}},
     {2, {0, 0, 0}},
     {2, {0, 0, 0}},
     {2, {1, 0, 0}},
     {2, {1, 1, 0}},
     {2, {1, 1, 1}}},
    // ADSL: 15.625 kS/s.
    {{1, {0, 0, 0}},
     {1, {0, 0, 0}},
     {1, {0, 0, 0}},
     {2, {0, 0, 0}},
     {2, {1, 0, 0}},
     {2, {1, 1, 0}},
     {2, {1, 1, 1}}},
    // GPRS: 7.8125 kS/s.
    {{0, {0, 0, 0}},
     {0, {0, 0, 0}},
     {0, {0, 0, 0}},
     {1, {0, 0, 0}},
     {2, {0, 0, 0}},
     {2, {1, 0, 0}},
     {2, {1, 1, 0}}},
};

const double* InterpolatorTable(int k) {
    static const double* const kTables[3] = {HalfBandInterp15, HalfBandInterp11, HalfBandInterp7A};
    return kTables[k];
}

}  // namespace

CSessionChain::CSessionChain(const CSinCosTable& table, CAudioEncOutput* output, CDsp* dspOutput)
    : dspOutput_(dspOutput) {
    encoder_[kPcmMono] = std::make_unique<CDspAudioEnc>(CDspAudioEnc::kCodingPcm, 1, 16, output);
    encoder_[kPcmIq] = std::make_unique<CDspAudioEnc>(CDspAudioEnc::kCodingPcm, 2, 16, output);
    encoder_[kAdpcm] = std::make_unique<CDspAudioEnc>(CDspAudioEnc::kCodingAdpcm, 1, 4, output);
    codecSwitch_ = std::make_unique<CDspSwitch>(3);
    outputShift_ = std::make_unique<CDspTabFreqShift>(kShiftBlock, table.GetCount(), table.GetCos(),
                                                      table.GetSin(), 0);
    for (int k = 0; k < 3; ++k) {
        interpolator_[k] = std::make_unique<CDspHBFInterpCpx>(
            kInterpolatorTaps[k], kInterpolatorBlock[k], InterpolatorTable(k));
        interpSwitch_[k] = std::make_unique<CDspSwitch>(2);
    }
    // The first decimator and the first interpolator share the 15-tap set; the 51-tap set
    // is sharp enough (pass to 0.2, stop from 0.3 of its input rate) to keep the audio band
    // of the halved rate clean.
    quarterDecimator_ =
        std::make_unique<CDspHBFDecimCpx>(kQuarterDecimatorBlock, 15, HalfBandInterp15);
    halfDecimator_ = std::make_unique<CDspHBFDecimCpx>(kHalfDecimatorBlock, 51, HalfBandInterp51);
    rateSwitch_ = std::make_unique<CDspSwitch>(3);

    rateSwitch_->SetOutput(kQuarterRate, quarterDecimator_.get());
    rateSwitch_->SetOutput(kHalfRate, halfDecimator_.get());
    rateSwitch_->SetOutput(kFullRate, interpSwitch_[0].get());
    quarterDecimator_->Connect(halfDecimator_.get());
    halfDecimator_->Connect(interpSwitch_[0].get());
    for (int k = 0; k < 3; ++k) {
        CDspConsumer* next = k < 2 ? static_cast<CDspConsumer*>(interpSwitch_[k + 1].get())
                                   : static_cast<CDspConsumer*>(outputShift_.get());
        interpSwitch_[k]->SetOutput(kPast, next);
        interpSwitch_[k]->SetOutput(kThrough, interpolator_[k].get());
        interpolator_[k]->Connect(next);
        interpSwitch_[k]->Select(kThrough);
    }
    outputShift_->Connect(codecSwitch_.get());
    for (int position = 0; position < 3; ++position) {
        codecSwitch_->SetOutput(position, encoder_[position].get());
    }
    codecSwitch_->Select(kAdpcm);

    // Last, once the chain is whole: the controller's chain may already run, and its lock
    // then reaches every block here in this one step.
    if (dspOutput_ != nullptr) {
        CDspLockGuard hold(dspOutput_->GetLock());
        dspOutput_->Connect(rateSwitch_.get());
    }
}

CSessionChain::~CSessionChain() {
    if (dspOutput_ != nullptr) {
        CDspLockGuard hold(dspOutput_->GetLock());
        if (dspOutput_->GetDownstream() == rateSwitch_.get()) dspOutput_->Disconnect();
    }
}

void CSessionChain::SelectRatePath(int serverMode, int bandwidthIndex) {
    if (serverMode < 0 || serverMode > 2 || bandwidthIndex < 0) return;
    CDspLockGuard hold(rateSwitch_->GetLock());
    if (bandwidthIndex > 6) {
        if (serverMode == 0) rateSwitch_->Select(kFullRate);
        return;
    }
    const RatePath& path = kRatePaths[serverMode][bandwidthIndex];
    // Downstream first: each Select announces the rate below it, so the rate switch's
    // announcement last runs once through the finished path.
    for (int k = 2; k >= 0; --k) interpSwitch_[k]->Select(path.interp[k]);
    rateSwitch_->Select(path.rate);
}

void CSessionChain::SetOutputShift(int serverMode, int hz, int realOutput) {
    CDspLockGuard hold(rateSwitch_->GetLock());
    outputShift_->SetShift(hz);
    outputShift_->SetRealOutput(realOutput);
    if (serverMode == 0) {
        codecSwitch_->Select(realOutput != 0 ? kPcmMono : kPcmIq);
    } else {
        codecSwitch_->Select(kAdpcm);
    }
}

}  // namespace server
