// Matching one peer address against a blacklist of n rules, each a "10.<i>.<j>." prefix, with
// the peer past every rule (the slowest case), and reading such a file; and loading a file
// larger than the read bound (its first 4 MiB, some 330 000 rules).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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

// 5 MiB of "10.<i>.<j>.*" lines: the load reads the whole lines of its first 4 MiB.
void BM_LoadOverTheBound(benchmark::State& state) {
    std::string folder =
        (std::filesystem::temp_directory_path() / "tolvane-blbench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path file = std::filesystem::path(folder) / "blacklist.txt";
    {
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; out.tellp() < (5 << 20); ++i)
            out << "10." << i % 256 << '.' << i / 256 % 256 << ".*\n";
    }
    std::size_t rules = 0;
    for (auto _ : state) {
        server::BlacklistNote note;
        const auto list = server::LoadBlacklistFile(file, &note);
        rules = list->RuleCount();
        benchmark::DoNotOptimize(list->Find(kPeer));
    }
    state.counters["rules"] = static_cast<double>(rules);
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(server::kMaxBlacklistBytes));
    std::filesystem::remove_all(folder);
}

}  // namespace

BENCHMARK(BM_Match)->Arg(64)->Arg(1024)->Arg(330000);
BENCHMARK(BM_LoadOverTheBound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRules)->Arg(64)->Arg(1024);
