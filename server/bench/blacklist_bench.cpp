// Matching one peer address against a blacklist of n rules, each a "10.<i>.<j>." prefix, with
// the peer past every rule (the slowest case), and reading such a file.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "server/blacklist.h"

namespace {

std::vector<server::BlacklistRule> Rules(int n) {
    server::BlacklistParser parser;
    std::string text;
    for (int i = 0; i < n; ++i) text += "10." + std::to_string(i % 256) + "." + std::to_string(i / 256) + ".\n";
    parser.Feed(text.data(), text.size());
    return parser.Finish();
}

constexpr std::uint32_t kPeer = 0x0100A8C0;  // 192.168.0.1 in network order

void BM_Match(benchmark::State& state) {
    const server::CBlacklist list(Rules(static_cast<int>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(list.Find(kPeer));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReadRules(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < state.range(0); ++i) text += "10." + std::to_string(i % 256) + ".0.* rule " + std::to_string(i) + "\r\n";
    for (auto _ : state) {
        server::BlacklistParser parser;
        parser.Feed(text.data(), text.size());
        benchmark::DoNotOptimize(parser.Finish());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

}  // namespace

BENCHMARK(BM_Match)->Arg(64)->Arg(1024);
BENCHMARK(BM_ReadRules)->Arg(64)->Arg(1024);
