/*
 * Fills one period of cosine and sine tables once at construction; readers get them only through
 * const pointers.
 */
#include "engine/dsp/filters/sin_cos_table.h"

#include <cmath>

CSinCosTable::CSinCosTable()
    : cosTable_(std::make_unique<double[]>(kCount)), sinTable_(std::make_unique<double[]>(kCount)) {
    // The count must be a power of two equal to 1 << kLog2Count.
    static_assert(kCount == 1 << kLog2Count);
    // 2 pi to the 64 bits of the x87 extended format.
    constexpr long double kTwoPi = 6.283185307179586476925286766559L;
    for (int32_t i = 0; i < kCount; ++i) {
        // Entry 4096 gets 2 pi * 4096 / 16384 = pi / 2: cos 0 and sin 1.
        const long double angle = kTwoPi * static_cast<long double>(i) / kCount;
        cosTable_[i] = static_cast<double>(std::cos(angle));
        sinTable_[i] = static_cast<double>(std::sin(angle));
    }
}

CSinCosTable::~CSinCosTable() = default;
