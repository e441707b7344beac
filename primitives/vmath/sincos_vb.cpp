// AVX2 sine and cosine: the three algorithms of the other variants with fused multiply-add.
// Slot 0 takes blocks of eight (two interleaved vectors), slot 1 and the slot-2 sine blocks
// of four, the slot-2 cosine blocks of eight. The exact reduction of the 53-bit class runs
// on all four lanes of a vector at once.
#include "primitives/vmath/sincos_blocks.h"
#include "primitives/vmath/sincos_element.h"
#include "primitives/vmath/vm_vec_avx.h"

namespace {

struct VmAvx2Fma : VmAvxArith {
    static constexpr bool kFused = true;

    static V load(const double* p) { return _mm256_loadu_pd(p); }
    static void store(double* p, V v) { _mm256_storeu_pd(p, v); }

    static V mulAdd(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }
    static V negMulAdd(V a, V b, V c) { return _mm256_fnmadd_pd(a, b, c); }

    static V lowBitToSign(V t) {
        return _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_castpd_si256(t), 63));
    }

    // The exact reduction in turns of vmReduceTurns on four lanes, with the two cross
    // products of the final multiplication by 2*pi fused with their sums.
    static void reduceTurns(V v, bool keepSign, V* r, V* rlo, int32_t* j) {
        const __m256i bits = _mm256_castpd_si256(v);
        const __m256i low32 = _mm256_set1_epi64x(0xFFFFFFFF);
        const __m256i e = _mm256_srli_epi64(_mm256_slli_epi64(bits, 1), 53);
        const __m256i M =
            _mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi64x(0x000FFFFFFFFFFFFF)),
                            _mm256_set1_epi64x(int64_t{1} << 52));
        // The 192-bit word of exponent e of each lane, as 32-bit pieces w0 (least
        // significant) .. w5. Twelve plain loads are faster here than three gathers.
        alignas(32) int64_t es[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(es), e);
        const uint64_t* q[4];
        for (int l = 0; l < 4; ++l) q[l] = own_vsp_VmInvTwoPiTab[es[l]];
        const __m256i W0 = _mm256_setr_epi64x(q[0][0], q[1][0], q[2][0], q[3][0]);
        const __m256i W1 = _mm256_setr_epi64x(q[0][1], q[1][1], q[2][1], q[3][1]);
        const __m256i W2 = _mm256_setr_epi64x(q[0][2], q[1][2], q[2][2], q[3][2]);
        const __m256i w[6] = {W2, _mm256_srli_epi64(W2, 32), W1, _mm256_srli_epi64(W1, 32),
                              W0, _mm256_srli_epi64(W0, 32)};
        // M = m1*2^32 + m0, m1 below 2^21. F = M*W mod 2^192, column by column of 32 bits;
        // each column sums at most five pieces below 2^32, so nothing overflows 64 bits.
        const __m256i m0 = M, m1 = _mm256_srli_epi64(M, 32);
        __m256i lo0[6], hi0[6], lo1[5], hi1[5];
#pragma GCC unroll 6
        for (int k = 0; k < 6; ++k) {
            const __m256i p = _mm256_mul_epu32(m0, w[k]);
            lo0[k] = _mm256_and_si256(p, low32);
            hi0[k] = _mm256_srli_epi64(p, 32);
        }
#pragma GCC unroll 5
        for (int k = 0; k < 5; ++k) {
            const __m256i p = _mm256_mul_epu32(m1, w[k]);
            lo1[k] = _mm256_and_si256(p, low32);
            hi1[k] = _mm256_srli_epi64(p, 32);
        }
        __m256i c[6];
        c[1] = _mm256_add_epi64(_mm256_add_epi64(lo0[1], hi0[0]), lo1[0]);
#pragma GCC unroll 4
        for (int k = 2; k < 6; ++k) {
            c[k] = _mm256_add_epi64(_mm256_add_epi64(lo0[k], hi0[k - 1]),
                                    _mm256_add_epi64(lo1[k - 1], hi1[k - 2]));
            c[k] = _mm256_add_epi64(c[k], _mm256_srli_epi64(c[k - 1], 32));
        }
        // F0 = bits 191..128, F1 = bits 127..64.
        const __m256i F0 =
            _mm256_or_si256(_mm256_slli_epi64(c[5], 32), _mm256_and_si256(c[4], low32));
        const __m256i F1 =
            _mm256_or_si256(_mm256_slli_epi64(c[3], 32), _mm256_and_si256(c[2], low32));

        // f1 = 1 + bits 191..140, f2 = (bits 139..88)*2^-104, f3 = (bits 87..64)*2^-128;
        // an integer n below 2^52 converts exactly as (2^52 + n) - 2^52.
        const __m256i twoTo52 = _mm256_set1_epi64x(0x4330000000000000);
        const V exp52 = set1(vmFromBits(0x4330000000000000));
        V f1 = _mm256_castsi256_pd(
            _mm256_or_si256(_mm256_set1_epi64x(0x3FF0000000000000), _mm256_srli_epi64(F0, 12)));
        const __m256i n2 =
            _mm256_or_si256(_mm256_slli_epi64(_mm256_and_si256(F0, _mm256_set1_epi64x(0xFFF)), 40),
                            _mm256_srli_epi64(F1, 24));
        const __m256i n3 = _mm256_and_si256(F1, _mm256_set1_epi64x(0xFFFFFF));
        V f2 = mul(sub(_mm256_castsi256_pd(_mm256_or_si256(n2, twoTo52)), exp52),
                   set1(kVmTwoMinus104));
        V f3 = mul(sub(_mm256_castsi256_pd(_mm256_or_si256(n3, twoTo52)), exp52),
                   set1(kVmTwoMinus128));
        if (keepSign) {
            const V sign = vmSignOf<VmAvx2Fma>(v);
            f1 = bitXor(f1, sign);
            f2 = bitXor(f2, sign);
            f3 = bitXor(f3, sign);
        }

        const V turnShifter = set1(kVmTurnShifter);
        const V g = add(f1, turnShifter);
        const V d1 = sub(f1, sub(g, turnShifter));  // within 1/1024 of a turn
        const V t = add(d1, f2);
        const V lo = add(add(f2, sub(d1, t)), f3);
        const V th = bitAnd(t, pattern(~((uint64_t{1} << 27) - 1)));
        const V tl = sub(t, th);
        const V rh = mul(th, set1(kVmTwoPiHi));
        const V small = add(mul(lo, set1(kVmTwoPi)), mul(tl, set1(kVmTwoPiLo)));
        const V rm = mulAdd(tl, set1(kVmTwoPiHi), mulAdd(th, set1(kVmTwoPiLo), small));
        const V sum = add(rm, rh);
        const V sumLo = add(sub(rh, sum), rm);

        // Lanes of at most 2^-20 keep v itself, with index 0.
        const V tiny = _mm256_cmp_pd(vmAbs<VmAvx2Fma>(v), set1(kVmTurnTiny), _CMP_LE_OS);
        *r = _mm256_blendv_pd(sum, v, tiny);
        *rlo = _mm256_andnot_pd(tiny, sumLo);
        const __m256i index =
            _mm256_andnot_si256(_mm256_castpd_si256(tiny),
                                _mm256_and_si256(_mm256_castpd_si256(g), _mm256_set1_epi64x(511)));
        alignas(32) int64_t lanes[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), index);
        for (int l = 0; l < 4; ++l) j[l] = static_cast<int32_t>(lanes[l]);
    }
};

}  // namespace

extern "C" {

VspStatus vb_ownVmSin_Slot0(const double* src, double* dst, int32_t len) {
    return vmBlockKernel<VmAvx2Fma, 2, VmPolyKernel<VmAvx2Fma, false, vb_ownVmSinSpecial>>(src, dst,
                                                                                           len);
}

VspStatus vb_ownVmCos_Slot0(const double* src, double* dst, int32_t len) {
    return vmBlockKernel<VmAvx2Fma, 2, VmPolyKernel<VmAvx2Fma, true, vb_ownVmCosSpecial>>(src, dst,
                                                                                          len);
}

// Infinite and NaN lanes get the special-value routine's results inline.
VspStatus vb_ownVmSin_A53(const double* src, double* dst, int32_t len) {
    return vmBlockKernel<VmAvx2Fma, 1, VmTableKernel<VmAvx2Fma, false, vmSpecialValue>>(src, dst,
                                                                                        len);
}

VspStatus vb_ownVmCos_A53(const double* src, double* dst, int32_t len) {
    return vmBlockKernel<VmAvx2Fma, 1, VmTableKernel<VmAvx2Fma, true, vmSpecialValue>>(src, dst,
                                                                                       len);
}

VspStatus vb_ownVmSin_A26(const double* src, double* dst, int32_t len) {
    return vmBlockKernel<VmAvx2Fma, 1, VmShortKernel<VmAvx2Fma, false, vb_ownVmSinScalar>>(src, dst,
                                                                                           len);
}

VspStatus vb_ownVmCos_A26(const double* src, double* dst, int32_t len) {
    return vmBlockKernel<VmAvx2Fma, 2, VmShortKernel<VmAvx2Fma, true, vb_ownVmCosScalar>>(src, dst,
                                                                                          len);
}

VspStatus vb_ownVmSinScalar(const double* x, double* y) noexcept {
    return vmSinCosScalar<VmSumForm::kScalarFused, false>(x, y);
}

VspStatus vb_ownVmCosScalar(const double* x, double* y) noexcept {
    return vmSinCosScalar<VmSumForm::kScalarFused, true>(x, y);
}

VspStatus vb_ownVmSinSpecial(const double* x, double* y) noexcept { return vmSpecialValue(x, y); }
VspStatus vb_ownVmCosSpecial(const double* x, double* y) noexcept { return vmSpecialValue(x, y); }

}  // extern "C"
