// The command texts' numbers: writing a two-real command and reading its arguments with the
// locale-free std::to_chars / std::from_chars against the C library's snprintf and sscanf,
// which the same texts would otherwise go through. Items are commands.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string_view>

#include "engine/net/cmd_args.h"

namespace {

void BM_WritePassband_ToChars(benchmark::State& state) {
    // The numbers sit in variables passed through DoNotOptimize, so the compiler cannot fold the
    // formatting into a constant text.
    double low = -0.1, high = 0.2;
    for (auto _ : state) {
        benchmark::DoNotOptimize(low);
        // The text is built anew on each pass, so its construction is timed together with the
        // number formatting.
        const cmdargs::CmdText text = cmdargs::CmdText(35).Real(low).Real(high);
        benchmark::DoNotOptimize(text.View().data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_WritePassband_Snprintf(benchmark::State& state) {
    double low = -0.1, high = 0.2;
    char buffer[80];
    for (auto _ : state) {
        benchmark::DoNotOptimize(low);
        // The same layout as the command text: the number, then the two reals, separated by '$';
        // %f writes six decimals.
        std::snprintf(buffer, sizeof buffer, "%d$%f$%f", 35, low, high);
        benchmark::DoNotOptimize(buffer);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ReadPassband_FromChars(benchmark::State& state) {
    // Only the argument part, in the six-decimal form that %f writes.
    const std::string_view args = "-0.100000$0.200000";
    for (auto _ : state) {
        std::string_view parts[2];
        double low = 0, high = 0;
        // ok is true only when the split and both parses succeed; && stops at the first failure.
        const bool ok = cmdargs::Split(args, parts, 2) && cmdargs::ParseSingle(parts[0], low) &&
                        cmdargs::ParseSingle(parts[1], high);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(low);
        benchmark::DoNotOptimize(high);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ReadPassband_Sscanf(benchmark::State& state) {
    const char* args = "-0.100000$0.200000";
    for (auto _ : state) {
        // sscanf reads into float here, while the from_chars side reads double.
        float low = 0, high = 0;
        // n counts the converted fields, 2 when both reals are read.
        const int n = std::sscanf(args, "%f$%f", &low, &high);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(low);
        benchmark::DoNotOptimize(high);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

// All four are registered in this translation unit, so they run together and their timings can be
// compared.
BENCHMARK(BM_WritePassband_ToChars);
BENCHMARK(BM_WritePassband_Snprintf);
BENCHMARK(BM_ReadPassband_FromChars);
BENCHMARK(BM_ReadPassband_Sscanf);
