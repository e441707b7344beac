// Test rig for one block as a chain runs it: samples pushed at a chain head reach the block in
// the head's block length, and what the block produces is re-blocked into a recorder. Also a
// lock-in measurement of one frequency component, for levels far below what a windowed
// spectrum can show next to a strong tone.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "engine/dsp/framework/dsp_block.h"
#include "engine/dsp/framework/tests/dsp_test_blocks.h"

namespace filtertest {

class BlockRig {
public:
    // The default lengths make a block run in pieces of 10 outputs or 5 output pairs, which
    // exercises the grouped kernels and their remainders; only whole head blocks reach the
    // block and only whole recorder blocks come back.
    BlockRig(CDsp& block, double rateKHz, int headLength = 500, int recordLength = 10)
        : head(headLength), recorder(recordLength), block_(block) {
        head.Connect(&block);
        block.Connect(&recorder);
        head.SetSampleRate(rateKHz);
    }
    // Leaves the block unconnected and without a lock, ready for another rig.
    ~BlockRig() {
        head.Disconnect();
        block_.Disconnect();
    }
    BlockRig(const BlockRig&) = delete;
    BlockRig& operator=(const BlockRig&) = delete;

    // Pushes x at the head; returns what reached the recorder since the last call.
    std::vector<Vsp64fc> Run(const std::vector<Vsp64fc>& x) {
        head.Push(x);
        std::vector<Vsp64fc> out;
        for (; taken_ < recorder.blocks.size(); ++taken_) {
            out.insert(out.end(), recorder.blocks[taken_].begin(), recorder.blocks[taken_].end());
        }
        return out;
    }

    dsptest::Head head;
    dsptest::Recorder recorder;

private:
    CDsp& block_;
    size_t taken_ = 0;
};

// |mean over n >= from of y[n] e^(-j 2 pi f n)|: the amplitude of the component at f cycles
// per sample. A component at another frequency g leaves at most 1 / (pi N |f - g|) of its
// amplitude over N samples, and nothing when N (f - g) is a whole number.
inline double ComponentAmplitude(const std::vector<Vsp64fc>& y, double f, size_t from = 0) {
    long double re = 0.0L, im = 0.0L;
    for (size_t n = from; n < y.size(); ++n) {
        const long double cycles = static_cast<long double>(f) * n;
        const long double p = -2.0L * 3.14159265358979323846L * (cycles - std::floor(cycles));
        const long double c = std::cos(p), s = std::sin(p);
        re += y[n].re * c - y[n].im * s;
        im += y[n].re * s + y[n].im * c;
    }
    return static_cast<double>(std::hypot(re, im) / static_cast<long double>(y.size() - from));
}

inline double Db(double amplitude) { return 20.0 * std::log10(amplitude); }

}  // namespace filtertest
