// main of every benchmark executable: the programs' start-up call, then Google Benchmark.
#include <benchmark/benchmark.h>

#include "primitives/cpu_features.h"

int main(int argc, char** argv) {
    vspStartUp();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
