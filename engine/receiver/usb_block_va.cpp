// AVX body of the block conversion, two frames a step: one 16-byte load covers frames i and
// i + 1 (12 bytes), a byte shuffle puts each 24-bit value in the top of a 32-bit lane (value
// x 256, as the portable body's shifts do), and the four lanes convert to doubles exactly
// before the same multiplications. The last frames, whose load would reach past the input,
// take the portable body.
#include "engine/receiver/usb_block_va.h"

#include <immintrin.h>

#include "engine/receiver/usb_block.h"

void va_ConvertUsbFrames(const std::uint8_t* frames, int count, double* out, double qScale) {
    const char z = static_cast<char>(0x80);  // shuffle index that yields a zero byte
    const __m128i spread = _mm_setr_epi8(z, 0, 1, 2, z, 3, 4, 5, z, 6, 7, 8, z, 9, 10, 11);
    const __m256d scale = _mm256_setr_pd(kUsbSampleScale, qScale, kUsbSampleScale, qScale);
    int i = 0;
    // Frames i and i + 1 with the load's 16 bytes inside the 6 x count of the input.
    for (; 6 * i + 16 <= 6 * count; i += 2) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frames + 6 * i));
        const __m128i values = _mm_shuffle_epi8(bytes, spread);  // I0, Q0, I1, Q1 (x 256)
        _mm256_storeu_pd(out + 2 * i, _mm256_mul_pd(_mm256_cvtepi32_pd(values), scale));
    }
    if (i < count) pt_ConvertUsbFrames(frames + 6 * i, count - i, out + 2 * i, qScale);
}
