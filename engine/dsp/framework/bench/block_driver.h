// Drives one block in a benchmark as its upstream block would: each step writes one full input
// block of noise into the block's buffer and lets it run into a consumer that drops
// what it receives. The same samples, rounded to single precision, feed the peer library
// that the benchmarks compare with; it works in single precision only.
#pragma once

#include <complex>
#include <random>
#include <vector>

#include "engine/dsp/framework/dsp_block.h"
#include "primitives/copy.h"
#include "primitives/cpu_features.h"

namespace filterbench {

// count complex samples uniform in [-0.5, 0.5), the same on every run.
inline std::vector<Vsp64fc> Noise(int count) {
    std::mt19937_64 gen(1);
    std::uniform_real_distribution<double> u(-0.5, 0.5);
    std::vector<Vsp64fc> x(count);
    for (Vsp64fc& v : x) v = {u(gen), u(gen)};
    return x;
}

class Sink : public CDspConsumer {
public:
    explicit Sink(int blockLength) : CDspConsumer(kDspType64fc, 0, blockLength) {}
    void OnSampleRateChanged() override {}
    const char* GetName() const override { return "Sink"; }
};

class BlockDriver {
public:
    BlockDriver(CDsp& block, double rateKHz, int outputBlockLength)
        : block_(block), sink_(outputBlockLength) {
        // The vector library's copies run as the portable variant until the processor's
        // variant is selected, as the programs do at start-up.
        static const VspStatus selected = vspSelectCpuVariant();
        (void)selected;
        block.Connect(&sink_);
        block.SetSampleRate(rateKHz);
        input_ = Noise(block.GetInputBuffer()->GetBlockLength());
    }
    ~BlockDriver() { block_.Disconnect(); }

    // From now on every input sample is v.
    void Fill(Vsp64fc v) { input_.assign(input_.size(), v); }

    // One input block through the block; returns its length in samples.
    int Step() {
        CDspDataBuffer* in = block_.GetInputBuffer();
        const int n = in->GetBlockLength();
        vspCopy_64fc(input_.data(), static_cast<Vsp64fc*>(in->AdvanceWrite(n)), n);
        block_.Consume();
        return n;
    }

private:
    CDsp& block_;
    Sink sink_;
    std::vector<Vsp64fc> input_;
};

// The same samples in single precision.
inline std::vector<std::complex<float>> PeerInput(int count) {
    const std::vector<Vsp64fc> x = Noise(count);
    std::vector<std::complex<float>> y(count);
    for (int i = 0; i < count; ++i) y[i] = {float(x[i].re), float(x[i].im)};
    return y;
}

}  // namespace filterbench
