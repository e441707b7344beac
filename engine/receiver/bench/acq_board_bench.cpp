// The acquisition object's conversion of one 6144-byte receiver block into 1024 complex
// doubles in its input buffer (overload test and the push included; nothing below the board,
// so the push only rewinds the buffer), beside a plain loop doing the same conversion into an
// array of the same size. This file is built at -O3, so the peer is what the compiler makes of
// the obvious code at its highest level; the board is built as the programs are. The board
// converts with its portable body (body:0) and with the processor's own (body:1, AVX where the
// processor has it).
#include <benchmark/benchmark.h>

#include <complex>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "engine/control/status.h"
#include "engine/receiver/acq_board.h"
#include "engine/receiver/lib_functions.h"
#include "engine/receiver/usb_block.h"
#include "primitives/vsp_types.h"
#include "testsupport/variants.h"

namespace {

std::vector<std::uint8_t> RandomBlock() {
    std::vector<std::uint8_t> block(kAcqBlockBytes);
    std::mt19937 random(7);
    for (auto& b : block) b = static_cast<std::uint8_t>(random());
    return block;
}

void BM_ConvertBlock_Board(benchmark::State& state) {
    const LibFunctionTable saved = LibTable();
    LibTable() = LibFunctionTable{};  // no receiver: Init's commands go nowhere
    CStatus settings;
    CAcqBoard board;
    board.Init(NullNotifier(), &settings);
    const auto block = RandomBlock();
    std::optional<testsupport::ScopedVariant> portable;
    if (state.range(0) == 0) portable.emplace(kVspVariantSa);
    {
        CDspLockGuard hold(board.GetLock());
        for (auto _ : state) {
            board.ConvertBlock(block.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * kUsbBlockFrames);
    LibTable() = saved;
}

// The obvious loop: each 24-bit value assembled byte by byte into the top of 32 bits.
__attribute__((noinline)) void PlainConvert(const std::uint8_t* block, std::complex<double>* out, bool negateQ) {
    const double qScale = negateQ ? -kUsbSampleScale : kUsbSampleScale;
    for (int i = 0; i < 1024; ++i) {
        const std::uint8_t* p = block + 6 * i;
        const auto re = static_cast<std::int32_t>((std::uint32_t{p[0]} << 8) | (std::uint32_t{p[1]} << 16) |
                                                  (std::uint32_t{p[2]} << 24));
        const auto im = static_cast<std::int32_t>((std::uint32_t{p[3]} << 8) | (std::uint32_t{p[4]} << 16) |
                                                  (std::uint32_t{p[5]} << 24));
        out[i] = {re * kUsbSampleScale, im * qScale};
    }
}

void BM_ConvertBlock_PlainLoop(benchmark::State& state) {
    const auto block = RandomBlock();
    std::vector<std::complex<double>> out(kUsbBlockFrames);
    for (auto _ : state) {
        PlainConvert(block.data(), out.data(), false);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kUsbBlockFrames);
}

}  // namespace

BENCHMARK(BM_ConvertBlock_Board)->ArgName("body")->Arg(0)->Arg(1);
BENCHMARK(BM_ConvertBlock_PlainLoop);
