// Plain loops at -O3, the peers of the vector benchmarks. No benchmarks of their own.
#include "primitives/bench/peer_loops.h"

#pragma GCC optimize("O3")

namespace peer {

// Writes value into each of the len doubles; a len of 0 writes nothing.
void set64f(double value, double* dst, size_t len) {
    for (size_t i = 0; i < len; ++i) dst[i] = value;
}

void set64fc(Vsp64fc value, Vsp64fc* dst, size_t len) {
    for (size_t i = 0; i < len; ++i) dst[i] = value;
}

void clear8u(unsigned char* dst, size_t len) {
    for (size_t i = 0; i < len; ++i) dst[i] = 0;
}

// The braced pair reads a[i] and b[i] in full before dst[i] is assigned, so dst may be a or b
// itself.
void mul64fc(const Vsp64fc* a, const Vsp64fc* b, Vsp64fc* dst, size_t len) {
    for (size_t i = 0; i < len; ++i) {
        dst[i] = {a[i].re * b[i].re - a[i].im * b[i].im, a[i].re * b[i].im + a[i].im * b[i].re};
    }
}

// Each part adds the whole product to the old destination value, the order that header lists for
// va and vb.
void mulAccumulate64fc(const Vsp64fc* a, const Vsp64fc* b, Vsp64fc* srcDst, size_t len) {
    for (size_t i = 0; i < len; ++i) {
        srcDst[i].re += a[i].re * b[i].re - a[i].im * b[i].im;
        srcDst[i].im += a[i].re * b[i].im + a[i].im * b[i].re;
    }
}

void conj64fc(Vsp64fc* srcDst, size_t len) {
    // Negates each imaginary part in place; real parts are not touched.
    for (size_t i = 0; i < len; ++i) srcDst[i].im = -srcDst[i].im;
}

// The squared magnitude re*re + im*im, with no square root.
void magSquared64fc(const Vsp64fc* src, double* dst, size_t len) {
    for (size_t i = 0; i < len; ++i) dst[i] = src[i].re * src[i].re + src[i].im * src[i].im;
}

// Multiplies each element in place by the same factor.
void scale64f(double value, double* srcDst, size_t len) {
    for (size_t i = 0; i < len; ++i) srcDst[i] *= value;
}

}  // namespace peer
