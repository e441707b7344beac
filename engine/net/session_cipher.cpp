#include "engine/net/session_cipher.h"

#include <cstring>

namespace {

// A fresh scrambler for each call, so no key stream state outlives a message.
void Scramble(const gfield& field, const std::uint8_t* seed, std::uint8_t* bytes,
              std::size_t count) {
    gfscrambler scrambler(&field);
    scrambler.Seed(seed);
    for (std::size_t i = 0; i < count; ++i) bytes[i] ^= scrambler.NextByte();
}

}  // namespace

// crypt_ is declared after field_, so the field it is handed is already constructed.
SessionCipher::SessionCipher(cipher::ExponentPair exponents)
    : valid_(cipher::IsExponentPair(exponents.e, exponents.d)),
      crypt_(&field_, exponents.e, exponents.d) {}

bool SessionCipher::EncryptMessage(std::uint8_t* message, std::size_t n) const {
    if (!valid_ || n < kBlockBytes) return false;
    std::uint8_t plain[kBlockBytes];
    // The seed must be the plain block, so it is saved before the block is exponentiated in place.
    std::memcpy(plain, message, kBlockBytes);
    crypt_.Encrypt(message, message);
    Scramble(field_, plain, message + kBlockBytes, n - kBlockBytes);
    return true;
}

bool SessionCipher::DecryptMessage(std::uint8_t* message, std::size_t n) const {
    if (!valid_ || n < kBlockBytes) return false;
    // The block is restored first, so the seed is the same plain bytes used in EncryptMessage, and
    // the same XOR stream cancels.
    crypt_.Decrypt(message, message);
    Scramble(field_, message, message + kBlockBytes, n - kBlockBytes);
    return true;
}
