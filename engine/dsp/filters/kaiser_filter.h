// Kaiser-windowed FIR blocks of the demodulator path: the audio low-pass and the passband
// filter. Both design into a spare set of taps and swap them in under the chain lock, so a
// redesign never lets the kernel see half-written taps.
#pragma once

#include <cstdint>
#include <memory>
#include <numbers>

#include "engine/dsp/filters/fir_filter.h"

// Low-pass for real audio carried in the real parts: 128 taps, beta 8, block length 1024.
// The output carries the filtered signal in both components.
class CDspKaiserLPFFir : public CDspFirCpxReal {
public:
    static constexpr int32_t kTaps = 128;
    static constexpr double kBeta = 8.0;
    // Cut-offs below this are raised to it; above 1 (half the sample rate) lowered to 1.
    static constexpr double kMinCutoff = 1e-6;

    // Cut-off 0.6 of half the sample rate.
    CDspKaiserLPFFir();

    // x = cut-off / half the sample rate, clamped to [kMinCutoff, 1].
    void SetCutoff(double x);
    // The cut-off as set, a fraction of half the sample rate.
    double GetCutoff() const { return cutoff_ / 3.141592653589793; }
    // Designs the taps for the stored cut-off and swaps them in.
    void Recompute();

    void ProcessBlock(void* output, void* input, int count) override;
    const char* GetName() const override { return "CDspKaiserLPFFir"; }

private:
    double activeTaps_[kTaps] = {};
    double designTaps_[kTaps] = {};
    double kaiserWindow_[kTaps] = {};
    double cutoff_ = 1.8849555921538759;  // radians per sample, 0.6 pi
};

// Band-pass for any passband, symmetric or not: each sample is rotated down by the passband
// centre, low-pass filtered with the half width as cut-off, and rotated back with the phase it
// had half the filter length earlier. Block length 512, beta 13, an even number of taps.
class CDspKaiserBPFFir : public CDspFirCpxReal {
public:
    static constexpr double kBeta = 13.0;
    // The passband until SetPassband: +-kInitialEdge cycles per sample.
    static constexpr double kInitialEdge = 0.3072;

    explicit CDspKaiserBPFFir(int32_t taps);

    // Passband edges in cycles per sample, low then high. Edges that are not finite, a high
    // edge not above the low one and a passband wider than the sample rate are ignored.
    void SetPassband(double low, double high);
    // The passband in use, cycles per sample (read where it is set, or under the chain lock).
    double GetLowEdge() const { return (rotationStep_ - width_) / (2.0 * std::numbers::pi); }
    double GetHighEdge() const { return (rotationStep_ + width_) / (2.0 * std::numbers::pi); }
    // Designs the taps for the stored width and swaps them in.
    void Recompute();

    void ProcessBlock(void* output, void* input, int count) override;
    const char* GetName() const override { return "CDspKaiserBPFFir"; }

private:
    std::unique_ptr<double[]> activeTaps_;
    std::unique_ptr<double[]> designTaps_;
    std::unique_ptr<double[]> kaiserWindow_;
    int32_t ringLength_;  // taps / 2: the filter's delay in samples
    int32_t ringIndex_ = 0;
    std::unique_ptr<double[]> cosRing_;  // e^(j phase) of the last ringLength samples
    std::unique_ptr<double[]> sinRing_;
    // pi times the passband width in cycles per sample: the low-pass cut-off in radians per
    // sample, half the passband.
    double width_ = std::numbers::pi * (2.0 * kInitialEdge);
    double rotationStep_ = 0.0;   // the passband centre, radians per sample
    double rotationPhase_ = 0.0;  // radians
};
