#pragma once

// The exponent pair of the session cipher, as both programs keep it in their settings:
// "CipherExponentE" and "CipherExponentD", 48-bit values written as hexadecimal text.
//
// The cipher raises the first 6 bytes of every session message, one element of GF(2^48), to
// e and the receiver raises the result to d. That undoes the step for every element exactly
// when e is coprime to the order of the multiplicative group, 2^48 - 1, and
// e x d = 1 modulo 2^48 - 1. Two peers talk only when they share the pair.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cipher {

// Order of the multiplicative group of GF(2^48).
inline constexpr std::uint64_t kGroupOrder = (std::uint64_t{1} << 48) - 1;

struct ExponentPair {
    std::uint64_t e;
    std::uint64_t d;
};

// a x b modulo kGroupOrder for a, b below 2^48, by shift and add so that it stays constexpr
// without 128-bit arithmetic: every partial value stays below 2^49.
constexpr std::uint64_t MulModOrder(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r = 0;
    a %= kGroupOrder;
    b %= kGroupOrder;
    while (b != 0) {
        if (b & 1) r = (r + a) % kGroupOrder;
        a = (a << 1) % kGroupOrder;
        b >>= 1;
    }
    return r;
}

constexpr std::uint64_t Gcd(std::uint64_t a, std::uint64_t b) {
    while (b != 0) {
        const std::uint64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// True when decryption with d undoes encryption with e for every 6-byte block.
constexpr bool IsExponentPair(std::uint64_t e, std::uint64_t d) {
    if (e > kGroupOrder || d > kGroupOrder) return false;
    return Gcd(e, kGroupOrder) == 1 && MulModOrder(e, d) == 1;
}

// This project's pair, the default of both programs. Peers built elsewhere need their own.
inline constexpr ExponentPair kDefaultExponents{0x9E03DEDA7161, 0x0283DB305853};
static_assert(IsExponentPair(kDefaultExponents.e, kDefaultExponents.d),
              "the default cipher exponents must be inverse modulo 2^48 - 1");

// Parses 1 to 12 hexadecimal digits (either case, no prefix, no blanks); nothing otherwise.
constexpr std::optional<std::uint64_t> ParseExponent(std::string_view text) {
    if (text.empty() || text.size() > 12) return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : text) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        v = (v << 4) | static_cast<std::uint64_t>(digit);
    }
    return v;
}

// Twelve upper-case hexadecimal digits, the form the settings store keeps.
inline std::string FormatExponent(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(12, '0');
    for (int i = 11; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
        value >>= 4;
    }
    return text;
}

// The text a user sees when a configured pair is refused.
inline constexpr std::string_view kBadPairText =
    "The cipher exponents \"CipherExponentE\" and \"CipherExponentD\" in the settings are not "
    "a valid pair: each must be 1 to 12 hexadecimal digits, e coprime to 2^48 - 1 and "
    "e x d = 1 modulo 2^48 - 1. No session can be enciphered until they are corrected.";

}  // namespace cipher
