#include "engine/dsp/filters/adaptive_fir.h"

#include <cmath>

#include "engine/dsp/filters/adaptive_fir_va.h"
#include "engine/dsp/framework/state_guard.h"
#include "primitives/copy.h"
#include "primitives/dispatch.h"

CDspVsaFir::CDspVsaFir(int32_t taps, int32_t outputMode)
    : CDspFirCpxCpx(taps),
      vector_(std::make_unique<Vsp64fc[]>(taps)),
      length_(taps),
      outputMode_(outputMode) {
    ResetVector();
    coefficients_ = vector_.get();
}

void CDspVsaFir::SetStep(double mu) {
    if (mu >= 0.0 && mu <= 1.0) step_ = mu;
}

void CDspVsaFir::ResetVector() {
    for (int32_t j = 0; j < length_; ++j) vector_[j] = {0.0, 0.0};
    vector_[0] = {1.0, 0.0};
}

namespace {

// Per output, over the window w = x[i .. i+n-1]:
//   r = <w, c> / (|w|^2 + 1e-40)           the window's projection onto the vector
//   c = (1 - mu) c + mu r w, normalised    one step of a power iteration towards the
//                                          dominant direction of the windows
//   z = <c, w> / sqrt(n)                   the component along the updated vector
// and the output is z (peak) or the newest sample minus its part along c (notch).
// va_VsaFirTrack computes the same to the bit with AVX.
void TrackSse2(const Vsp64fc* x, Vsp64fc* y, Vsp64fc* c, int n, int count, double mu, bool peak) {
    const double keep = 1.0 - mu;
    const double rootN = std::sqrt(static_cast<double>(n));
    const double invRootN = 1.0 / rootN;
    // Each output needs three sums over the window in turn (projection, norm of the update,
    // output), each a serial chain. The output sum of window i and the energy and projection
    // sums of window i + 1 use the same normalised vector, so they share one pass: two
    // passes per output instead of three. Every sum still runs over j in the same order
    // with the same terms.
    double energy = 0.0;
    double pr = 0.0, pi = 0.0;  // sum of conj(w[j]) c[n-1-j]
    for (int j = 0; j < n; ++j) {
        const Vsp64fc v = x[j];
        const Vsp64fc k = c[n - 1 - j];
        energy += v.re * v.re + v.im * v.im;
        pr += v.re * k.re + v.im * k.im;
        pi += v.re * k.im - v.im * k.re;
    }
    for (int i = 0; i < count; ++i) {
        const Vsp64fc* w = x + i;
        energy += 1e-40;
        const double mr = mu * (pr / energy);
        const double mi = mu * (pi / energy);
        double norm = 0.0;
        for (int j = 0; j < n; ++j) {
            const Vsp64fc v = w[j];
            Vsp64fc& k = c[n - 1 - j];
            k = {keep * k.re + (mr * v.re - mi * v.im), keep * k.im + (mr * v.im + mi * v.re)};
            norm += k.re * k.re + k.im * k.im;
        }
        const double scale = std::sqrt(norm + 1e-40);
        // Element-wise, so the divisions run packed, off the sums' chains; from the top down,
        // the order in which the next pass reads the vector, so that pass can start early.
        for (int j = n - 1; j >= 0; --j) c[j] = {c[j].re / scale, c[j].im / scale};
        double zr = 0.0, zi = 0.0;  // sum of w[j] conj(c[n-1-j])
        energy = pr = pi = 0.0;
        if (i + 1 < count) {
            const Vsp64fc* next = w + 1;
            for (int j = 0; j < n; ++j) {
                const Vsp64fc k = c[n - 1 - j];
                const Vsp64fc v = w[j];
                zr += v.re * k.re + v.im * k.im;
                zi += v.im * k.re - v.re * k.im;
                const Vsp64fc u = next[j];
                energy += u.re * u.re + u.im * u.im;
                pr += u.re * k.re + u.im * k.im;
                pi += u.re * k.im - u.im * k.re;
            }
        } else {
            for (int j = 0; j < n; ++j) {
                const Vsp64fc k = c[n - 1 - j];
                const Vsp64fc v = w[j];
                zr += v.re * k.re + v.im * k.im;
                zi += v.im * k.re - v.re * k.im;
            }
        }
        zr *= invRootN;
        zi *= invRootN;
        if (peak) {
            y[i] = {zr, zi};
        } else {
            const double sr = rootN * zr;
            const double si = rootN * zi;
            const Vsp64fc newest = w[n - 1];
            y[i] = {newest.re - (sr * c[0].re - si * c[0].im),
                    newest.im - (sr * c[0].im + si * c[0].re)};
        }
    }
}

}  // namespace

void CDspVsaFir::ProcessBlock(void* output, void* input, int count) {
    const Vsp64fc* x = static_cast<const Vsp64fc*>(input);
    Vsp64fc* y = static_cast<Vsp64fc*>(output);
    if (enabled_ == 0) {
        vspCopy_64fc(x, y, count);
        return;
    }
    const int n = length_;
    Vsp64fc* c = vector_.get();
    if (ownCpuVariant() >= kVspVariantVa) {
        if (count > 0) va_VsaFirTrack(x, y, c, n, count, step_, outputMode_ == 1);
    } else {
        TrackSse2(x, y, c, n, count, step_, outputMode_ == 1);
    }
    if (!dspguard::AllSane(c, n)) {
        ResetVector();
        dspguard::Silence(y, count);
    }
}
