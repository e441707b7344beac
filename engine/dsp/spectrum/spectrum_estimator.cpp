#include "engine/dsp/spectrum/spectrum_estimator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <numbers>
#include <utility>

#include "engine/dsp/framework/state_guard.h"
#include "primitives/vsp.h"

namespace {

// Kaiser parameter of the presum window and the width of its sinc, in bins: the sinc's
// main lobe spans 1/1.3 of a bin each side, so each bin collects a flat band of about one
// bin width from the M x N samples.
constexpr double kKaiserBeta = 12.0;
constexpr double kSincStretch = 1.3;

constexpr int kExponentClasses = 2048;

// Noise floor search: the level 6 dB (120 bins of 0.05 dB) below the first level k at which
// more than 63 % of the bins up to k already lie 6 dB below it, counting only once more
// than 20 bins are in.
constexpr int kFloorSpan = 120;
constexpr uint32_t kFloorMinCount = 20;
constexpr double kFloorShare = 0.63;

// Modified Bessel function of order 0 as the first 36 terms of its power series.
double BesselI0(double x) {
    const double half = 0.5 * x;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k <= 35; ++k) {
        term *= half / k;
        sum += term * term;
    }
    return sum;
}

double Sinc(double x) {
    if (x == 0.0) return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

uint32_t BiasedExponent(double p) {
    return static_cast<uint32_t>(std::bit_cast<uint64_t>(p) >> 52) & 0x7FF;
}

}  // namespace

CFFT::CFFT() {
    for (int m = 0; m < 256; ++m) {
        log10Table_[m] = static_cast<int32_t>((std::log2(1.0 + m / 256.0) - 1023.0) * 30103.0);
    }
}

CFFT::~CFFT() { Free(); }

bool CFFT::IsValidSize(int fftSize) {
    return fftSize >= (1 << kMinOrder) && fftSize <= (1 << kMaxOrder) &&
           std::has_single_bit(static_cast<unsigned>(fftSize));
}

int CFFT::Init(int fftSize, const Vsp64fc* input, int blocks) {
    if (!IsValidSize(fftSize) || blocks < 1 || blocks > kMaxFrameLength / fftSize) return 0;
    if (fftSize == fftSize_ && blocks == blocks_) return 1;
    Free();
    input_ = input;
    const int order = std::countr_zero(static_cast<unsigned>(fftSize));
    if (Alloc(fftSize, order, blocks) == 0) {
        // A half-built estimator must not pass for a sized one on the next Init.
        Free();
        return 0;
    }
    return 1;
}

int CFFT::Alloc(int fftSize, int order, int blocks) {
    int32_t specBytes = 0, initBytes = 0, workBytes = 0;
    if (vspFftQuerySize_64fc(order, kFftDivFwdByN, 0, &specBytes, &initBytes, &workBytes) !=
        vspStatusOk) {
        return 0;
    }
    specMem_ = vspAlloc_8u(specBytes);
    if (initBytes > 0) initBuf_ = vspAlloc_8u(initBytes);
    if (workBytes > 0) workBuf_ = vspAlloc_8u(workBytes);
    if (specMem_ == nullptr || (initBytes > 0 && initBuf_ == nullptr) ||
        (workBytes > 0 && workBuf_ == nullptr)) {
        return 0;
    }
    if (vspFftSetup_64fc(&spec_, order, kFftDivFwdByN, 0, specMem_, initBuf_) != vspStatusOk) {
        return 0;
    }

    transform_ = vspAlloc_64fc(fftSize);
    scratch_ = vspAlloc_64fc(fftSize);
    window_ = vspAlloc_64fc(fftSize * blocks);
    smoothed_ = vspAlloc_64f(fftSize);
    if (transform_ == nullptr || scratch_ == nullptr || window_ == nullptr ||
        smoothed_ == nullptr) {
        return 0;
    }
    fftSize_ = fftSize;
    blocks_ = blocks;

    vspSet_64fc({1e-30, 1e-30}, transform_, fftSize);
    vspSet_64fc({1e-30, 1e-30}, scratch_, fftSize);
    vspSet_64f(1e-30, smoothed_, fftSize);
    ComputeWindow();
    firstFrame_ = 1;
    return 1;
}

void CFFT::Free() {
    vspDealloc(transform_);
    vspDealloc(scratch_);
    vspDealloc(window_);
    vspDealloc(smoothed_);
    vspDealloc(specMem_);
    vspDealloc(initBuf_);
    vspDealloc(workBuf_);
    transform_ = scratch_ = window_ = nullptr;
    smoothed_ = nullptr;
    specMem_ = initBuf_ = workBuf_ = nullptr;
    spec_ = nullptr;
    fftSize_ = 0;
}

void CFFT::ComputeWindow() {
    const int n = fftSize_;
    const int length = n * blocks_;
    if (blocks_ == 1) {
        for (int i = 1; i <= n; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (n + 1));
            window_[i - 1] = {w, 0.0};
        }
    } else {
        const double last = length - 1;
        const double i0Beta = BesselI0(kKaiserBeta);
        for (int j = 0; j < length; ++j) {
            const double c = (2.0 * j - last) / last;
            const double kaiser = BesselI0(kKaiserBeta * std::sqrt(1.0 - c * c)) / i0Beta;
            window_[j] = {kaiser * Sinc(kSincStretch * (j - last / 2.0) / n), 0.0};
        }
    }
    // A window summing to N makes a constant A come out as |X[0]| = A after the 1/N
    // transform.
    double sum = 0.0;
    for (int j = 0; j < length; ++j) sum += window_[j].re;
    const double scale = n / sum;
    for (int j = 0; j < length; ++j) window_[j].re *= scale;
}

Vsp64fc* CFFT::Transform() {
    const int n = fftSize_;
    vspMul_64fc(input_, window_, transform_, n);
    for (int m = 1; m < blocks_; ++m) {
        vspMulAccumulate_64fc(input_ + m * n, window_ + m * n, transform_, n);
    }
    vspFftForward_64fc_I(transform_, spec_, workBuf_);
    return transform_;
}

int CFFT::CentralLo() const { return static_cast<int>(0.1 * fftSize_); }
int CFFT::CentralHi() const { return static_cast<int>(0.9 * fftSize_); }

const double* CFFT::GetPowerDb() {
    const int n = fftSize_;
    const int half = n / 2;
    // Power with the halves swapped on the way: bins N/2 .. N-1 (negative frequencies)
    // first, then 0 .. N/2-1.
    auto* power = reinterpret_cast<double*>(scratch_);
    vspMagSquared_64fc(transform_ + half, power, half);
    vspMagSquared_64fc(transform_, power + half, half);
    std::swap(transform_, scratch_);

    EstimateNoiseFloor(power);
    ShapeNoise(power);
    const double* result = Smooth(power);

    auto* db = reinterpret_cast<double*>(scratch_);
    vspLog10_64f_A26(result, db, n);
    vspScale_64f_I(10.0, db, n);
    return db;
}

void CFFT::EstimateNoiseFloor(const double* power) {
    std::fill(std::begin(histogram_), std::end(histogram_), 0u);
    for (int k = CentralLo(); k < CentralHi(); ++k) {
        const int32_t exponent = static_cast<int32_t>(BiasedExponent(power[k]));
        const uint32_t mantissaTop =
            static_cast<uint32_t>(std::bit_cast<uint64_t>(power[k]) >> 44) & 0xFF;
        // 200 log10 P, truncated towards zero, offset so that 0 dB falls on bin 4096.
        int bin = kHistogramBins + (exponent * 30103 + log10Table_[mantissaTop]) / 500;
        if (bin < 0) bin = 0;
        if (bin > kHistogramBins - 1) bin = kHistogramBins - 1;
        ++histogram_[bin];
    }
    for (int k = 1; k < kHistogramBins; ++k) histogram_[k] += histogram_[k - 1];

    int floorBin = kHistogramBins - 1 - kFloorSpan;
    for (int k = kFloorSpan; k < kHistogramBins; ++k) {
        const uint32_t below = histogram_[k - kFloorSpan];
        if (histogram_[k] > kFloorMinCount &&
            static_cast<double>(below) / histogram_[k] > kFloorShare) {
            floorBin = k - kFloorSpan;
            break;
        }
    }
    noiseFloor_.store(std::pow(10.0, (floorBin - kHistogramBins) / 200.0),
                      std::memory_order_relaxed);
}

// P' = (0.92 sqrt(P) + 0.5 F^1.5 / (1.2 F + P))^2: bins well above the floor F keep 0.8464
// of their power, bins far below it are lifted towards about 0.17 F.
void CFFT::ShapeNoise(double* power) const {
    const double floor = noiseFloor_.load(std::memory_order_relaxed);
    const double lift = 0.5 * std::pow(floor, 1.5);
    for (int k = 0; k < fftSize_; ++k) {
        const double p = power[k];
        const double q = 0.92 * std::sqrt(p) + lift / (1.2 * floor + p);
        power[k] = q * q;
    }
}

const double* CFFT::Smooth(const double* power) {
    const int n = fftSize_;
    const double s = smoothing_.load(std::memory_order_relaxed);
    if (s == 0.0 || firstFrame_ != 0) {
        vspCopy_64f(power, smoothed_, n);
        smoothingState_ = 0.0;
        firstFrame_ = 0;
        return power;
    }

    // Level reference: 80 x 2^(median binary exponent of the central bins).
    std::fill(std::begin(exponentHistogram_), std::end(exponentHistogram_), 0u);
    const int lo = CentralLo();
    const int hi = CentralHi();
    for (int k = lo; k < hi; ++k) ++exponentHistogram_[BiasedExponent(power[k])];
    const uint32_t middle = static_cast<uint32_t>((hi - lo - 1) / 2);
    int median = 0;
    uint32_t running = 0;
    for (int e = 0; e < kExponentClasses; ++e) {
        running += exponentHistogram_[e];
        if (running > middle) {
            median = e;
            break;
        }
    }
    const double reference = 80.0 * std::ldexp(1.0, median - 1023);
    const double a = 1.0 / (std::pow(2.0, (smoothingState_ - 0.9) * 10.0) * reference);

    // Weak bins (a b << 1) keep 0.99 of their past, strong ones (a b >> 1) only 0.2, so
    // signals follow quickly while the noise is averaged.
    for (int k = 0; k < n; ++k) {
        const double b = smoothed_[k];
        const double c = (0.2 * a * b + 0.99) / (a * b + 1.0);
        smoothed_[k] = (1.0 - c) * power[k] + c * b;
    }
    smoothingState_ = 0.1 * s + 0.9 * smoothingState_;
    if (!dspguard::AllFinite(smoothed_, n)) {
        vspSet_64f(1e-30, smoothed_, n);
        firstFrame_ = 1;
    }
    return smoothed_;
}
