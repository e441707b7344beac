// The spectrum estimator of the spectrum queues: one frame of N x M complex samples in,
// N display-ready power levels in dB out, lowest frequency first and zero frequency at
// index N/2.
//
// Per frame: the M blocks of N samples are windowed and summed (window presum; M = 1 is a
// plain Hann-windowed transform), transformed by the library's FFT (forward, divided by N),
// turned into power per bin with the halves swapped, the noise floor is estimated from a
// histogram of the central 80 % of the bins, the spectrum is noise-shaped to steady the
// displayed noise, smoothed with a level-dependent exponential average and converted to dB.
// Nothing is allocated per frame.
#pragma once

#include <atomic>
#include <cstdint>

#include "fft/fft.h"
#include "primitives/vsp_types.h"

class CFFT {
public:
    // Transform sizes N = 2^order that Init accepts.
    static constexpr int kMinOrder = 1;
    static constexpr int kMaxOrder = 20;
    // Largest frame N x M: the largest N with the queues' largest block count, 4. It keeps
    // every byte size of the window well inside 32 bits.
    static constexpr int kMaxFrameLength = 4 << kMaxOrder;

    // Noise-floor histogram: 0.05 dB of 10 log10 P per bin; bin 4096 would be 0 dB.
    static constexpr int kHistogramBins = 4096;

    CFFT();
    virtual ~CFFT();
    CFFT(const CFFT&) = delete;
    CFFT& operator=(const CFFT&) = delete;

    // True for N = 2^1 .. 2^20.
    static bool IsValidSize(int fftSize);

    // Sizes the estimator for transforms of `fftSize` points over `blocks` blocks read from
    // `input` (fftSize x blocks complex doubles, not owned). 1 on success; 0 for a size that
    // IsValidSize rejects, a block count below 1, a frame above kMaxFrameLength or memory
    // that ran out (the estimator is then left without buffers). The same size and block
    // count keep everything as it is; anything else reallocates and restarts the smoothing.
    virtual int Init(int fftSize, const Vsp64fc* input, int blocks);
    // Allocates the FFT record and the buffers, fills them with 1e-30 and computes the
    // window. 1, or 0 when a step fails (what was allocated stays until Free).
    virtual int Alloc(int fftSize, int order, int blocks);
    // Releases every buffer; the estimator is unsized afterwards.
    virtual void Free();

    // Windows and sums the frame and transforms it. Returns the transform (N values). The
    // estimator must be sized.
    Vsp64fc* Transform();
    // After Transform: the frame's spectrum in dB, N values valid until the next frame.
    const double* GetPowerDb();

    // Smoothing strength 0 (off) .. below 1; a plain store, read once per frame. Other values
    // (and NaN) are ignored.
    void SetSmoothing(double s) {
        if (s >= 0.0 && s < 1.0) smoothing_.store(s, std::memory_order_relaxed);
    }
    // The next frame is delivered unsmoothed and the smoothing grows from there, as after a
    // new size: a spectrum of another view must not carry over into the new one. Called
    // where frames are made (under the queue's lock).
    void RestartSmoothing() { firstFrame_ = 1; }
    // Linear power of the noise floor found in the last frame; any thread may read it.
    double GetNoiseFloor() const { return noiseFloor_.load(std::memory_order_relaxed); }

    int GetFftSize() const { return fftSize_; }

private:
    void ComputeWindow();
    // Bins [lo, hi) over which the noise floor and the smoothing's level reference are taken.
    int CentralLo() const;
    int CentralHi() const;
    void EstimateNoiseFloor(const double* power);
    void ShapeNoise(double* power) const;
    // Returns the spectrum to convert: `power` itself or the smoothed spectrum. A smoothed
    // spectrum that stopped being finite (a frame with a NaN or infinite sample) restarts
    // from the next frame on; this frame is then delivered at the 1e-30 floor.
    const double* Smooth(const double* power);

    int fftSize_ = 0;
    const Vsp64fc* input_ = nullptr;
    // The two alternate every frame: the transform's buffer becomes the power spectrum's,
    // and the other receives the dB values.
    Vsp64fc* transform_ = nullptr;
    Vsp64fc* scratch_ = nullptr;
    Vsp64fc* window_ = nullptr;  // N x M values, imaginary parts 0
    int blocks_ = 1;
    double* smoothed_ = nullptr;  // smoothed linear power, N values
    std::atomic<double> smoothing_{0.0};
    double smoothingState_ = 0.0;  // follows smoothing_ over about 20 frames
    int32_t firstFrame_ = 0;
    std::atomic<double> noiseFloor_{0.0};
    uint32_t histogram_[kHistogramBins] = {};
    uint32_t exponentHistogram_[2048] = {};  // one class per 11-bit binary exponent
    // log10Table_[m] = (log2(1 + m/256) - 1023) x 30103: with the biased exponent E and the
    // top 8 mantissa bits m of P, E x 30103 + log10Table_[m] is about 1e5 log10 P.
    int32_t log10Table_[256];

    uint8_t* specMem_ = nullptr;
    uint8_t* initBuf_ = nullptr;
    uint8_t* workBuf_ = nullptr;
    FftSpec_64fc* spec_ = nullptr;
};
