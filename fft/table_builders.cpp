/*
 * Builds the bit-reversal and twiddle tables that the variants' set-up writes into a record. Each
 * builder writes at the given address and returns the next 64-byte-aligned address, so calls can
 * be chained. Bit reversal comes in three forms: the swap list of pt and sm, a full table of
 * doubled reversed quad indices for sa, va and vb, and a block form that puts reversed block
 * offsets before a swap list. Twiddles are radix-4 records for pt and sm, or per-stage lane
 * records with two lanes for sa and sb and four for va and vb.
 */
#include "fft/table_builders.h"

#include "fft/spec.h"
#include "fft/twiddle_lookup.h"

namespace {

uint8_t* endOf(int32_t* table, int64_t entries) {
    return fftA64(reinterpret_cast<uint8_t*>(table + entries));
}

// Pairs fill from the front and singles from the back, and their counts add up so that the 0
// written at front lands exactly where the singles end. For order 4, k=1 pairs with 2 and k=3 is a
// single, which gives 4, 8, 0, 12, 0.
uint8_t* buildSwapList(int32_t order, uint8_t* at) {
    if (order < 2) return at;
    auto* t = reinterpret_cast<int32_t*>(at);
    const int32_t bits = order - 2;
    const int64_t quads = int64_t{1} << bits;
    int64_t front = 0;
    int64_t back = quads - 1;
    int64_t rev = 0;
    for (int64_t k = 1; k < quads; ++k) {
        rev = fftNextReversed(rev, bits);
        if (k < rev) {
            t[front++] = static_cast<int32_t>(4 * k);
            t[front++] = static_cast<int32_t>(4 * rev);
        } else if (k == rev) {
            t[back--] = static_cast<int32_t>(4 * k);
        }
    }
    t[front] = 0;
    t[quads] = 0;
    return endOf(t, quads + 1);
}

// Entry i is twice the (order-2)-bit reversal of i, followed by a closing 0 at index quads; order
// 4 gives 0, 4, 2, 6, 0. Orders below 2 write nothing.
uint8_t* buildFullTable(int32_t order, uint8_t* at) {
    if (order < 2) return at;
    auto* t = reinterpret_cast<int32_t*>(at);
    const int32_t bits = order - 2;
    const int64_t quads = int64_t{1} << bits;
    int64_t rev = 0;
    t[0] = 0;
    for (int64_t i = 1; i < quads; ++i) {
        rev = fftNextReversed(rev, bits);
        t[i] = static_cast<int32_t>(2 * rev);
    }
    t[quads] = 0;
    return endOf(t, quads + 1);
}

// Entry j of the first 2^(order-2*bits) entries is the reversal of j over those outer bits,
// shifted left by bits. The swap list of order 2*bits follows with no padding, and only its end is
// aligned. For order 20 with bits 5 this is 1024 block offsets, then the swap list of order 10.
uint8_t* buildBlockForm(int32_t order, int32_t bits, uint8_t* at) {
    auto* t = reinterpret_cast<int32_t*>(at);
    const int32_t outer = order - 2 * bits;
    const int64_t blocks = int64_t{1} << outer;
    int64_t rev = 0;
    t[0] = 0;
    for (int64_t j = 1; j < blocks; ++j) {
        rev = fftNextReversed(rev, outer);
        t[j] = static_cast<int32_t>(rev << bits);
    }
    return buildSwapList(2 * bits, reinterpret_cast<uint8_t*>(t + blocks));
}

// Writes records for i = 0..N/4 inclusive, six doubles each: the twiddles of i, 2i and 3i at this
// order, with re before im. Order 2 writes two records, 96 bytes.
uint8_t* buildRadix4Records(int32_t order, const double* sinTab, int32_t sinOrder, uint8_t* out) {
    auto* o = reinterpret_cast<double*>(out);
    const int64_t quarter = (int64_t{1} << order) / 4;
    for (int64_t i = 0; i <= quarter; ++i, o += 6) {
        const FftTwiddle w1 = fftTwiddle(sinTab, sinOrder, order, i);
        const FftTwiddle w2 = fftTwiddle(sinTab, sinOrder, order, 2 * i);
        const FftTwiddle w3 = fftTwiddle(sinTab, sinOrder, order, 3 * i);
        o[0] = w1.re;
        o[1] = w1.im;
        o[2] = w2.re;
        o[3] = w2.im;
        o[4] = w3.re;
        o[5] = w3.im;
    }
    return fftA64(reinterpret_cast<uint8_t*>(o));
}

// Stages of length f = 2^(d+2j) (d = 4 for even orders, 5 for odd ones) up to N, each with
// one record per `lanes` consecutive positions m < f/4: for each power p = 1, 2, 3 the real
// parts of W_f^(p*(m+r)), r < lanes, then their imaginary parts.
template <int kLanes, bool kZeroMinus>
uint8_t* buildStageRecords(int32_t order, const double* sinTab, int32_t sinOrder, uint8_t* out) {
    auto* o = reinterpret_cast<double*>(out);
    if (order >= 4) {
        // Starting at 4 for even orders and 5 for odd ones makes the last stage land exactly on
        // the order.
        for (int32_t f = (order % 2 == 0) ? 4 : 5; f <= order; f += 2) {
            const int64_t positions = (int64_t{1} << f) / 4;
            for (int64_t m = 0; m < positions; m += kLanes) {
                for (int64_t p = 1; p <= 3; ++p) {
                    for (int r = 0; r < kLanes; ++r) {
                        const FftTwiddle w =
                            fftTwiddle<kZeroMinus>(sinTab, sinOrder, f, p * (m + r));
                        o[r] = w.re;
                        o[kLanes + r] = w.im;
                    }
                    o += 2 * kLanes;
                }
            }
        }
    }
    // Stage f writes 12*2^f bytes, so the stages of any order stay under 16N; order 6 writes 192 +
    // 768 = 960 of 1024 bytes. The return always skips the full 16N bytes, even below order 4,
    // where nothing is written.
    return fftA64(out + (int64_t{16} << order));
}

}  // namespace

extern "C" {

uint8_t* pt_ownFftInitBitRevPairs(int32_t order, uint8_t* table) {
    return buildSwapList(order, table);
}
uint8_t* sm_ownFftInitBitRevPairs(int32_t order, uint8_t* table) {
    return buildSwapList(order, table);
}
uint8_t* sa_ownFftInitBitRevTab(int32_t order, uint8_t* table) {
    return buildFullTable(order, table);
}
uint8_t* va_ownFftInitBitRevTab(int32_t order, uint8_t* table) {
    return buildFullTable(order, table);
}
uint8_t* vb_ownFftInitBitRevTab(int32_t order, uint8_t* table) {
    return buildFullTable(order, table);
}
uint8_t* sa_ownFftInitBitRevBlk(int32_t order, int32_t bits, uint8_t* table) {
    return buildBlockForm(order, bits, table);
}
uint8_t* sm_ownFftInitBitRevBlk(int32_t order, int32_t bits, uint8_t* table) {
    return buildBlockForm(order, bits, table);
}
uint8_t* va_ownFftInitBitRevBlk(int32_t order, int32_t bits, uint8_t* table) {
    return buildBlockForm(order, bits, table);
}
uint8_t* vb_ownFftInitBitRevBlk(int32_t order, int32_t bits, uint8_t* table) {
    return buildBlockForm(order, bits, table);
}

uint8_t* pt_ownFftInitTwiddles(int32_t order, const double* sinTab, int32_t sinOrder,
                               uint8_t* out) {
    return buildRadix4Records(order, sinTab, sinOrder, out);
}
uint8_t* sm_ownFftInitTwiddles(int32_t order, const double* sinTab, int32_t sinOrder,
                               uint8_t* out) {
    return buildRadix4Records(order, sinTab, sinOrder, out);
}
uint8_t* sa_ownFftInitTwiddles(int32_t order, const double* sinTab, int32_t sinOrder,
                               uint8_t* out) {
    return buildStageRecords<2, false>(order, sinTab, sinOrder, out);
}
uint8_t* sb_ownFftInitTwiddles(int32_t order, const double* sinTab, int32_t sinOrder,
                               uint8_t* out) {
    return buildStageRecords<2, false>(order, sinTab, sinOrder, out);
}
// The AVX kernels expect +0.0 where a negated table entry is zero.
uint8_t* va_ownFftInitTwiddles(int32_t order, const double* sinTab, int32_t sinOrder,
                               uint8_t* out) {
    return buildStageRecords<4, true>(order, sinTab, sinOrder, out);
}
uint8_t* vb_ownFftInitTwiddles(int32_t order, const double* sinTab, int32_t sinOrder,
                               uint8_t* out) {
    return buildStageRecords<4, true>(order, sinTab, sinOrder, out);
}

}  // extern "C"
