// The control loop that keeps the sound output's queue at its target: the receiver's sample
// clock and the sound card's clock are independent, so the output is resampled at a ratio
// trimmed once per block of 512 frames (16.384 ms at 31 250 frames/s).
//
// The queue length is smoothed (time constant 20 blocks), its excess over the target in
// seconds e is shaped as a = e (3 e^2 + 1), which acts harder on large errors, and a
// proportional-integral filter turns it into `rateOffset`: input frames consumed per output
// frame minus 1. The loop's natural frequency is set by w = tan(pi x 0.0016384).
//
// Clocks differ by a few hundred ppm; the integrator is held within +-2 % and the offset
// within +-5 %. Without the limits a device that stops taking frames for an hour (queue full)
// winds the integrator past 100 %, which would garble the sound for hours once it plays
// again, and a long enough run with the queue empty would bring the resampler's step to
// zero, where it never finishes a block.
#pragma once

#include <algorithm>
#include <cmath>

class CWaveOutLoop {
public:
    // One buffer of 512 frames at 31 250 frames/s.
    static constexpr double kBufferSeconds = 0.016384;

    static constexpr double kMaxIntegrator = 0.02;
    static constexpr double kMaxRateOffset = 0.05;

    static double Shape(double e) { return e * (3.0 * e * e + 1.0); }

    // Back to rest, with the smoothed queue at `latencyBuffers`.
    void Reset(int latencyBuffers) {
        smoothedQueue_ = latencyBuffers;
        integrator_ = 0.0;
        rateOffset_ = 0.0;
        const double w = std::tan(0.005147185403641517);  // tan(pi x 0.0016384)
        integralGain_ = w * w / 3.14159265358979323846;
        proportionalGain_ = 4.0 * w;
    }

    // One block's step with `queued` buffers queued; returns the new rate offset.
    double Update(int queued, double targetSeconds) {
        smoothedQueue_ = 0.05 * queued + 0.95 * smoothedQueue_;
        const double e = smoothedQueue_ * kBufferSeconds - targetSeconds;
        const double a = Shape(e);
        integrator_ = std::clamp(integrator_ + integralGain_ * a, -kMaxIntegrator, kMaxIntegrator);
        rateOffset_ = std::clamp(integrator_ + proportionalGain_ * a, -kMaxRateOffset, kMaxRateOffset);
        return rateOffset_;
    }

    double GetSmoothedQueue() const { return smoothedQueue_; }
    double GetIntegrator() const { return integrator_; }
    double GetRateOffset() const { return rateOffset_; }
    double GetIntegralGain() const { return integralGain_; }
    double GetProportionalGain() const { return proportionalGain_; }

private:
    double smoothedQueue_ = 0.0;
    double integrator_ = 0.0;
    double rateOffset_ = 0.0;
    double integralGain_ = 0.0;
    double proportionalGain_ = 0.0;
};
