#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/control/status.h"

namespace {

constexpr const char* kTitle = "Tolvane V5";

// Points the settings store at a fresh temporary folder holding one saved record.
class BenchConfigHome {
public:
    BenchConfigHome() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tolvane-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
        setenv("XDG_CONFIG_HOME", path_.c_str(), 1);
        CStatus s;
        s.Load(kTitle, 1920, 1080);
        s.Save(kTitle);
    }
    ~BenchConfigHome() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

private:
    std::filesystem::path path_;
};

// Start-up read of every value from the file.
void BM_StatusLoad(benchmark::State& state) {
    BenchConfigHome home;
    for (auto _ : state) {
        CStatus s;
        benchmark::DoNotOptimize(s.Load(kTitle, 1920, 1080));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StatusLoad);

// Shutdown write of every value, flushed to the disk and renamed into place.
void BM_StatusSave(benchmark::State& state) {
    BenchConfigHome home;
    CStatus s;
    s.Load(kTitle, 1920, 1080);
    for (auto _ : state) benchmark::DoNotOptimize(s.Save(kTitle));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StatusSave)->UseRealTime();

// The copy the main window hands over to its exit's saves at every turn of its event loops.
void BM_StatusCopy(benchmark::State& state) {
    BenchConfigHome home;
    CStatus from;
    from.Load(kTitle, 1920, 1080);
    from.ServerLastIpAddr = "receiver.example.net:8014";
    from.ServerLastPassw = "a password of some length";
    CStatus to;
    for (auto _ : state) {
        to = from;
        benchmark::DoNotOptimize(&to);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StatusCopy);

}  // namespace
