#pragma once
// A synthetic band for pictures and load: a noise floor near -125 dB with the spread of a
// power spectrum's bins (exponentially distributed power), and carriers of several levels,
// one fading and one keyed, so that peak hold, markers and the waterfall have something to
// show. Deterministic: spectrum k is the same on every run.

#include <cmath>
#include <cstdint>
#include <vector>

struct SyntheticBand {
    int n;
    std::uint64_t state = 0x9E3779B97F4A7C15ull;

    explicit SyntheticBand(int bins) : n(bins) {}

    double Uniform() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (static_cast<double>(state >> 11) + 0.5) / 9007199254740992.0;
    }

    // Carriers at fractions of the band: centre (bins), level (dB), half-width (bins).
    std::vector<double> Spectrum(int k) {
        std::vector<double> db(static_cast<size_t>(n));
        for (int b = 0; b < n; ++b) {
            // Noise: -125 dB mean power, a gentle slope towards the band edges.
            const double edge = std::abs(b - n / 2) / static_cast<double>(n);
            const double power = -std::log(Uniform());
            db[static_cast<size_t>(b)] = -125.0 - 6.0 * edge * edge + 10.0 * std::log10(power);
        }
        const double fade = 12.0 * std::sin(k * 0.15);
        const bool keyed = (k / 6) % 3 != 0;
        Carrier(db, 0.30, -62.0, 2);
        Carrier(db, 0.42, -88.0 + fade, 1);
        Carrier(db, 0.55, -75.0, 6);  // a broadcast signal with its sidebands
        if (keyed) Carrier(db, 0.63, -95.0, 0);
        Carrier(db, 0.78, -105.0, 1);
        return db;
    }

private:
    void Carrier(std::vector<double>& db, double at, double level, int halfWidth) {
        const int c = static_cast<int>(at * n);
        for (int d = -halfWidth - 3; d <= halfWidth + 3; ++d) {
            const int b = c + d;
            if (b < 0 || b >= n) continue;
            const int outside = std::max(std::abs(d) - halfWidth, 0);
            const double l = level - 12.0 * outside - (halfWidth > 0 ? 3.0 * std::abs(d) / halfWidth : 0.0) +
                             (Uniform() - 0.5);
            auto& v = db[static_cast<size_t>(b)];
            v = 10.0 * std::log10(std::pow(10.0, v / 10.0) + std::pow(10.0, l / 10.0));
        }
    }
};
