/*
 * Binds both cipher halves to one shared gfield. gfcrypt exponentiates a 6-byte block with its two
 * stored exponents. gfscrambler keeps its register in the inherited value_ and steps it with the
 * field's Clock.
 */
#include "engine/net/gfcrypt.h"

#include <cstring>

gfcrypt::gfcrypt(const gfield* field, std::uint64_t encryptionExponent,
                 std::uint64_t decryptionExponent)
    : gfelem(field),
      encryptionExponent_(encryptionExponent),
      decryptionExponent_(decryptionExponent) {}

void gfcrypt::Encrypt(const std::uint8_t* in, std::uint8_t* out) const {
    field_->Pow(out, in, encryptionExponent_);
}

void gfcrypt::Decrypt(const std::uint8_t* in, std::uint8_t* out) const {
    field_->Pow(out, in, decryptionExponent_);
}

gfscrambler::gfscrambler(const gfield* field) : gfelem(field) {
    std::memset(value_.data(), 0xCC, gfield::kDegree);
}

void gfscrambler::Seed(const std::uint8_t* m) {
    std::memcpy(value_.data(), m, gfield::kDegree);
    // Seven steps before any output, so the first byte NextByte returns is the constant
    // coefficient of m times y^7.
    for (int i = 0; i < 7; ++i) field_->Clock(value_.data());
}

std::uint8_t gfscrambler::NextByte() {
    // The byte is taken before stepping, so the k-th call reads the register after 7 + k steps.
    const std::uint8_t r = value_[0];
    field_->Clock(value_.data());
    return r;
}
