// Blocks for the framework's tests and benchmarks: a chain head that owns the lock as an
// acquisition object does, a consumer that records what reaches it, a short FIR filter and
// rate-changing blocks that replace Process the way decimators and interpolators do.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/dsp/framework/dsp_block.h"
#include "primitives/copy.h"

namespace dsptest {

inline Vsp64fc* Complex(void* p) { return static_cast<Vsp64fc*>(p); }

// Samples 0, 1, 2, ... in the real part and their negatives in the imaginary part.
inline std::vector<Vsp64fc> Ramp(size_t count) {
    std::vector<Vsp64fc> v(count);
    for (size_t i = 0; i < count; ++i) v[i] = {double(i), -double(i)};
    return v;
}

inline bool SameSamples(const std::vector<Vsp64fc>& a, const std::vector<Vsp64fc>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](Vsp64fc x, Vsp64fc y) { return x.re == y.re && x.im == y.im; });
}

// The head of a chain: owns its lock, passes its input unchanged.
class Head : public CDsp {
public:
    explicit Head(int blockLength) : CDsp(kDspType64fc, 0, blockLength) {}

    CCriticalSection* GetLock() const override { return &lock_; }
    int GetOutputType() const override { return kDspType64fc; }
    void ProcessBlock(void* output, void* input, int count) override {
        vspCopy_64fc(Complex(input), Complex(output), count);
    }
    const char* GetName() const override { return "Head"; }

    // Writes samples into the input buffer under the chain lock, running the chain at each
    // full block, as the acquisition thread does.
    void Push(const Vsp64fc* x, size_t count) {
        CDspLockGuard guard(&lock_);
        CDspDataBuffer& in = InputBuffer();
        while (count > 0) {
            const int k = in.GetFreeCount(static_cast<int>(std::min<size_t>(count, 1 << 20)));
            vspCopy_64fc(x, Complex(in.AdvanceWrite(k)), k);
            x += k;
            count -= static_cast<size_t>(k);
            if (in.IsFull()) Consume();
        }
    }
    void Push(const std::vector<Vsp64fc>& x) { Push(x.data(), x.size()); }

private:
    mutable CCriticalSection lock_;
};

// Keeps every block it consumes; `order`, when given, receives `id` at each block.
class Recorder : public CDspConsumer {
public:
    explicit Recorder(int blockLength, std::vector<int>* order = nullptr, int id = 0)
        : CDspConsumer(kDspType64fc, 0, blockLength), order_(order), id_(id) {}

    void OnSampleRateChanged() override { ++announcements; }
    void Consume() override {
        const Vsp64fc* d = Complex(InputBuffer().GetData());
        blocks.emplace_back(d, d + InputBuffer().GetBlockLength());
        if (order_ != nullptr) order_->push_back(id_);
        CDspConsumer::Consume();
    }
    const char* GetName() const override { return "Recorder"; }

    std::vector<Vsp64fc> Stream() const {
        std::vector<Vsp64fc> all;
        for (const auto& b : blocks) all.insert(all.end(), b.begin(), b.end());
        return all;
    }

    std::vector<std::vector<Vsp64fc>> blocks;
    int announcements = 0;

private:
    std::vector<int>* order_;
    int id_;
};

// y[i] = sum over j of h[N-1-j] x[i+j] with real taps, history N-1.
class Fir : public CDsp {
public:
    Fir(int blockLength, std::vector<double> taps)
        : CDsp(kDspType64fc, static_cast<int>(taps.size()) - 1, blockLength),
          taps_(std::move(taps)) {}

    int GetOutputType() const override { return kDspType64fc; }
    void ProcessBlock(void* output, void* input, int count) override {
        const Vsp64fc* x = Complex(input);
        Vsp64fc* y = Complex(output);
        const size_t n = taps_.size();
        for (int i = 0; i < count; ++i) {
            double re = 0.0, im = 0.0;
            for (size_t j = 0; j < n; ++j) {
                re += taps_[n - 1 - j] * x[i + j].re;
                im += taps_[n - 1 - j] * x[i + j].im;
            }
            y[i] = {re, im};
        }
    }
    const char* GetName() const override { return "Fir"; }

private:
    std::vector<double> taps_;
};

// Keeps every second sample: output block length n, input block length 2n, half the rate.
class Decimator : public CDsp {
public:
    explicit Decimator(int outputBlockLength) : CDsp(kDspType64fc, 0, 2 * outputBlockLength) {}

    double GetOutputSampleRate() const override { return GetSampleRate() / 2; }
    int GetOutputType() const override { return kDspType64fc; }
    int SetBlockLength(int n) override { return CDsp::SetBlockLength(2 * n); }
    // Counts in output samples: two inputs per output.
    void Process() override {
        CDspDataBuffer& in = InputBuffer();
        int n = in.Rewind();
        CDspDataBuffer* out = downstream_ != nullptr ? downstream_->GetInputBuffer() : nullptr;
        while (n > 0) {
            const int k = out != nullptr ? out->GetFreeCount(n / 2) : 0;
            if (k <= 0) {
                in.AdvanceRead(n);
                return;
            }
            void* i = in.AdvanceRead(2 * k);
            ProcessBlock(out->AdvanceWrite(k), i, k);
            if (out->IsFull()) downstream_->Consume();
            n -= 2 * k;
        }
    }
    void ProcessBlock(void* output, void* input, int count) override {
        for (int m = 0; m < count; ++m) Complex(output)[m] = Complex(input)[2 * m];
    }
    const char* GetName() const override { return "Decimator"; }
};

// Repeats every sample: twice the rate.
class Interpolator : public CDsp {
public:
    explicit Interpolator(int inputBlockLength) : CDsp(kDspType64fc, 0, inputBlockLength) {}

    double GetOutputSampleRate() const override { return GetSampleRate() * 2; }
    int GetOutputType() const override { return kDspType64fc; }
    // Counts in output samples: one input per two outputs.
    void Process() override {
        CDspDataBuffer& in = InputBuffer();
        int n = in.Rewind();
        CDspDataBuffer* out = downstream_ != nullptr ? downstream_->GetInputBuffer() : nullptr;
        while (n > 0) {
            const int k = out != nullptr ? out->GetFreeCount(2 * n) & ~1 : 0;
            if (k <= 0) {
                in.AdvanceRead(n);
                return;
            }
            void* i = in.AdvanceRead(k / 2);
            ProcessBlock(out->AdvanceWrite(k), i, k);
            if (out->IsFull()) downstream_->Consume();
            n -= k / 2;
        }
    }
    void ProcessBlock(void* output, void* input, int count) override {
        for (int m = 0; m < count; ++m) Complex(output)[m] = Complex(input)[m / 2];
    }
    const char* GetName() const override { return "Interpolator"; }
};

}  // namespace dsptest
