// Loading a settings file of 100 000 names (900 kB, within the 1 MiB limit): each line is
// found by a hash of its folded name, so the load grows linearly with the file. Items are
// names.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/profile_store.h"

namespace {

void BM_ProfileStoreLoad(benchmark::State& state) {
    const int names = static_cast<int>(state.range(0));
    std::string folder = (std::filesystem::temp_directory_path() / "tolvane-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    std::filesystem::create_directories(std::filesystem::path(folder) / "Bench");
    {
        std::ofstream file(std::filesystem::path(folder) / "Bench" / "Load.ini");
        file << "[v1.0 - bench]\n";
        for (int i = 0; i < names; ++i) file << 'N' << i << '=' << i % 10 << '\n';
    }
    for (auto _ : state) {
        const platform::ProfileStore store("Bench", "Load");
        benchmark::DoNotOptimize(store.GetProfileInt("v1.0 - bench", "N7", 0));
    }
    state.SetItemsProcessed(state.iterations() * names);
    std::filesystem::remove_all(folder);
    unsetenv("XDG_CONFIG_HOME");
}
BENCHMARK(BM_ProfileStoreLoad)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
