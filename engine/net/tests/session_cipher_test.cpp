/*
 * Checks the field arithmetic and the message cipher built on it. A six-byte vector is an element
 * of gfield, read as a polynomial in y with byte coefficients and byte 0 as the constant term.
 * Byte products must agree with the eight-bit binary field gfieldbin. gfscrambler turns a seed
 * element into a key stream. SessionCipher enciphers a message's first six bytes as one block
 * through gfcrypt, keyed by an exponent pair, and XORs the remaining bytes with the stream seeded
 * by the plain block. The later tests cover round trips, another pair failing to read a message,
 * and refusal of bad pairs and of short messages.
 */
#include "engine/net/session_cipher.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/net/gfcrypt.h"
#include "engine/net/gfield.h"
#include "engine/net/gfieldbin.h"

namespace {

using Vec = std::array<std::uint8_t, 6>;
// The element 1: only the constant term, byte 0, is set.
constexpr Vec kOne = {1, 0, 0, 0, 0, 0};
// The element y: multiplying by it moves every byte up one place, as ClockMultipliesByY checks.
constexpr Vec kY = {0, 1, 0, 0, 0, 0};

// Each byte takes the low eight bits of one generator output, and each test seeds its own
// generator, so every run sees the same values.
Vec RandomVec(std::mt19937& rng) {
    Vec v;
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

std::vector<std::uint8_t> RandomBytes(std::mt19937& rng, std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

// Compares all 65536 byte pairs, so the byte multiplication is pinned exhaustively rather than
// sampled.
TEST(gfield, MulByteAgreesWithTheBinaryFieldForEveryPair) {
    const gfield field;
    const gfieldbin bin(8, 0x15F);
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned b = 0; b < 256; ++b) {
            ASSERT_EQ(field.MulByte(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)),
                      bin.Mul(a, b))
                << a << " x " << b;
        }
    }
    // The generator 2 has order 255 and the binary field's power agrees with repeated Mul.
    EXPECT_EQ(bin.Pow(2, 255), 1u);
    EXPECT_EQ(bin.Pow(0, 0), 1u);
    // No power from 1 to 254 gives 1, so 2 has order exactly 255 and its powers reach every
    // non-zero byte.
    for (int k = 1; k < 255; ++k) EXPECT_NE(bin.Pow(2, static_cast<std::uint64_t>(k)), 1u) << k;
    // These pin gfelembin(&bin, k).Value() to 2 raised to k. For k = 3 that is 8, with no
    // reduction. For k = 9 it is the value for k = 8 multiplied once more by 2.
    EXPECT_EQ(gfelembin(&bin, 3).Value(), 8u);
    EXPECT_EQ(gfelembin(&bin, 8).Value(), 0x5Fu);  // x^8 reduced by 0x15F
    EXPECT_EQ(gfelembin(&bin, 9).Value(), bin.Mul(0x5F, 2));
}

TEST(gfield, ClockMultipliesByY) {
    const gfield field;
    std::mt19937 rng(1);
    for (int n = 0; n < 1000; ++n) {
        Vec s = RandomVec(rng);
        // A random top byte is zero only once in 256 draws, so every fourth vector is forced onto
        // the no-reduction path.
        if (n % 4 == 0) s[5] = 0;
        Vec product;
        // Mul by y is the reference, so Clock must give the same product as the general multiply,
        // including when the top byte is reduced.
        field.Mul(product.data(), s.data(), kY.data());
        Vec clocked = s;
        field.Clock(clocked.data());
        ASSERT_EQ(clocked, product);
        if (s[5] == 0) {
            // No reduction: a plain shift up by one byte.
            const Vec shifted = {0, s[0], s[1], s[2], s[3], s[4]};
            ASSERT_EQ(clocked, shifted);
        }
    }
}

TEST(gfield, EveryNonZeroElementHasAnOrderDividingTheGroupOrder) {
    const gfield field;
    std::mt19937 rng(2);
    for (int n = 0; n < 50; ++n) {
        Vec x = RandomVec(rng);
        // Zero has no power equal to 1, so a zero draw is turned into the element 1.
        if (x == Vec{}) x[0] = 1;
        Vec r;
        field.Pow(r.data(), x.data(), gfield::kGroupOrder);
        EXPECT_EQ(r, kOne);
        // Exponent 0, and any multiple of the group order, gives 1; exponent 1 the element.
        for (const std::uint64_t e : {std::uint64_t{0}, 2 * gfield::kGroupOrder}) {
            field.Pow(r.data(), x.data(), e);
            EXPECT_EQ(r, kOne) << e;
        }
        // x^(n+1) = x^n · x = 1 · x, so this exponent must return the element unchanged.
        field.Pow(r.data(), x.data(), gfield::kGroupOrder + 1);
        EXPECT_EQ(r, x);
    }
    // y has the full order when P(y) is primitive; at least it is no element of a proper
    // subfield GF(2^8), GF(2^16) or GF(2^24), which P(y) being irreducible requires.
    for (const std::uint64_t subfieldOrder : {255ull, 65535ull, 16777215ull}) {
        Vec r;
        field.Pow(r.data(), kY.data(), subfieldOrder);
        EXPECT_NE(r, kOne) << subfieldOrder;
    }
}

// Each round checks a·b = b·a, then recomputes a·(b + c) as a·b + a·c and requires both results to
// agree.
TEST(gfield, MulIsCommutativeAndDistributesOverAdd) {
    const gfield field;
    std::mt19937 rng(3);
    for (int n = 0; n < 200; ++n) {
        const Vec a = RandomVec(rng), b = RandomVec(rng), c = RandomVec(rng);
        Vec ab, ba, bc, left, ac, right;
        field.Mul(ab.data(), a.data(), b.data());
        field.Mul(ba.data(), b.data(), a.data());
        ASSERT_EQ(ab, ba);
        field.Add(bc.data(), b.data(), c.data());
        field.Mul(left.data(), a.data(), bc.data());
        field.Mul(ac.data(), a.data(), c.data());
        field.Add(right.data(), ab.data(), ac.data());
        ASSERT_EQ(left, right);
    }
}

// Each expected byte is rebuilt from scratch: y^(7+k) by Pow, times the seed, then byte 0 of the
// product. For k = 0 that is the constant term of seed·y^7, and each later byte takes one more
// factor of y.
TEST(gfscrambler, KeyByteKIsTheConstantTermOfSeedTimesYToTheSevenPlusK) {
    const gfield field;
    std::mt19937 rng(4);
    const Vec seed = RandomVec(rng);
    gfscrambler scrambler(&field);
    scrambler.Seed(seed.data());
    for (std::uint64_t k = 0; k < 40; ++k) {
        Vec yk, product;
        field.Pow(yk.data(), kY.data(), 7 + k);
        field.Mul(product.data(), seed.data(), yk.data());
        ASSERT_EQ(scrambler.NextByte(), product[0]) << k;
    }
}

TEST(SessionCipher, FourteenByteHeaderEnciphersTheBlockAndScramblesTheRest) {
    const gfield field;
    // gfcrypt is built directly from the default exponents, so the expected block does not depend
    // on SessionCipher. The default-constructed SessionCipher must therefore use the same pair.
    const gfcrypt crypt(&field, cipher::kDefaultExponents.e, cipher::kDefaultExponents.d);
    const SessionCipher cipher;
    // Bytes 6 and 8 hold 17 and 114, the values session_messages_test places at the hello's kind
    // and length offsets.
    const std::uint8_t plain[14] = {0x10, 0x20, 0x30, 0x40, 7, 0, 17, 0, 114, 0, 0, 0, 0, 0};
    std::uint8_t message[14];
    std::memcpy(message, plain, 14);
    // Enciphers in place. Bytes 0–5 become the block and bytes 6–13 are XORed with the key stream.
    ASSERT_TRUE(cipher.EncryptMessage(message, 14));

    std::uint8_t block[6];
    crypt.Encrypt(plain, block);
    EXPECT_EQ(0, std::memcmp(message, block, 6));
    gfscrambler scrambler(&field);
    // The stream is seeded with the plain block, not the enciphered one. Decryption must therefore
    // decipher bytes 0–5 first to rebuild the seed before it can unscramble the tail.
    scrambler.Seed(plain);
    for (int i = 6; i < 14; ++i) EXPECT_EQ(message[i], plain[i] ^ scrambler.NextByte()) << i;

    ASSERT_TRUE(cipher.DecryptMessage(message, 14));
    EXPECT_EQ(0, std::memcmp(message, plain, 14));
}

// The two plain blocks differ only in byte 4. The whole plain block seeds the stream, so even that
// difference must change every tail.
TEST(SessionCipher, MessagesWhoseFirstSixBytesDifferGetDifferentKeyStreams) {
    const SessionCipher cipher;
    std::vector<std::uint8_t> a(64, 0), b(64, 0);
    b[4] = 1;  // the next sequence number
    cipher.EncryptMessage(a.data(), a.size());
    cipher.EncryptMessage(b.data(), b.size());
    // With zero plain bytes the tails are the key streams themselves.
    EXPECT_NE(std::vector<std::uint8_t>(a.begin() + 6, a.end()),
              std::vector<std::uint8_t>(b.begin() + 6, b.end()));
}

// Every length must round-trip. The check that the bytes changed runs only from 16 bytes up.
TEST(SessionCipher, EveryLengthFromSixTo1024RoundTrips) {
    const SessionCipher cipher;
    std::mt19937 rng(5);
    for (std::size_t n = 6; n <= 1024; ++n) {
        const std::vector<std::uint8_t> plain = RandomBytes(rng, n);
        std::vector<std::uint8_t> message = plain;
        ASSERT_TRUE(cipher.EncryptMessage(message.data(), n));
        if (n >= 16) {
            ASSERT_NE(message, plain) << n;
        }
        ASSERT_TRUE(cipher.DecryptMessage(message.data(), n));
        ASSERT_EQ(message, plain) << n;
    }
}

// The wrong-key check: a pair that is valid but different must turn the default pair's ciphertext
// into bytes other than the plain text.
TEST(SessionCipher, APeerWithAnotherPairCannotReadTheMessage) {
    // Another valid pair: e = 11 (coprime to 2^48 - 1) and its inverse.
    constexpr std::uint64_t e = 11;
    // d·e = k·N + 1 makes d the inverse of e modulo N = kGroupOrder. N is not a multiple of 11, so
    // exactly one k from 1 to 10 gives a multiple of e.
    std::uint64_t d = 0;
    for (std::uint64_t k = 1; k < e; ++k) {
        if ((k * cipher::kGroupOrder + 1) % e == 0) d = (k * cipher::kGroupOrder + 1) / e;
    }
    ASSERT_TRUE(cipher::IsExponentPair(e, d));
    const SessionCipher ours;
    // Builds a cipher from an explicit pair. Valid() confirms that the pair computed above was
    // accepted.
    const SessionCipher theirs({e, d});
    ASSERT_TRUE(theirs.Valid());

    std::mt19937 rng(6);
    const std::vector<std::uint8_t> plain = RandomBytes(rng, 100);
    std::vector<std::uint8_t> message = plain;
    ours.EncryptMessage(message.data(), message.size());
    theirs.DecryptMessage(message.data(), message.size());
    EXPECT_NE(message, plain);
    // Their own messages still round-trip.
    message = plain;
    theirs.EncryptMessage(message.data(), message.size());
    theirs.DecryptMessage(message.data(), message.size());
    EXPECT_EQ(message, plain);
}

TEST(SessionCipher, RefusesAPairThatIsNotInverseAndMessagesShorterThanABlock) {
    struct Case {
        std::uint64_t e, d;
    };
    // Each case is refused for its own reason. A zero pair. An e sharing a factor with the group
    // order. A d off by one. Two equal exponents. An e congruent to the default but 49 bits wide.
    const Case refused[] = {
        {0, 0},
        {3, cipher::kDefaultExponents.d},                    // 3 divides 2^48 - 1
        {cipher::kDefaultExponents.e, cipher::kDefaultExponents.d + 1},
        {cipher::kDefaultExponents.d, cipher::kDefaultExponents.d},
        {cipher::kDefaultExponents.e + cipher::kGroupOrder, cipher::kDefaultExponents.d},  // 49 bits
    };
    // A 20-byte message with nine non-zero bytes and a zero tail. The copy proves that each
    // refused call leaves the buffer untouched.
    std::uint8_t message[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::uint8_t copy[20];
    std::memcpy(copy, message, sizeof message);
    for (const Case& c : refused) {
        EXPECT_FALSE(cipher::IsExponentPair(c.e, c.d)) << c.e;
        const SessionCipher bad({c.e, c.d});
        EXPECT_FALSE(bad.Valid()) << c.e;
        EXPECT_FALSE(bad.Error().empty());
        EXPECT_FALSE(bad.EncryptMessage(message, sizeof message));
        EXPECT_FALSE(bad.DecryptMessage(message, sizeof message));
        EXPECT_EQ(0, std::memcmp(message, copy, sizeof message));
    }
    const SessionCipher good;
    EXPECT_TRUE(good.Error().empty());
    // Lengths 0 to 5 are shorter than one six-byte block and are refused, even with a valid pair.
    for (std::size_t n = 0; n < 6; ++n) {
        EXPECT_FALSE(good.EncryptMessage(message, n)) << n;
        EXPECT_FALSE(good.DecryptMessage(message, n)) << n;
    }
    EXPECT_EQ(0, std::memcmp(message, copy, sizeof message));
    // Six bytes are one block and no key stream.
    EXPECT_TRUE(good.EncryptMessage(message, 6));
    // At exactly six bytes only the block is enciphered. Bytes 6 onward still equal the copy,
    // because the call was given length 6.
    EXPECT_EQ(0, std::memcmp(message + 6, copy + 6, sizeof message - 6));
}

}  // namespace
