/*
 * GF(2^n) arithmetic in single integers: Mul by shift and reduce, Pow by repeated Mul. gfelembin
 * uses Pow for powers of 2 that need reduction.
 */
#include "engine/net/gfieldbin.h"

#include <cassert>

gfieldbin::gfieldbin(int n, std::uint64_t fieldPolynomial)
    : n_(n), fieldPolynomial_(fieldPolynomial), highBit_(std::uint64_t{1} << n) {
    assert(n > 0 && n <= 32);
    assert((fieldPolynomial & highBit_) != 0);
}

std::uint64_t gfieldbin::Mul(std::uint64_t a, std::uint64_t b) const {
    std::uint64_t r = 0;
    for (int i = 0; i < n_; ++i) {
        // Each step shifts a once and reduces it at once, so a stays below 2^n. For n = 8,
        // Mul(0x80, 2) gives 0x100, reduced with 0x15F to 0x5F, which is returned.
        if (b & 1) r ^= a;
        a <<= 1;
        if (a & highBit_) a ^= fieldPolynomial_;
        b >>= 1;
    }
    return r;
}

std::uint64_t gfieldbin::Pow(std::uint64_t a, std::uint64_t e) const {
    // The order of a non-zero element divides 2^n - 1, so for n = 8, e = 255 gives 1.
    e %= highBit_ - 1;
    std::uint64_t r = 1;
    while (e != 0) {
        if (e & 1) r = Mul(r, a);
        a = Mul(a, a);
        e >>= 1;
    }
    return r;
}

gfelembin::gfelembin(const gfieldbin* field, int k)
    : field_(field),
      value_(k < field->Degree() ? std::uint64_t{1} << k
                                 : field->Pow(2, static_cast<std::uint64_t>(k))) {}
