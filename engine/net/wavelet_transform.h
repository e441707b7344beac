// Multi-level biorthogonal wavelet transform of one spectrum line. Level 0 is the finest.
// With lengths len[0] = N and len[i+1] = (len[i] + L - 1) / 2, level l turns len[l] inputs
// (the line for l = 0, approximation band l-1 otherwise) into approximation band l and
// detail band l of len[l+1] values each. The inverse rebuilds the line from the coarsest
// approximation band and all detail bands.
#pragma once

#include <vector>

#include "engine/net/wave_filter.h"

class CQmWaveletTransform {
public:
    // `filter` is not owned and must outlive the transform. `points` must satisfy
    // SupportsPoints.
    CQmWaveletTransform(const CQmWaveFilter* filter, int levels, int points);
    virtual ~CQmWaveletTransform() = default;

    // Whether every level of a transform of `points` has at least `taps` inputs: the
    // symmetric extension of the forward transform reflects each end once, which reaches
    // only that far into the line.
    static bool SupportsPoints(int points, int levels, int taps);

    // Analysis over all levels of the N values at `line`, which are first copied into the
    // signal area. Each end is extended symmetrically without repeating the end sample.
    void Forward(const double* line);
    // Synthesis over all levels from approximation band levels-1 and the detail bands;
    // returns the signal area. Approximation bands below levels-1 are overwritten.
    const double* Inverse();

    double* GetDetailBand(int level) { return detail_.data() + bandOffset_[level]; }
    // A negative level gives the N-point signal area.
    double* GetApproxBand(int level) {
        return approx_.data() + (level < 0 ? 0 : points_ + bandOffset_[level]);
    }
    // len[i], i = 0..levels: len[0] = N, len[l+1] = values in each band of level l.
    int GetLength(int i) const { return lengths_[i]; }
    int GetLevels() const { return levels_; }
    int GetPoints() const { return points_; }

private:
    void ForwardLevel(const double* x, int n, double* a, double* d, int m) const;
    void InverseLevel(const double* a, const double* d, double* out, int n) const;

    const CQmWaveFilter* filter_;
    int levels_;
    int points_;
    int taps_;
    std::vector<int> lengths_;     // levels + 1 entries
    std::vector<int> bandOffset_;  // start of band l within its buffer, after the signal
    std::vector<double> detail_;   // detail bands 0..levels-1, one after the other
    std::vector<double> approx_;   // the N-point signal, then approximation bands 0..levels-1
};
