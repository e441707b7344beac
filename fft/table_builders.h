// Builders of the record's tables. Each writes its table at the position it is given and
// returns the end of what it wrote rounded up to 64 bytes, where the next table starts.
#pragma once

#include <cstdint>

extern "C" {

// Quarter-wave sine table of order K (K >= 11) at buf rounded up to 64: element i =
// sin(2*pi*i/N), i = 0..N/4, the upper octant as the cosine of the complementary angle, each
// variant with its own vector sine and cosine.
uint8_t* pt_ownFftInitSinTab(int32_t order, uint8_t* buf);
uint8_t* sa_ownFftInitSinTab(int32_t order, uint8_t* buf);
uint8_t* sb_ownFftInitSinTab(int32_t order, uint8_t* buf);
uint8_t* sm_ownFftInitSinTab(int32_t order, uint8_t* buf);
uint8_t* sc_ownFftInitSinTab(int32_t order, uint8_t* buf);
uint8_t* va_ownFftInitSinTab(int32_t order, uint8_t* buf);
uint8_t* vb_ownFftInitSinTab(int32_t order, uint8_t* buf);

// Swap list of order K: the pairs (4k, 4k') with k < k' = rev_(K-2)(k) in increasing k, a 0
// (which also stands for k = 0), the singles 4k with k = rev_(K-2)(k) in decreasing k, a
// final 0; 2^(K-2) + 1 int32 entries, none for K < 2.
uint8_t* pt_ownFftInitBitRevPairs(int32_t order, uint8_t* table);
uint8_t* sm_ownFftInitBitRevPairs(int32_t order, uint8_t* table);
// Full table of order K: entry i = 2*rev_(K-2)(i), i < 2^(K-2), then a 0.
uint8_t* sa_ownFftInitBitRevTab(int32_t order, uint8_t* table);
uint8_t* va_ownFftInitBitRevTab(int32_t order, uint8_t* table);
uint8_t* vb_ownFftInitBitRevTab(int32_t order, uint8_t* table);
// Block form: 2^(K-2*bits) entries 2^bits*rev_(K-2*bits)(j), then directly the swap list of
// order 2*bits for the permutation inside a 2^bits x 2^bits block.
uint8_t* sa_ownFftInitBitRevBlk(int32_t order, int32_t bits, uint8_t* table);
uint8_t* sm_ownFftInitBitRevBlk(int32_t order, int32_t bits, uint8_t* table);
uint8_t* va_ownFftInitBitRevBlk(int32_t order, int32_t bits, uint8_t* table);
uint8_t* vb_ownFftInitBitRevBlk(int32_t order, int32_t bits, uint8_t* table);

// Medium twiddle tables of order K from the sine table of order L (stride 2^(L-K)):
// pt, sm: N/4 + 1 radix-4 records W^i, W^2i, W^3i (6 doubles);
// sa, sb (also sc): stage records of 12 doubles per pair of positions;
// va, vb: stage records of 24 doubles per four positions.
uint8_t* pt_ownFftInitTwiddles(int32_t order, const double* sinTab, int32_t sinOrder, uint8_t* out);
uint8_t* sm_ownFftInitTwiddles(int32_t order, const double* sinTab, int32_t sinOrder, uint8_t* out);
uint8_t* sa_ownFftInitTwiddles(int32_t order, const double* sinTab, int32_t sinOrder, uint8_t* out);
uint8_t* sb_ownFftInitTwiddles(int32_t order, const double* sinTab, int32_t sinOrder, uint8_t* out);
uint8_t* va_ownFftInitTwiddles(int32_t order, const double* sinTab, int32_t sinOrder, uint8_t* out);
uint8_t* vb_ownFftInitTwiddles(int32_t order, const double* sinTab, int32_t sinOrder, uint8_t* out);

}  // extern "C"
