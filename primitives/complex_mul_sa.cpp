// SSE2 complex multiply, multiply-accumulate and conjugate.
#include "primitives/complex_mul.h"
#include "primitives/complex_mul_sse2.h"
#include "primitives/vector_checks.h"

namespace {

// Above this many elements the three vectors of a multiply span more than 512 KiB, and the
// products are stored around the cache.
constexpr size_t kMulStreamCount = 10922;
// From this many elements on the multiply-accumulate works on packed pairs.
constexpr size_t kMulAccumulatePackedCount = 256;

// (ar*br - ai*bi, ar*bi + ai*br).
inline __m128d productSse2(__m128d a, __m128d b) {
    const __m128d t1 = _mm_mul_pd(a, _mm_unpacklo_pd(b, b));                        // ar*br, ai*br
    const __m128d t2 = _mm_mul_pd(_mm_shuffle_pd(a, a, 1), _mm_unpackhi_pd(b, b));  // ai*bi, ar*bi
    return _mm_move_sd(_mm_add_pd(t1, t2), _mm_sub_pd(t1, t2));
}

// An aligned source is read with one 16-byte load, any other with two 8-byte loads.
template <bool kAligned>
inline __m128d loadSa(const Vsp64fc* p) {
    if constexpr (kAligned) return _mm_load_pd(reinterpret_cast<const double*>(p));
    return loadPairBy8(p);
}

template <bool kAligned1, bool kAligned2, ProductStore kStore>
inline void mulLoop(const Vsp64fc* s1, const Vsp64fc* s2, Vsp64fc* d, size_t len) {
    for (size_t i = 0; i < len; ++i) {
        storeProduct<kStore>(d + i,
                             productSse2(loadSa<kAligned1>(s1 + i), loadSa<kAligned2>(s2 + i)));
    }
}

template <ProductStore kStore>
inline void mulBySources(const Vsp64fc* s1, const Vsp64fc* s2, Vsp64fc* d, size_t len) {
    if (aligned16(s1)) {
        aligned16(s2) ? mulLoop<true, true, kStore>(s1, s2, d, len)
                      : mulLoop<true, false, kStore>(s1, s2, d, len);
    } else {
        aligned16(s2) ? mulLoop<false, true, kStore>(s1, s2, d, len)
                      : mulLoop<false, false, kStore>(s1, s2, d, len);
    }
}

// One element per step. The streaming stores end with a store fence, so the products are
// visible to any thread that synchronises with the caller afterwards.
void sa_ownMul_64fc(const Vsp64fc* s1, const Vsp64fc* s2, Vsp64fc* d, size_t len) {
    if (!aligned16(d)) {
        mulBySources<ProductStore::kBy8>(s1, s2, d, len);
    } else if (len > kMulStreamCount) {
        mulBySources<ProductStore::kStreaming>(s1, s2, d, len);
        _mm_sfence();
    } else {
        mulBySources<ProductStore::kAligned>(s1, s2, d, len);
    }
}

// re = (ar*br + dr) - ai*bi, im = (ar*bi + di) + ai*br; one element per step, scalar below
// 256 elements and packed from there.
void sa_ownMulAccumulate_64fc(const Vsp64fc* s1, const Vsp64fc* s2, Vsp64fc* d, size_t len) {
    const auto* a = reinterpret_cast<const uint8_t*>(s1);
    const auto* b = reinterpret_cast<const uint8_t*>(s2);
    auto* out = reinterpret_cast<uint8_t*>(d);
    if (len < kMulAccumulatePackedCount) {
        for (size_t k = 0; k < 16 * len; k += 16) {
            const double ar = loadDouble(a + k), ai = loadDouble(a + k + 8);
            const double br = loadDouble(b + k), bi = loadDouble(b + k + 8);
            const double dr = loadDouble(out + k), di = loadDouble(out + k + 8);
            storeDouble(out + k, (ar * br + dr) - ai * bi);
            storeDouble(out + k + 8, (ar * bi + di) + ai * br);
        }
        return;
    }
    for (size_t i = 0; i < len; ++i) {
        const __m128d av = loadElement(s1 + i), bv = loadElement(s2 + i);
        const __m128d v = _mm_mul_pd(_mm_unpacklo_pd(av, av), bv);  // ar*br, ar*bi
        const __m128d w =
            _mm_mul_pd(_mm_unpackhi_pd(av, av), _mm_shuffle_pd(bv, bv, 1));  // ai*bi, ai*br
        const __m128d u = _mm_add_pd(v, loadElement(d + i));
        _mm_storeu_pd(reinterpret_cast<double*>(d + i),
                      _mm_move_sd(_mm_add_pd(u, w), _mm_sub_pd(u, w)));
    }
}

// Flips the sign bits that `mask` selects in the 16 bytes at p.
inline void flip16(uint8_t* p, __m128i mask) {
    auto* q = reinterpret_cast<__m128i*>(p);
    _mm_storeu_si128(q, _mm_xor_si128(_mm_loadu_si128(q), mask));
}

void sa_ownConj_64fc_I(Vsp64fc* v, size_t len) {
    const __m128i imagSign = _mm_set_epi64x(INT64_MIN, 0);
    uint8_t* p = reinterpret_cast<uint8_t*>(v);
    if ((addressOf(p) & 15) == 8) {
        // The 16-byte units from the first imaginary part to the last real part are aligned:
        // each holds one imaginary part, then the next element's real part.
        flip16(p + 16 * len - 16, imagSign);
        const __m128i unitSign = _mm_set_epi64x(0, INT64_MIN);
        for (uint8_t* u = p + 8; u != p + 16 * len - 8; u += 16) {
            auto* q = reinterpret_cast<__m128i*>(u);
            _mm_store_si128(q, _mm_xor_si128(_mm_load_si128(q), unitSign));
        }
        return;
    }
    size_t i = 0;
    if (aligned16(p)) {
        for (; i + 4 <= len; i += 4) {
            for (int k = 0; k < 4; ++k) {
                auto* q = reinterpret_cast<__m128i*>(p + 16 * (i + k));
                _mm_store_si128(q, _mm_xor_si128(_mm_load_si128(q), imagSign));
            }
        }
    }
    for (; i < len; ++i) flip16(p + 16 * i, imagSign);
}

}  // namespace

extern "C" {

VspStatus sa_vspMul_64fc(const Vsp64fc* src1, const Vsp64fc* src2, Vsp64fc* dst, int32_t len) {
    return checkThenRun(sa_ownMul_64fc, len, src1, src2, dst);
}

VspStatus sa_vspMulAccumulate_64fc(const Vsp64fc* src1, const Vsp64fc* src2, Vsp64fc* srcDst,
                                   int32_t len) {
    return checkThenRun(sa_ownMulAccumulate_64fc, len, src1, src2, srcDst);
}

VspStatus sa_vspConj_64fc_I(Vsp64fc* srcDst, int32_t len) {
    return checkThenRun(sa_ownConj_64fc_I, len, srcDst);
}

}  // extern "C"
