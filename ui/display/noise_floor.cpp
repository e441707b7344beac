#include "ui/display/noise_floor.h"

#include <algorithm>
#include <cmath>

int NoiseFloorHistogram::BinOf(double levelDb) {
    // Clamp before converting, so that -inf, NaN or huge levels land in the end bins.
    const double q = std::clamp(-4.0 * levelDb, -1.0, 2048.0);
    const int b = kBins - static_cast<int>(std::isnan(q) ? 2048.0 : q);
    return std::clamp(b, 0, kBins - 1);
}

void NoiseFloorHistogram::Add(std::span<const double> range) {
    for (double v : range) counts_[static_cast<size_t>(BinOf(v))] += 1.0f;
}

int NoiseFloorHistogram::MedianBin(std::int64_t half, bool risingOnly) const {
    std::int64_t sum = 0;
    float below = 0.0f;
    for (int k = 0; k < kBins; ++k) {
        const float c = counts_[static_cast<size_t>(k)];
        sum = static_cast<std::int64_t>(static_cast<double>(sum) + c);
        if (sum >= half && (!risingOnly || c > below)) return k;
        below = c;
    }
    return kBins;
}

double NoiseFloorHistogram::Estimate(std::span<const double> range, const Inputs& in) {
    const auto n = static_cast<std::int64_t>(range.size());
    switch (in.wfAgc) {
    case 0:
        return in.brightness / (in.contrast + 1.0) + (60.0 - in.brightness) * 200.0 / 255.0 - 160.0;
    case 1:
        Clear();
        Add(range);
        total_ = n;
        return (MedianBin(total_ / 2, false) - kBins) * 0.25 - 3.0;
    case 2: {
        if (total_ == 0) Clear();
        if (total_ >= kAccumulatedTotal) {
            // Scale the history down so that, with this spectrum added, the total stays near
            // 80000. A spectrum of more than 80000 levels leaves no room for history: the
            // factor stops at 0 instead of turning the counts negative.
            const double factor = static_cast<double>(std::max<std::int64_t>(kAccumulatedTotal + 1 - n, 0)) /
                                  static_cast<double>(total_);
            std::int64_t sum = 0;
            for (float& c : counts_) {
                c = static_cast<float>(c * factor);
                sum += static_cast<std::int64_t>(c);
            }
            total_ = sum;
        }
        Add(range);
        total_ += n;
        return (MedianBin(total_ / 2, false) - kBins) * 0.25 - 3.0;
    }
    case 200:
        if (!in.network) return 10.0 * std::log10(in.dspNoiseFloor);
        return (MedianBin(n / 2, true) - kBins) * 0.25;
    default:
        return -130.0;
    }
}
