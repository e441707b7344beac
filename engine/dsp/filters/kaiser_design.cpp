/*
 * Builds a Kaiser window from a power series for I0, multiplies a centred sinc by it and scales
 * the taps to sum to 1.
 */
#include "engine/dsp/filters/kaiser_design.h"

#include <cmath>

double KaiserBesselI0(double x) {
    const double half = 0.5 * x;
    double term = 1.0;  // (x/2)^m / m!
    double sum = 1.0;
    for (int m = 1; m <= 35; ++m) {
        // Each step turns (x/2)^(m-1)/(m-1)! into (x/2)^m/m!, whose square is added.
        term *= half / m;
        sum += term * term;
    }
    return sum;
}

void KaiserWindow(double* w, int n, double beta) {
    const double i0Beta = KaiserBesselI0(beta);
    const double span = n - 1;
    for (int k = 0; k < n; ++k) {
        // c runs from -1 at k = 0 to 1 at k = n - 1, so both end taps are 1 / I0(beta).
        const double c = (2.0 * k - span) / span;
        w[k] = KaiserBesselI0(beta * std::sqrt(1.0 - c * c)) / i0Beta;
    }
}

void KaiserLowPass(double* h, const double* window, int n, double omega) {
    const double centre = 0.5 * (n - 1);
    double sum = 0.0;
    for (int k = 0; k < n; ++k) {
        const double angle = (k - centre) * omega;
        const double sinc = angle == 0.0 ? 1.0 : std::sin(angle) / angle;
        h[k] = sinc * window[k];
        sum += h[k];
    }
    // Dividing by the sum makes the DC gain, the tap sum, exactly 1.
    for (int k = 0; k < n; ++k) h[k] /= sum;
}
