// What the sample stream costs its thread: CPU seconds of the stream thread per second of
// signal at 2000 kS/s (98304-byte transfers, 12 MB/s), with an empty callback, on the
// simulated receiver running unpaced, so the receiver's side (on the simulator's own thread)
// is not counted. Beside it, memcpy of the same bytes: the least any consumer of the
// samples pays to touch them once.

#include <benchmark/benchmark.h>

#include <time.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/receiver/usblib/firmware_image.h"
#include "engine/receiver/usblib/fpga_keys.h"
#include "engine/receiver/usblib/library.h"
#include "engine/receiver/usblib/stream_entries.h"
#include "platform/usb/sim_receiver.h"

namespace {

constexpr int kRate = 4;                               // 2000 kS/s
constexpr int kTransferBytes = 6144 << kRate;          // 16384 samples
constexpr int kTransfersPerSecond = 2000000 / 16384;   // 122: one second of signal, less 0.1 %

// The callback only notes the stream thread's CPU clock and counts.
struct Probe {
    std::mutex mutex;
    std::condition_variable progress;
    std::uint64_t calls = 0;
    std::int64_t cpuNs = 0;
};

std::int64_t ThreadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

int ProbeCallback(unsigned char*, void* context) {
    auto& probe = *static_cast<Probe*>(context);
    const std::int64_t cpu = ThreadCpuNs();
    {
        std::lock_guard<std::mutex> hold(probe.mutex);
        ++probe.calls;
        probe.cpuNs = cpu;
    }
    probe.progress.notify_one();
    return 0;
}

void BM_StreamThreadCpuPerSignalSecond(benchmark::State& state) {
    platform::SimReceiverOptions simOptions;
    simOptions.paced = false;
    simOptions.renumerationDelayMs = 1;
    simOptions.firmware = tolvaneusb::BuiltInFirmwareSegments();
    auto sim = std::make_shared<platform::SimReceiver>(simOptions);
    tolvaneusb::LibraryOptions options;
    options.backend = sim;
    options.tableName = "";
    LibFunctionTable table{};
    if (tolvaneusb::LibraryInit(options, &table) != 1 || table.Open() != 1 || table.FirmwareDownload(nullptr) != 0 ||
        table.FpgaConfig(tolvaneusb::kFpgaBitstreamNames[kRate], tolvaneusb::kFpgaKeyRecords[kRate].data()) != 0) {
        state.SkipWithError("the simulated receiver did not come up");
        tolvaneusb::LibraryFree();
        return;
    }
    Probe probe;
    table.StartAsyncInput(kTransferBytes, ProbeCallback, &probe);
    const unsigned char streamOn[5] = {1, 0, 0, 0, 0};
    table.Sio(streamOn, 5);
    std::unique_lock<std::mutex> lock(probe.mutex);
    probe.progress.wait(lock, [&] { return probe.calls >= 8; });  // past the start
    double cpuSeconds = 0;
    for (auto _ : state) {
        const std::uint64_t target = probe.calls + kTransfersPerSecond;
        const std::int64_t cpuBefore = probe.cpuNs;
        probe.progress.wait(lock, [&] { return probe.calls >= target; });
        const double seconds = static_cast<double>(probe.cpuNs - cpuBefore) * 1e-9;
        cpuSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    lock.unlock();
    table.StopAsyncInput();
    tolvaneusb::LibraryFree();
    const double signalSeconds = static_cast<double>(state.iterations()) * kTransfersPerSecond * 16384 / 2e6;
    state.counters["core_percent"] = 100.0 * cpuSeconds / signalSeconds;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kTransfersPerSecond * kTransferBytes);
}

void BM_MemcpyOfTheSameBytes(benchmark::State& state) {
    std::vector<unsigned char> from(kTransferBytes, 0x5A);
    std::vector<unsigned char> to(kTransferBytes);
    for (auto _ : state) {
        for (int i = 0; i < kTransfersPerSecond; ++i) {
            std::memcpy(to.data(), from.data(), kTransferBytes);
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kTransfersPerSecond * kTransferBytes);
}

BENCHMARK(BM_StreamThreadCpuPerSignalSecond)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30);
BENCHMARK(BM_MemcpyOfTheSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace
