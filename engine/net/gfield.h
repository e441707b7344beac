#pragma once

// Arithmetic in GF(2^48), built as the degree-6 extension of GF(2^8) by
//   P(y) = y^6 + c5 y^5 + c4 y^4 + c3 y^3 + c2 y^2 + c1 y + c0,
// with c0..c5 = 1e 8c 47 a2 d9 6b (hexadecimal), irreducible over GF(2^8). An element is a
// 6-byte vector: byte i is the coefficient of y^i, itself a GF(2^8) element (bit j is the
// coefficient of x^j).
//
// The tables are built by the constructor and never change, and every operation keeps its
// work vectors on the caller's stack: one gfield serves any number of threads at once.

#include <array>
#include <cstdint>

class gfield {
public:
    static constexpr int kBitsPerSymbol = 8;
    static constexpr int kTableSize = 256;
    static constexpr int kDegree = 6;
    static constexpr std::uint16_t kSymbolPolynomial = 0x15F;
    // c0..c6, lowest first; c6 = 1.
    static constexpr std::array<std::uint8_t, kDegree + 1> kExtensionCoefficients = {
        0x1E, 0x8C, 0x47, 0xA2, 0xD9, 0x6B, 0x01};
    // 2^48 - 1, the order of the multiplicative group.
    static constexpr std::uint64_t kGroupOrder = (std::uint64_t{1} << 48) - 1;

    gfield();
    virtual ~gfield() = default;

    // All vectors below are 6 bytes. out may be the storage of an input.
    virtual void Mul(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b) const;
    virtual void Add(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b) const;
    // base^e, e reduced modulo 2^48 - 1 first: e = 0 or a multiple gives 01 00 00 00 00 00.
    virtual void Pow(std::uint8_t* out, const std::uint8_t* base, std::uint64_t e) const;

    // Product of two GF(2^8) elements through the log and antilog tables.
    std::uint8_t MulByte(std::uint8_t a, std::uint8_t b) const {
        if (a == 0 || b == 0) return 0;
        const unsigned sum = static_cast<unsigned>(logTable_[a]) + static_cast<unsigned>(logTable_[b]);
        return antilogTable_[sum % 255];
    }

    // s = s x y modulo P(y), in place: one step of the key-stream register.
    void Clock(std::uint8_t* s) const;

private:
    std::array<std::int16_t, kTableSize> logTable_;  // logTable_[0] = -1, never read
    std::array<std::uint8_t, kTableSize> antilogTable_;
};

// An element of a gfield; a new one holds y (00 01 00 00 00 00).
class gfelem {
public:
    explicit gfelem(const gfield* field);
    virtual ~gfelem() = default;

    const gfield* Field() const { return field_; }
    const std::uint8_t* Value() const { return value_.data(); }

protected:
    const gfield* field_;
    std::array<std::uint8_t, 8> value_;  // the first kDegree bytes are used
};
