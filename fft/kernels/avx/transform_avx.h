// The va and vb medium-order transform (orders 7..17, natural order in and out) and the
// segment transform of the large-order path (bit-reversed in, natural order out), both
// decimation in time from the passes of passes_avx.h. Blocks of more than 1024 points are
// finished depth-first, quarter by quarter, so each pass runs over at most 16 KiB at a time;
// every butterfly sees the operands of the breadth-first order, so the result does not
// depend on the blocking. `K` names the variant's pass kernels (span4, span8, pass, first4,
// first8, the medium first passes and the last pass). Internal linkage: included by
// variant units only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace {

constexpr int32_t kAvxLeafPoints = 1024;

// A length is an even power of two exactly when its bit sits at an even position.
inline bool avxEvenPower(int32_t len) { return (len & 0x55555555) != 0; }
inline bool avxAligned32(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 31) == 0; }

template <class K>
struct AvxTransform {
    // The passes of a block of m <= 1024 points after its first pass, up to span m/16,
    // starting at the run `tw`; returns the run of span m/4.
    static const double* early(double* block, int32_t m, const double* tw) {
        int32_t s;
        if (avxEvenPower(m)) {
            K::span4(block, tw, m);
            tw += 24;
            s = 16;
        } else {
            K::span8(block, tw, m);
            tw += 48;
            s = 32;
        }
        for (; s < m / 4; s *= 4) {
            K::pass(block, tw, s, m / (4 * s));
            tw += 6 * s;
        }
        return tw;
    }

    // All radix-4 passes of m points that have been through their first pass; returns the
    // run behind span m/4.
    static const double* mediumBlock(double* block, int32_t m, const double* tw) {
        const double* run;
        if (m > kAvxLeafPoints) {
            for (int r = 0; r < 4; ++r) run = mediumBlock(block + r * (m / 2), m / 4, tw);
        } else {
            run = early(block, m, tw);
        }
        K::pass(block, run, m / 4, 1);
        return run + 6 * (m / 4);
    }

    // src (m bit-reversed points) -> dst (the same place in the working array, may be src):
    // first pass, then every radix-4 pass; returns the run behind span m/4.
    static const double* segmentBlock(const double* src, int32_t m, const double* tw, double* dst) {
        const double* run;
        if (m > kAvxLeafPoints) {
            for (int r = 0; r < 4; ++r)
                run = segmentBlock(src + r * (m / 2), m / 4, tw, dst + r * (m / 2));
        } else {
            if (avxEvenPower(m))
                K::first4(src, dst, m);
            else
                K::first8(src, dst, m);
            run = early(dst, m, tw);
        }
        K::pass(dst, run, m / 4, 1);
        return run + 6 * (m / 4);
    }

    // The passes run in dst when it is 32-byte aligned and not src, else in work.
    static void medium(const double* src, double* dst, int32_t n, const double* tw,
                       const int32_t* bitRev, double* work) {
        double* w = (dst != src && avxAligned32(dst)) ? dst : work;
        const double* run;
        if (avxEvenPower(n)) {
            K::bitRev4(src, w, bitRev, n);
        } else {
            K::bitRev8(src, w, bitRev, n);
        }
        if (n <= kAvxLeafPoints) {
            run = early(w, n, tw);
        } else {
            for (int q = 0; q < 4; ++q) run = mediumBlock(w + q * (n / 2), n / 4, tw);
        }
        K::lastInterleaved(w, dst, run, n / 4);
    }

    // In place on a segment of len bit-reversed points; the passes run in the segment when
    // it is 32-byte aligned, else in buf.
    static void segment(double* data, int32_t len, const double* tw, double* buf,
                        int32_t interleave) {
        double* w = avxAligned32(data) ? data : buf;
        const double* run;
        for (int q = 0; q < 4; ++q)
            run = segmentBlock(data + q * (len / 2), len / 4, tw, w + q * (len / 2));
        if (interleave == 1)
            K::lastInterleaved(w, data, run, len / 4);
        else
            K::lastQuad(w, data, run, len / 4);
    }
};

}  // namespace
