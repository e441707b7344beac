// Replay driver of a fuzz target outside the fuzz preset: runs every input named on the
// command line once through LLVMFuzzerTestOneInput, as libFuzzer would run a corpus, and
// fails when there is none. An argument that names a folder stands for each regular file in
// it, in name order; arguments that start with '-' (libFuzzer options) are ignored. A
// finding aborts the process, as it would under libFuzzer.
//
// Each input is handed over as libFuzzer hands it: in a heap block of exactly its size, so
// that AddressSanitizer sees a read past its end, and never as a null pointer, also when the
// input is empty (a zero-sized block).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg = argv[i];
        if (argv[i][0] == '-') continue;
        if (std::filesystem::is_directory(arg)) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator(arg)) {
                if (entry.is_regular_file()) files.push_back(entry.path());
            }
            std::sort(files.begin(), files.end());
            inputs.insert(inputs.end(), files.begin(), files.end());
        } else {
            inputs.push_back(arg);
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 1;
    }
    for (const auto& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
        const std::vector<uint8_t> read{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
        const std::unique_ptr<uint8_t[]> data(new uint8_t[read.size()]);
        if (!read.empty()) std::memcpy(data.get(), read.data(), read.size());
        LLVMFuzzerTestOneInput(data.get(), read.size());
    }
    std::printf("replayed %zu inputs\n", inputs.size());
    return 0;
}
