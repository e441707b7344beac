// The stream thread's cost of recording one 6144-byte receiver block, beside a plain memcpy
// of the same block into a ring of the same size. The recorder writes into a medium that
// discards the data, and every quarter ring the clock stops until the writer has caught up,
// so that each timed call copies; "dropped" counts calls that found the ring full anyway
// (they skip the copy, and should be 0).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "engine/control/status.h"
#include "engine/receiver/dsp_recorder.h"
#include "engine/receiver/recording_file.h"
#include "engine/receiver/recording_format.h"
#include "primitives/cpu_features.h"

namespace {

class CDiscardMedium final : public CRecordingMedium {
    class File final : public CRecordingFile {
    public:
        explicit File(std::atomic<std::int64_t>* appends) : appends_(appends) {}
        bool Append(const void*, std::size_t) override {
            appends_->fetch_add(1, std::memory_order_release);
            return true;
        }
        bool WriteAt(std::uint64_t, const void*, std::size_t) override { return true; }
        bool Truncate(std::uint64_t) override { return true; }
        bool SyncData() override { return true; }
        bool Close() override { return true; }
        std::string LastError() const override { return ""; }

    private:
        std::atomic<std::int64_t>* appends_;
    };

public:
    std::unique_ptr<CRecordingFile> Create(const std::filesystem::path&, std::string&) override {
        return std::make_unique<File>(&appends_);
    }
    // Appends so far, the header among them.
    std::int64_t Appends() const { return appends_.load(std::memory_order_acquire); }

private:
    std::atomic<std::int64_t> appends_{0};
};

std::vector<std::uint8_t> SourceBlock() {
    std::vector<std::uint8_t> block(kUsbBlockBytes);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return block;
}

// Arguments: rate in kS/s, bits per value.
void BM_PutUsbBlock(benchmark::State& state) {
    vspSelectCpuVariant();
    CStatus settings;
    CDiscardMedium medium;
    CDspRecorder recorder(&settings, NullNotifier(), medium);
    recorder.SetSampleRate(static_cast<double>(state.range(0)));
    recorder.SetBits(static_cast<int>(state.range(1)));
    if (recorder.Start("/dev/null/bench.wav") != 1) {
        state.SkipWithError("the recorder did not start");
        return;
    }
    const auto block = SourceBlock();
    const std::int64_t pause = recorder.GetRingBlocks() / 4;
    std::int64_t pushed = 0;
    for (auto _ : state) {
        recorder.PutUsbBlock(block.data());
        if (++pushed % pause == 0) {
            state.PauseTiming();
            const auto accepted = pushed - static_cast<std::int64_t>(recorder.GetDroppedBlocks());
            while (medium.Appends() < 1 + accepted) std::this_thread::yield();
            state.ResumeTiming();
        }
    }
    const auto dropped = recorder.GetDroppedBlocks();
    recorder.Stop();
    state.counters["dropped"] = static_cast<double>(dropped);
    state.SetItemsProcessed(state.iterations() * 1024);
    state.SetBytesProcessed(state.iterations() * kUsbBlockBytes);
}

// The peer: memcpy of the block into the next slot of a ring as large as the recorder's
// (2 s at the rate, slots of the recorded block's size).
void BM_Memcpy(benchmark::State& state) {
    const std::size_t slotBytes = state.range(1) == 24 ? kUsbBlockBytes : 4096;
    const std::size_t slots = (2 * state.range(0) * 1000 + 1023) / 1024;
    std::vector<std::uint8_t> ring(slots * slotBytes);
    const auto block = SourceBlock();
    std::size_t slot = 0;
    for (auto _ : state) {
        std::memcpy(ring.data() + slot * slotBytes, block.data(), slotBytes);
        benchmark::ClobberMemory();
        if (++slot == slots) slot = 0;
    }
    state.SetItemsProcessed(state.iterations() * 1024);
    state.SetBytesProcessed(state.iterations() * kUsbBlockBytes);
}

// The writer's time for one second of the fastest 24-bit stream (2000 kS/s: 1954 blocks,
// 12 MB) appended to a file on the disk of the temporary folder, with (argument 1) and
// without (0) the header's update that follows it: the data put on the medium, then both
// sizes written. The difference is what the update, made once a second, costs the writer
// per second of signal; without it the kernel writes the data back on its own threads.
// Each iteration starts a new file, the last one's data on the disk.
void BM_WriterSecond(benchmark::State& state) {
    const bool follow = state.range(0) != 0;
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path folder = pattern;
    const auto block = SourceBlock();
    constexpr int kBlocks = (2000000 + 1023) / 1024;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string error;
        std::unique_ptr<CRecordingFile> file =
            DiskMedium().Create(folder / ("second_" + std::to_string(n++) + ".wav"), error);
        const RecordingHeader header{};
        bool ok = file && file->Append(header.data(), header.size());
        state.ResumeTiming();
        for (int b = 0; ok && b < kBlocks; ++b) ok = file->Append(block.data(), block.size());
        if (ok && follow) {
            const std::uint64_t data = std::uint64_t{kBlocks} * kUsbBlockBytes;
            const auto riff = RecordingRiffSize(data);
            const auto size = RecordingDataSize(data);
            ok = file->SyncData() && file->WriteAt(kRecordingSizeOffset, riff.data(), riff.size()) &&
                 file->WriteAt(kRecordingDataSizeOffset, size.data(), size.size());
        }
        state.PauseTiming();
        if (!ok || !file->Close()) {
            state.SkipWithError(file ? file->LastError().c_str() : error.c_str());
            break;
        }
        std::filesystem::remove(folder / ("second_" + std::to_string(n - 1) + ".wav"));
        state.ResumeTiming();
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    state.SetBytesProcessed(state.iterations() * std::int64_t{kBlocks} * kUsbBlockBytes);
}

}  // namespace

BENCHMARK(BM_PutUsbBlock)->Args({2000, 16})->Args({1000, 24});
BENCHMARK(BM_Memcpy)->Args({2000, 16})->Args({1000, 24});
BENCHMARK(BM_WriterSecond)->Arg(0)->Arg(1)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
