// Small operations on sample records for the tests of the demodulator, blanker, noise
// reduction and AGC blocks: sums, joined records, record pieces and the audio of a block's
// output (its real part).
#pragma once

#include <cstddef>
#include <vector>

#include "primitives/vsp_types.h"

namespace signalops {

// a + b, sample by sample; the result is as long as a.
inline std::vector<Vsp64fc> Add(std::vector<Vsp64fc> a, const std::vector<Vsp64fc>& b) {
    for (size_t n = 0; n < a.size() && n < b.size(); ++n) {
        a[n].re += b[n].re;
        a[n].im += b[n].im;
    }
    return a;
}

// a followed by b.
inline std::vector<Vsp64fc> Then(std::vector<Vsp64fc> a, const std::vector<Vsp64fc>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Samples from..to-1 (to the end when to is 0).
inline std::vector<Vsp64fc> Piece(const std::vector<Vsp64fc>& a, size_t from, size_t to = 0) {
    return std::vector<Vsp64fc>(a.begin() + from, to == 0 ? a.end() : a.begin() + to);
}

// The real parts of samples from..end: the audio that a demodulator writes.
inline std::vector<double> Audio(const std::vector<Vsp64fc>& y, size_t from = 0) {
    std::vector<double> a;
    for (size_t n = from; n < y.size(); ++n) a.push_back(y[n].re);
    return a;
}

// The audio with its mean taken out, so that a tone, not the mean, is the strongest component.
inline std::vector<double> AudioAc(const std::vector<Vsp64fc>& y, size_t from = 0) {
    std::vector<double> a = Audio(y, from);
    double mean = 0.0;
    for (double v : a) mean += v;
    mean /= static_cast<double>(a.size());
    for (double& v : a) v -= mean;
    return a;
}

inline bool SameParts(const std::vector<Vsp64fc>& y) {
    for (const Vsp64fc& v : y) {
        if (v.re != v.im) return false;
    }
    return true;
}

}  // namespace signalops
