// The sb and sc large paths: the blocked transform with the SSE column kernels, the tiled and
// swap-list bit reversals and the radix-4 kernel as segment routine, under each variant's
// names. Orders 17 to 27: whole-array bit reversal at 17, blocks from 18, gathered straight
// from an out-of-place source up to order 21 and from a copy made in 64 MiB pieces above.
// Internal linkage: included by variant units.
#pragma once

#include "fft/kernels/bitrev/bitrev_sse.h"
#include "fft/kernels/large/column_sse.h"
#include "fft/kernels/large/large_blocked.h"
#include "fft/kernels/sse/kernels_sse.h"

// `copy` is the variant's byte copy (source, destination, bytes), `scale` its scaling body.
#define TOLVANE_FFT_SSE_LARGE_PATH(prefix, variantIndex, copyRoutine, scaleRoutine)          \
    namespace {                                                                              \
    struct prefix##LargeTraits {                                                             \
        static constexpr int32_t kVariant = variantIndex;                                    \
        static constexpr int32_t kWholeCopyKernelTo = 17;                                    \
        static constexpr int32_t kGatherFromSourceTo = 21;                                   \
        static constexpr ptrdiff_t kCopyPieceBytes = ptrdiff_t{64} << 20;                    \
        static constexpr bool kHalfTableLastPass = true;                                     \
        static constexpr int32_t kTopInterleave = 1;                                         \
        static constexpr auto bitRevInPlace = prefix##_ownFftBitRevInPlace;                  \
        static constexpr auto bitRevCopy = prefix##_ownFftBitRevCopy;                        \
        static constexpr auto bitRevBlock = prefix##_ownFftBitRevBlock;                      \
        static constexpr auto gather = prefix##_ownFftGatherBlock;                           \
        static constexpr auto scatter = prefix##_ownFftScatterBlock;                         \
        static constexpr auto pass = prefix##_ownFftFwdBlockPass;                            \
        static constexpr auto scale = scaleRoutine;                                          \
        static constexpr auto copy = copyRoutine;                                            \
        static void segment(Vsp64fc* data, int32_t n, const double* tw, uint8_t* work) {     \
            prefix##_ownFftFwdRadix4(data, n, tw, work, 0);                                  \
        }                                                                                    \
    };                                                                                       \
    }                                                                                        \
    extern "C" {                                                                             \
    void prefix##_ownFftGatherBlock(const Vsp64fc* src, Vsp64fc* buffer, int32_t stride,     \
                                    int32_t rows, int32_t cols) {                            \
        fftGatherBlock(src, buffer, stride, rows, cols);                                     \
    }                                                                                        \
    void prefix##_ownFftScatterBlock(Vsp64fc* dst, const Vsp64fc* buffer, int32_t stride,    \
                                     int32_t rows, int32_t cols, int32_t interleave) {       \
        fftScatterBlock(dst, buffer, stride, rows, cols, interleave);                        \
    }                                                                                        \
    void prefix##_ownFftFwdBlockPass(Vsp64fc* block, int32_t span, int32_t groups,           \
                                     const double* tw) {                                     \
        fftBlockPass(block, span, groups, tw);                                               \
    }                                                                                        \
    void prefix##_ownFftFwdLarge(const FftSpec_64fc* spec, const Vsp64fc* src, Vsp64fc* dst, \
                                 int32_t order, uint8_t* work) {                             \
        fftLargeForward<prefix##LargeTraits>(spec, src, dst, order, work);                   \
    }                                                                                        \
    void prefix##_ownFftFwdLargeStep(const FftSpec_64fc* spec, Vsp64fc* data, int32_t order, \
                                     int32_t depth, uint8_t* work) {                         \
        fftLargeLevel<prefix##LargeTraits>(spec, data, order, depth, work);                  \
    }                                                                                        \
    }
