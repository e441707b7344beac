#pragma once

// The two halves of the session cipher: gfcrypt raises a 6-byte block, one element of
// GF(2^48), to a secret exponent; gfscrambler is the linear feedback register over GF(2^8)
// whose output bytes hide the rest of a message.

#include <cstdint>

#include "engine/net/gfield.h"

class gfcrypt : public gfelem {
public:
    // The exponents are 48-bit; the owner checks the pair (cipher::IsExponentPair) first.
    gfcrypt(const gfield* field, std::uint64_t encryptionExponent,
            std::uint64_t decryptionExponent);

    // out = in^e and out = in^d; in and out are 6 bytes and may be the same storage.
    void Encrypt(const std::uint8_t* in, std::uint8_t* out) const;
    void Decrypt(const std::uint8_t* in, std::uint8_t* out) const;

private:
    std::uint64_t encryptionExponent_;
    std::uint64_t decryptionExponent_;
};

// Key stream: after Seed(m) the k-th byte (k = 0, 1, ...) is the constant coefficient of
// m x y^(7 + k) modulo P(y). A scrambler is a small value meant to live on the stack of one
// message transform; it allocates nothing.
class gfscrambler : public gfelem {
public:
    explicit gfscrambler(const gfield* field);  // state CC CC CC CC CC CC

    void Seed(const std::uint8_t* m);  // 6 bytes
    std::uint8_t NextByte();
};
