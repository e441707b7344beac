/*
 * Builds vectors of the requested length from a 64-bit Mersenne Twister seeded by the caller, so
 * the same count and seed give the same data on every run. Each generator makes its own engine, so
 * one call's draws never shift another's.
 */
#include "testsupport/random_vectors.h"

#include <cstring>
#include <random>

namespace testsupport {

std::vector<uint8_t> randomBytes(size_t count, uint64_t seed) {
    std::mt19937_64 gen(seed);
    std::vector<uint8_t> v(count);
    // Each byte keeps only the low eight bits of one 64-bit draw.
    for (auto& b : v) b = static_cast<uint8_t>(gen());
    return v;
}

std::vector<double> randomDoubles(size_t count, uint64_t seed, double lo, double hi) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> dist(lo, hi);
    std::vector<double> v(count);
    for (auto& x : v) x = dist(gen);
    return v;
}

std::vector<Vsp64fc> randomComplex(size_t count, uint64_t seed, double lo, double hi) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> dist(lo, hi);
    std::vector<Vsp64fc> v(count);
    for (auto& z : v) {
        z.re = dist(gen);
        z.im = dist(gen);
    }
    return v;
}

std::vector<double> randomBitPatterns(size_t count, uint64_t seed) {
    std::mt19937_64 gen(seed);
    std::vector<double> v(count);
    for (auto& x : v) {
        const uint64_t bits = gen();
        // The draw's bits are copied unchanged rather than converted, which is what lets NaNs,
        // infinities and subnormals come up.
        std::memcpy(&x, &bits, sizeof x);
    }
    return v;
}

}  // namespace testsupport
