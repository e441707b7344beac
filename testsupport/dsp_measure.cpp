#include "testsupport/dsp_measure.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>
#include <vector>

#include "testsupport/reference_fft.h"

namespace testsupport {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A record as complex samples; `real` records search and report only [0, rate/2] and count
// each component twice (its image at the negative frequency carries the other half).
struct Record {
    std::vector<Vsp64fc> z;
    bool real;
};

Record toRecord(std::span<const Vsp64fc> x) {
    assert(x.size() >= 64);
    return {std::vector<Vsp64fc>(x.begin(), x.end()), false};
}

Record toRecord(std::span<const double> x) {
    assert(x.size() >= 64);
    Record r{std::vector<Vsp64fc>(x.size()), true};
    for (size_t n = 0; n < x.size(); ++n) r.z[n] = {x[n], 0.0};
    return r;
}

// e^(j 2 pi f n), with f n reduced to a fraction of a cycle in extended precision.
Vsp64fc phasor(double f, size_t n) {
    const long double cycles = static_cast<long double>(f) * static_cast<long double>(n);
    const double p = kTwoPi * static_cast<double>(cycles - std::floor(cycles));
    return {std::cos(p), std::sin(p)};
}

// sum over n of y[n] e^(-j 2 pi f n), f in cycles per sample. The phasor advances by one
// complex product per sample and is recomputed exactly every 128 samples, which keeps the
// rounding of the recurrence below 1e-13.
Vsp64fc transformAt(const std::vector<Vsp64fc>& y, double f) {
    const Vsp64fc step = {std::cos(kTwoPi * f), -std::sin(kTwoPi * f)};
    double re = 0.0, im = 0.0;
    for (size_t start = 0; start < y.size(); start += 128) {
        Vsp64fc p = phasor(f, start);
        p.im = -p.im;
        const size_t end = std::min(y.size(), start + 128);
        for (size_t n = start; n < end; ++n) {
            re += y[n].re * p.re - y[n].im * p.im;
            im += y[n].re * p.im + y[n].im * p.re;
            const double pr = p.re * step.re - p.im * step.im;
            p.im = p.re * step.im + p.im * step.re;
            p.re = pr;
        }
    }
    return {re, im};
}

double magnitude(Vsp64fc z) { return std::hypot(z.re, z.im); }

// The record times the window, and the window's sum (its gain for a tone on any frequency
// once the frequency is exact).
struct Windowed {
    std::vector<Vsp64fc> y;
    double gain;
    bool real;
};

Windowed applyWindow(const Record& r) {
    const size_t n = r.z.size();
    Windowed w{std::vector<Vsp64fc>(n), 0.0, r.real};
    const double a[4] = {0.35875, 0.48829, 0.14128, 0.01168};
    for (size_t k = 0; k < n; ++k) {
        const double x = kTwoPi * static_cast<double>(k) / static_cast<double>(n - 1);
        const double v =
            a[0] - a[1] * std::cos(x) + a[2] * std::cos(2 * x) - a[3] * std::cos(3 * x);
        w.y[k] = {r.z[k].re * v, r.z[k].im * v};
        w.gain += v;
    }
    return w;
}

double amplitudeAt(const Windowed& w, double f) {
    return magnitude(transformAt(w.y, f)) / w.gain * (w.real ? 2.0 : 1.0);
}

// Cycles per sample in [-0.5, 0.5).
double wrapFrequency(double f) { return f - std::floor(f + 0.5); }

// Frequency (cycles per sample) of the highest peak, leaving out everything within `guard`
// cycles per sample of `avoid`.
double findPeak(const Windowed& w, double avoid = 0.0, double guard = -1.0) {
    int32_t order = 0;
    while ((size_t{1} << order) < 2 * w.y.size()) ++order;
    const size_t m = size_t{1} << order;
    std::vector<Vsp64fc> padded(m, Vsp64fc{0.0, 0.0});
    std::copy(w.y.begin(), w.y.end(), padded.begin());
    const std::vector<fftref::CxL> spectrum = fftref::referenceFft(padded.data(), order);
    const size_t last = w.real ? m / 2 : m - 1;
    long double best = -1.0L;
    size_t bestBin = 0;
    for (size_t k = 0; k <= last; ++k) {
        const double f = static_cast<double>(k) / static_cast<double>(m);
        if (std::fabs(wrapFrequency(f - avoid)) <= guard) continue;
        const long double power = spectrum[k].re * spectrum[k].re + spectrum[k].im * spectrum[k].im;
        if (power > best) {
            best = power;
            bestBin = k;
        }
    }
    // The true peak lies within one padded bin of the highest one: maximise the windowed
    // transform there by golden-section search.
    const double bin = 1.0 / static_cast<double>(m);
    double lo = static_cast<double>(bestBin) * bin - bin;
    double hi = lo + 2 * bin;
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
    double p1 = magnitude(transformAt(w.y, x1)), p2 = magnitude(transformAt(w.y, x2));
    for (int i = 0; i < 80 && hi - lo > 1e-15; ++i) {
        if (p1 < p2) {
            lo = x1;
            x1 = x2;
            p1 = p2;
            x2 = lo + g * (hi - lo);
            p2 = magnitude(transformAt(w.y, x2));
        } else {
            hi = x2;
            x2 = x1;
            p2 = p1;
            x1 = hi - g * (hi - lo);
            p1 = magnitude(transformAt(w.y, x1));
        }
    }
    const double f = wrapFrequency(0.5 * (lo + hi));
    return w.real ? std::fabs(f) : f;
}

ToneMeasurement measure(const Record& r, double rateHz) {
    const Windowed w = applyWindow(r);
    const double f = findPeak(w);
    const double a = amplitudeAt(w, f);
    return {f * rateHz, a, 20.0 * std::log10(a)};
}

// Least-squares fit of the tone at f (cycles per sample), and for real records of the mean,
// at once. Returns the record minus the fit; `total` receives the power of the record minus
// only the fitted mean (the whole record for complex ones).
std::vector<Vsp64fc> removeTone(const Record& r, double f, double& total) {
    const size_t n = r.z.size();
    std::vector<Vsp64fc> e(n);
    for (size_t k = 0; k < n; ++k) e[k] = phasor(f, k);
    std::vector<Vsp64fc> residual(n);
    total = 0.0;
    if (!r.real) {
        // One complex coefficient: c = sum x conj(e) / n.
        double cr = 0.0, ci = 0.0;
        for (size_t k = 0; k < n; ++k) {
            cr += r.z[k].re * e[k].re + r.z[k].im * e[k].im;
            ci += r.z[k].im * e[k].re - r.z[k].re * e[k].im;
        }
        cr /= static_cast<double>(n);
        ci /= static_cast<double>(n);
        for (size_t k = 0; k < n; ++k) {
            residual[k] = {r.z[k].re - (cr * e[k].re - ci * e[k].im),
                           r.z[k].im - (cr * e[k].im + ci * e[k].re)};
            total += r.z[k].re * r.z[k].re + r.z[k].im * r.z[k].im;
        }
        return residual;
    }
    // Real: columns 1, cos, sin; normal equations G c = b solved by Gaussian elimination.
    double g[3][4] = {};
    for (size_t k = 0; k < n; ++k) {
        const double col[3] = {1.0, e[k].re, e[k].im};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) g[i][j] += col[i] * col[j];
            g[i][3] += col[i] * r.z[k].re;
        }
    }
    for (int p = 0; p < 3; ++p) {
        for (int i = p + 1; i < 3; ++i) {
            const double q = g[i][p] / g[p][p];
            for (int j = p; j < 4; ++j) g[i][j] -= q * g[p][j];
        }
    }
    double c[3];
    for (int i = 2; i >= 0; --i) {
        double s = g[i][3];
        for (int j = i + 1; j < 3; ++j) s -= g[i][j] * c[j];
        c[i] = s / g[i][i];
    }
    for (size_t k = 0; k < n; ++k) {
        const double x = r.z[k].re - c[0];
        residual[k] = {x - c[1] * e[k].re - c[2] * e[k].im, 0.0};
        total += x * x;
    }
    return residual;
}

// Where the strongest tone lies. A real record's mean is no tone (it is fitted apart), and
// an audio record's mean is often its strongest component, so it is left out of the search.
double findTone(const Record& r) {
    if (!r.real) return findPeak(applyWindow(r));
    Record ac = r;
    double mean = 0.0;
    for (const Vsp64fc& z : r.z) mean += z.re;
    mean /= static_cast<double>(r.z.size());
    for (Vsp64fc& z : ac.z) z.re -= mean;
    return findPeak(applyWindow(ac));
}

double sinad(const Record& r) {
    const double f = findTone(r);
    double total = 0.0;
    const std::vector<Vsp64fc> residual = removeTone(r, f, total);
    double rest = 0.0;
    for (const Vsp64fc& z : residual) rest += z.re * z.re + z.im * z.im;
    return 10.0 * std::log10(total / rest);
}

SpurMeasurement spur(const Record& r, double rateHz) {
    const Windowed w = applyWindow(r);
    const double f = findTone(r);
    const double tone = amplitudeAt(w, f);
    double total = 0.0;
    const Record rest{removeTone(r, f, total), r.real};
    const Windowed wr = applyWindow(rest);
    // Whatever the fit left of the tone stays inside the window's main lobe (+-4 bins).
    const double guard = 5.0 / static_cast<double>(r.z.size());
    const double fs = findPeak(wr, f, guard);
    return {fs * rateHz, 20.0 * std::log10(amplitudeAt(wr, fs) / tone)};
}

}  // namespace

ToneMeasurement measureTone(std::span<const Vsp64fc> x, double rateHz) {
    return measure(toRecord(x), rateHz);
}
ToneMeasurement measureTone(std::span<const double> x, double rateHz) {
    return measure(toRecord(x), rateHz);
}

double levelAtDb(std::span<const Vsp64fc> x, double rateHz, double hz) {
    return 20.0 * std::log10(amplitudeAt(applyWindow(toRecord(x)), hz / rateHz));
}
double levelAtDb(std::span<const double> x, double rateHz, double hz) {
    return 20.0 * std::log10(amplitudeAt(applyWindow(toRecord(x)), hz / rateHz));
}

double sinadDb(std::span<const Vsp64fc> x) { return sinad(toRecord(x)); }
double sinadDb(std::span<const double> x) { return sinad(toRecord(x)); }

SpurMeasurement strongestSpur(std::span<const Vsp64fc> x, double rateHz) {
    return spur(toRecord(x), rateHz);
}
SpurMeasurement strongestSpur(std::span<const double> x, double rateHz) {
    return spur(toRecord(x), rateHz);
}

double rms(std::span<const Vsp64fc> x) {
    double s = 0.0;
    for (const Vsp64fc& z : x) s += z.re * z.re + z.im * z.im;
    return std::sqrt(s / static_cast<double>(x.size()));
}
double rms(std::span<const double> x) {
    double s = 0.0;
    for (double v : x) s += v * v;
    return std::sqrt(s / static_cast<double>(x.size()));
}

}  // namespace testsupport
