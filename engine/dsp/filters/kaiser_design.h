// Kaiser-windowed sinc low-pass design, shared by the Kaiser filter blocks.
#pragma once

// Modified Bessel function of the first kind, order 0: sum over m = 0..35 of
// ((x/2)^m / m!)^2, which converges to double precision for |x| up to about 30.
double KaiserBesselI0(double x);

// w[k] = I0(beta sqrt(1 - c^2)) / I0(beta), c = (2k - (n-1)) / (n-1), for k = 0..n-1 (n >= 2).
// beta sets the stopband: about 0.1102 (A - 8.7) for an attenuation of A dB.
void KaiserWindow(double* w, int n, double beta);

// h[k] = sin(m omega) / (m omega) w[k] with m = k - (n-1)/2, scaled so that the taps sum to 1
// (DC gain 1). omega is the cut-off in radians per sample; the band edge lies at the -6 dB
// point. Where m omega is 0 (the centre tap of an odd n, or omega 0) the sinc is 1.
void KaiserLowPass(double* h, const double* window, int n, double omega);
