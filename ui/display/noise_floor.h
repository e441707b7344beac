#pragma once
// The waterfall's reference level: the level that the colour scale starts from, taken from a
// histogram of the spectrum's levels (1024 bins of 0.25 dB) by the settings' WFAgc.
//
// Threads: the spectrum worker only (the display resets it under its plot's lock).

#include <array>
#include <cstdint>
#include <span>

class NoiseFloorHistogram {
public:
    static constexpr int kBins = 1024;
    // WFAgc 2 rescales the histogram once its total reaches this count of levels.
    static constexpr std::int64_t kAccumulatedTotal = 80000;

    struct Inputs {
        int wfAgc = 2;
        double brightness = 20.0;
        double contrast = 2.0;
        bool network = false;     // the input is the network client
        double dspNoiseFloor = 0;  // the controller's noise floor (linear), for WFAgc 200 locally
    };

    // The histogram bin of a level: 1024 - trunc(-4 v), clamped to 0..1023.
    static int BinOf(double levelDb);

    // The reference R in dB for the levels of range (one spectrum's bins in use).
    double Estimate(std::span<const double> range, const Inputs& in);

    void ResetTotal() { total_ = 0; }
    std::int64_t Total() const { return total_; }
    float Count(int bin) const { return counts_[static_cast<size_t>(bin)]; }

private:
    void Clear() { counts_.fill(0.0f); }
    void Add(std::span<const double> range);
    // First bin at which the running sum of the counts (truncated after every step) reaches
    // half; with risingOnly also the count must exceed the one below. kBins when none does.
    int MedianBin(std::int64_t half, bool risingOnly) const;

    std::array<float, kBins> counts_{};
    std::int64_t total_ = 0;
};
