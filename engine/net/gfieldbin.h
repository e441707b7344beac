#pragma once

// Arithmetic in the binary field GF(2^n), values held in 64-bit integers (bit j is the
// coefficient of x^j). The session cipher uses n = 8 with the primitive polynomial
// x^8 + x^6 + x^4 + x^3 + x^2 + x + 1 (0x15F), so that 2 generates all 255 non-zero elements.

#include <cstdint>

class gfieldbin {
public:
    // n is at most 32; fieldPolynomial has bit n set.
    gfieldbin(int n, std::uint64_t fieldPolynomial);
    virtual ~gfieldbin() = default;

    // a x b, both below 2^n, by shift and add with reduction at every step.
    virtual std::uint64_t Mul(std::uint64_t a, std::uint64_t b) const;
    virtual std::uint64_t Add(std::uint64_t a, std::uint64_t b) const { return a ^ b; }
    // a^e by square and multiply; e is first reduced modulo 2^n - 1, so a^0 = 1 (also for 0).
    virtual std::uint64_t Pow(std::uint64_t a, std::uint64_t e) const;

    int Degree() const { return n_; }

private:
    int n_;
    std::uint64_t fieldPolynomial_;
    std::uint64_t highBit_;  // 1 << n
};

// An element of a gfieldbin: the k-th power of the generator 2.
class gfelembin {
public:
    gfelembin(const gfieldbin* field, int k);
    virtual ~gfelembin() = default;

    std::uint64_t Value() const { return value_; }

private:
    const gfieldbin* field_;
    std::uint64_t value_;
};
