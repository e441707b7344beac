// Lookup and loading speed of the station lists. The list panel looks up the tuned kHz at
// every repaint; the peer is std::lower_bound over a plain array of the same frequencies.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "ui/db/db_sked.h"

namespace {

// A full schedule list: 8191 frequencies, 3 stations each, as sked.txt lines.
std::string FullSchedule() {
    std::string text;
    char line[96];
    for (int f = 1; f < CDbSkedFreqList::kCapacity; ++f) {
        for (int s = 0; s < 3; ++s) {
            std::snprintf(line, sizeof line,
                          "%13d %04d %04d 1234567 USA Station name number %-3d  Eng NAm         "
                          "remark\n",
                          1000 + 3 * f, s * 800, s * 800 + 700, s);
            text += line;
        }
    }
    return text;
}

void BM_FindFrequency_Ours(benchmark::State& state) {
    CDbSkedFreqList list;
    std::istringstream in(FullSchedule());
    list.Load(in);
    int kHz = 1000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(list.FindFrequency(kHz));
        kHz = kHz >= 1000 + 3 * 8191 ? 1000 : kHz + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FindFrequency_LowerBound(benchmark::State& state) {
    std::vector<int> freqs;
    for (int f = 1; f < CDbSkedFreqList::kCapacity; ++f) freqs.push_back(1000 + 3 * f);
    int kHz = 1000;
    for (auto _ : state) {
        const auto it = std::lower_bound(freqs.begin(), freqs.end(), kHz);
        benchmark::DoNotOptimize(it != freqs.end() && *it == kHz ? &*it : nullptr);
        kHz = kHz >= 1000 + 3 * 8191 ? 1000 : kHz + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_LoadSchedule(benchmark::State& state) {
    const std::string text = FullSchedule();
    for (auto _ : state) {
        CDbSkedFreqList list;
        std::istringstream in(text);
        list.Load(in);
        benchmark::DoNotOptimize(list.LastIndex());
    }
    state.SetItemsProcessed(state.iterations() * 3 * (CDbSkedFreqList::kCapacity - 1));
}

}  // namespace

BENCHMARK(BM_FindFrequency_Ours);
BENCHMARK(BM_FindFrequency_LowerBound);
BENCHMARK(BM_LoadSchedule)->Unit(benchmark::kMillisecond);
