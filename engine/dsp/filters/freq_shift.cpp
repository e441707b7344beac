#include "engine/dsp/filters/freq_shift.h"

#include <cassert>
#include <cmath>

#include "primitives/copy.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kAccumulatorUnits = 4294967296.0;  // 2^32: one full turn of the accumulator

}  // namespace

CDspFreqShift::CDspFreqShift(int blockLength) : CDsp(kDspType64fc, 0, blockLength) {}

void CDspFreqShift::SetShift(double hz) {
    shiftHz_ = hz;
    Recompute();
}

void CDspFreqShift::SetFrequency(double hz) {
    frequencyHz_ = hz;
    Recompute();
}

double CDspFreqShift::CyclesPerSample() const {
    const double rateKHz = GetSampleRate();
    if (rateKHz == 0.0) return 0.0;
    return (shiftHz_ + frequencyHz_) / (rateKHz * 1000.0);
}

void CDspFreqShift::Recompute() {
    const double rateKHz = GetSampleRate();
    double increment = 0.0;
    if (rateKHz != 0.0) increment = (shiftHz_ + frequencyHz_) * kTwoPi / (rateKHz * 1000.0);
    increment = std::fmod(increment, kTwoPi);
    while (increment < 0.0) increment += kTwoPi;
    // A shift that is no finite number mixes nothing: a NaN increment would stay in the phase
    // for good, through every later retuning.
    if (!std::isfinite(increment)) increment = 0.0;
    phaseIncrement_ = increment;
    if (phaseIncrement_ == 0.0) phase_ = 0.0;
}

void CDspFreqShift::OnSampleRateChanged() {
    Recompute();
    CDsp::OnSampleRateChanged();
}

void CDspFreqShift::ProcessBlock(void* output, void* input, int count) {
    const Vsp64fc* x = static_cast<const Vsp64fc*>(input);
    Vsp64fc* y = static_cast<Vsp64fc*>(output);
    for (int i = 0; i < count; ++i) {
        const double c = std::cos(phase_);
        const double s = std::sin(phase_);
        const double re = x[i].re * c - x[i].im * s;
        if (realOutput_ == 1) {
            y[i] = {re, re};
        } else {
            y[i] = {re, x[i].re * s + x[i].im * c};
        }
        phase_ = std::fmod(phase_ + phaseIncrement_, kTwoPi);
    }
}

CDspTabFreqShift::CDspTabFreqShift(int blockLength, int32_t tableSize, const double* cosTable,
                                   const double* sinTable, int32_t realOutput)
    : CDspFreqShift(blockLength),
      tableSize_(tableSize),
      fractionScale_(kTwoPi / kAccumulatorUnits),
      cosTable_(cosTable),
      sinTable_(sinTable) {
    assert(tableSize > 1 && (tableSize & (tableSize - 1)) == 0);
    for (int32_t n = tableSize_; n > 1; n /= 2) ++log2Size_;
    indexShift_ = static_cast<uint8_t>(32 - log2Size_);
    fractionMask_ = (uint32_t{1} << indexShift_) - 1;
    realOutput_ = realOutput;
}

// The remainder is taken modulo 1 cycle (the full sample rate), so every shift keeps its
// alias: +0.75 of the rate runs the accumulator backwards by a quarter turn per sample, and
// exactly half the rate alternates the sign of every sample.
void CDspTabFreqShift::Recompute() {
    double cycles = std::fmod(CyclesPerSample(), 1.0);
    // A shift that is no finite number leaves a NaN here, which no integer can hold: it
    // mixes nothing.
    if (std::isnan(cycles)) cycles = 0.0;
    // |cycles| < 1, so the product fits a 64-bit integer; its low 32 bits are the step, a
    // negative shift giving the two's-complement step that turns the accumulator backwards.
    phaseStep_ = static_cast<uint32_t>(static_cast<int64_t>(cycles * kAccumulatorUnits));
    if (phaseStep_ == 0) phaseAccumulator_ = 0;
}

void CDspTabFreqShift::ProcessBlock(void* output, void* input, int count) {
    const Vsp64fc* x = static_cast<const Vsp64fc*>(input);
    Vsp64fc* y = static_cast<Vsp64fc*>(output);
    if (phaseStep_ == 0) {
        if (realOutput_ == 1) {
            for (int i = 0; i < count; ++i) y[i] = {x[i].re, x[i].re};
        } else {
            vspCopy_64fc(x, y, count);
        }
        return;
    }
    uint32_t acc = phaseAccumulator_;
    if (realOutput_ == 1) {
        // The table value at the truncated phase, without the correction below.
        for (int i = 0; i < count; ++i) {
            const uint32_t index = acc >> indexShift_;
            const double v = x[i].re * cosTable_[index] - x[i].im * sinTable_[index];
            y[i] = {v, v};
            acc += phaseStep_;
        }
    } else {
        // First-order correction over the discarded phase bits d (radians, below 2 pi /
        // tableSize): e^(j(theta + d)) ~ (cos - d sin) + j (sin + d cos).
        for (int i = 0; i < count; ++i) {
            const uint32_t index = acc >> indexShift_;
            const double cv = cosTable_[index];
            const double sv = sinTable_[index];
            const double d = static_cast<double>(acc & fractionMask_) * fractionScale_;
            const double a = cv - d * sv;
            const double b = sv + d * cv;
            y[i] = {x[i].re * a - x[i].im * b, x[i].re * b + x[i].im * a};
            acc += phaseStep_;
        }
    }
    phaseAccumulator_ = acc;
}
