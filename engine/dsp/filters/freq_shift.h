// Frequency shifters: numerically controlled oscillators that multiply the complex stream by
// e^(+j phase), moving its spectrum up by frequency + shift (Hz). CDspFreqShift evaluates the
// exponential with the library's cosine and sine; CDspTabFreqShift, used on the full-rate
// path, reads it from a shared CSinCosTable with a 32-bit phase accumulator.
//
// Both keep their phase across blocks, so the mix is continuous; a new frequency or shift
// changes only the phase increment. A shift is taken modulo the full sample rate: shifts
// between half and the full rate are the same as the negative shifts they alias to.
#pragma once

#include <cstdint>

#include "engine/dsp/framework/dsp_block.h"
#include "primitives/vsp_types.h"

class CDspFreqShift : public CDsp {
public:
    explicit CDspFreqShift(int blockLength);

    // The shift is frequency + shift; the two are set apart because different controls own
    // them (tuning offset, and mode or output offset).
    void SetShift(double hz);
    void SetFrequency(double hz);
    double GetFrequency() const { return frequencyHz_; }
    double GetShift() const { return shiftHz_; }
    // 1: write the real part of each mixed sample into both output components.
    void SetRealOutput(int32_t flag) { realOutput_ = flag; }
    int32_t GetRealOutput() const { return realOutput_; }

    // Recomputes the per-sample increment from the shift and the input rate.
    virtual void Recompute();

    void OnSampleRateChanged() override;
    int GetOutputType() const override { return kDspType64fc; }
    void ProcessBlock(void* output, void* input, int count) override;
    const char* GetName() const override { return "CDspFreqShift"; }

protected:
    // Shift in cycles per sample at the current input rate; 0 while the rate is unknown.
    double CyclesPerSample() const;

    int32_t realOutput_ = 0;
    double frequencyHz_ = 0.0;
    double phase_ = 0.0;           // radians, [0, 2 pi)
    double phaseIncrement_ = 0.0;  // radians per sample, [0, 2 pi)
    double shiftHz_ = 0.0;
};

class CDspTabFreqShift : public CDspFreqShift {
public:
    // tableSize is a power of two; the tables are not owned and must outlive the block.
    CDspTabFreqShift(int blockLength, int32_t tableSize, const double* cosTable,
                     const double* sinTable, int32_t realOutput);

    void Recompute() override;
    void ProcessBlock(void* output, void* input, int count) override;
    const char* GetName() const override { return "CDspTabFreqShift"; }

    uint32_t GetPhaseStep() const { return phaseStep_; }
    uint32_t GetPhaseAccumulator() const { return phaseAccumulator_; }

private:
    int32_t tableSize_;
    uint8_t log2Size_ = 0;
    uint8_t indexShift_ = 0;     // the table index is the accumulator's top log2Size bits
    uint32_t fractionMask_ = 0;  // the accumulator bits below the table index
    double fractionScale_;       // radians per accumulator unit, 2 pi / 2^32
    uint32_t phaseAccumulator_ = 0;
    uint32_t phaseStep_ = 0;
    const double* cosTable_;
    const double* sinTable_;
};
