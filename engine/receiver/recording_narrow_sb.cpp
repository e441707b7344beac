// SSSE3 body of the 24- to 16-bit narrowing: eight values (24 bytes) per step. Two loads,
// at bytes 0 and 8, cover the 24 bytes; byte shuffles gather the top 16 bits of each value
// into one lane and its low byte into the top of another, whose sign bit is the rounding
// carry. The saturating add holds 0x7FFF + 1 at 0x7FFF.
#include <tmmintrin.h>

#include "engine/receiver/recording_narrow.h"

extern "C" {

void sb_NarrowTo16(const std::uint8_t* in, std::uint8_t* out, std::int32_t values) {
    const char z = static_cast<char>(0x80);  // shuffle index that yields a zero byte
    // Values 0..3 from the load at byte 0, values 4..7 (bytes 12..23) from the one at byte 8.
    const __m128i topA = _mm_setr_epi8(1, 2, 4, 5, 7, 8, 10, 11, z, z, z, z, z, z, z, z);
    const __m128i topB = _mm_setr_epi8(z, z, z, z, z, z, z, z, 5, 6, 8, 9, 11, 12, 14, 15);
    const __m128i lowA = _mm_setr_epi8(z, 0, z, 3, z, 6, z, 9, z, z, z, z, z, z, z, z);
    const __m128i lowB = _mm_setr_epi8(z, z, z, z, z, z, z, z, z, 4, z, 7, z, 10, z, 13);
    std::int32_t i = 0;
    for (; i + 8 <= values; i += 8, in += 24, out += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8));
        const __m128i top = _mm_or_si128(_mm_shuffle_epi8(a, topA), _mm_shuffle_epi8(b, topB));
        const __m128i low = _mm_or_si128(_mm_shuffle_epi8(a, lowA), _mm_shuffle_epi8(b, lowB));
        const __m128i carry = _mm_srli_epi16(low, 15);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_adds_epi16(top, carry));
    }
    if (i < values) pt_NarrowTo16(in, out, values - i);
}

}  // extern "C"
