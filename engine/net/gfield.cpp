/*
 * Builds GF(2^8) log and antilog tables from gfieldbin, then does 6-coefficient vector arithmetic
 * on them: Clock multiplies by y, Mul is built from Clock, and Pow from Mul.
 */
#include "engine/net/gfield.h"

#include <cstring>

#include "engine/net/gfieldbin.h"

gfield::gfield() {
    // Walks the powers of 2 in GF(2^8): at i = 0, e = 1, so logTable_[1] = 0 and antilogTable_[0]
    // = 1.
    const gfieldbin symbols(kBitsPerSymbol, kSymbolPolynomial);
    logTable_[0] = -1;
    std::uint64_t e = 1;
    for (int i = 0; i < 255; ++i) {
        logTable_[e] = static_cast<std::int16_t>(i);
        antilogTable_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(e);
        e = symbols.Mul(e, 2);
    }
    antilogTable_[255] = static_cast<std::uint8_t>(e);  // 1 again: 2 has order 255
}

void gfield::Clock(std::uint8_t* s) const {
    // The top coefficient leaves the vector. Because y^6 = c5 y^5 + ... + c0 (addition is XOR),
    // top times c_j is folded back into each s[j].
    const std::uint8_t top = s[kDegree - 1];
    for (int i = kDegree - 1; i > 0; --i) s[i] = s[i - 1];
    s[0] = 0;
    if (top != 0) {
        for (int j = 0; j < kDegree; ++j) s[j] ^= MulByte(top, kExtensionCoefficients[j]);
    }
}

void gfield::Mul(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b) const {
    // The result is written to out only after the loop, and a is copied into t, so out may alias a
    // or b.
    std::uint8_t acc[kDegree] = {};
    std::uint8_t t[kDegree];
    std::memcpy(t, a, kDegree);
    // acc = sum over i of b[i] x (a y^i).
    for (int i = 0; i < kDegree; ++i) {
        const std::uint8_t bi = b[i];
        for (int p = 0; p < kDegree; ++p) acc[p] ^= MulByte(t[p], bi);
        Clock(t);
    }
    std::memcpy(out, acc, kDegree);
}

void gfield::Add(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b) const {
    for (int i = 0; i < kDegree; ++i) out[i] = a[i] ^ b[i];
}

void gfield::Pow(std::uint8_t* out, const std::uint8_t* base, std::uint64_t e) const {
    // acc starts at 1, and bits of e are taken lowest first. For e = 5 (binary 101), acc = b, then
    // b is squared twice, giving acc = b times b^4 = b^5.
    e %= kGroupOrder;
    std::uint8_t acc[kDegree] = {1, 0, 0, 0, 0, 0};
    std::uint8_t b[kDegree];
    std::memcpy(b, base, kDegree);
    while (e != 0) {
        if (e & 1) Mul(acc, acc, b);
        Mul(b, b, b);
        e >>= 1;
    }
    std::memcpy(out, acc, kDegree);
}

// Bytes 6 and 7 stay zero.
gfelem::gfelem(const gfield* field) : field_(field), value_{0, 1, 0, 0, 0, 0, 0, 0} {}
