// Biorthogonal wavelet filter sets of the spectrum codec.
#pragma once

#include <vector>

// Four filters of L taps: analysis low-pass and high-pass, synthesis low-pass and high-pass.
// They are stored reversed (element m is tap L-1-m as listed), the order in which the
// transform runs them.
class CQmWaveFilter {
public:
    CQmWaveFilter(int taps, const double* analysisLow, const double* analysisHigh,
                  const double* synthesisLow, const double* synthesisHigh);
    virtual ~CQmWaveFilter() = default;

    int GetTaps() const { return taps_; }
    const double* AnalysisLow() const { return analysisLow_.data(); }
    const double* AnalysisHigh() const { return analysisHigh_.data(); }
    const double* SynthesisLow() const { return synthesisLow_.data(); }
    const double* SynthesisHigh() const { return synthesisHigh_.data(); }

private:
    int taps_;
    std::vector<double> analysisLow_;
    std::vector<double> analysisHigh_;
    std::vector<double> synthesisLow_;
    std::vector<double> synthesisHigh_;
};

// The 9/7 biorthogonal pair in 10-tap form, 7 significant digits.
class CQmWaveBior : public CQmWaveFilter {
public:
    static constexpr int kTaps = 10;
    CQmWaveBior();
};
