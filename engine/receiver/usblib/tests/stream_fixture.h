#pragma once

// Test helper for the sample stream: the library on a simulated receiver of its own whose
// stream runs unpaced (each read is filled as soon as it is submitted, so ten seconds of
// signal take a fraction of a second), booted to a configured FPGA, and a callback that
// checks the counter stream sample by sample.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/receiver/usblib/firmware_image.h"
#include "engine/receiver/usblib/fpga_keys.h"
#include "engine/receiver/usblib/library.h"
#include "engine/receiver/usblib/stream_entries.h"
#include "platform/usb/sim_receiver.h"

namespace tolvaneusb::testing {

constexpr int kBlockBytes = 6144;  // 1024 pairs of 24-bit I and Q
constexpr auto kPatience = std::chrono::seconds(30);  // only matters when a test fails

inline int TransferBytes(int rate) { return kBlockBytes << rate; }

// What the callback saw. The callback runs on the stream thread; tests read it under the
// lock or after the stop.
struct CounterSink {
    std::mutex mutex;
    std::condition_variable progress;
    std::int64_t next = 0;       // the sample index expected next
    std::int64_t gaps = 0;       // times the counter jumped (samples lost before the callback)
    std::int64_t misorders = 0;  // times it went backwards or repeated: never allowed
    std::uint64_t calls = 0;
    std::size_t transferBytes = 0;
    int slowEvery = 0;  // every n-th call takes slowMs
    int slowMs = 30;
    bool keepGaps = false;  // a gap is expected (a lost transfer): follow the counter on

    // Waits until the callback has seen `samples` samples.
    bool WaitFor(std::int64_t samples) {
        std::unique_lock<std::mutex> lock(mutex);
        return progress.wait_for(lock, kPatience, [&] { return next >= samples; });
    }
    std::int64_t Next() {
        std::lock_guard<std::mutex> hold(mutex);
        return next;
    }
    std::uint64_t Calls() {
        std::lock_guard<std::mutex> hold(mutex);
        return calls;
    }
};

inline std::int32_t Get24(const std::uint8_t* p) {
    const std::int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
    return v >= (1 << 23) ? v - (1 << 24) : v;
}

inline int CounterCallback(unsigned char* buffer, void* context) {
    auto& sink = *static_cast<CounterSink*>(context);
    std::unique_lock<std::mutex> lock(sink.mutex);
    const std::int32_t first = Get24(buffer);
    const std::int64_t mask = (1 << 23) - 1;
    std::int64_t index = sink.next;
    if (first != (index & mask)) {
        // Where the counter went: forward (a gap) or back (samples out of order).
        const std::int64_t jump = (first - (index & mask)) & mask;
        if (jump < (1 << 22)) {
            ++sink.gaps;
            index += jump;
        } else {
            ++sink.misorders;
            index = first;
        }
    }
    // Every eighth transfer is checked sample by sample, the others at both ends: the order
    // of transfers is the library's business, their insides the receiver's, and this keeps
    // ten seconds at 2000 kS/s short under the sanitizers.
    const std::size_t pairs = sink.transferBytes / 6;
    const std::size_t step = sink.calls % 8 == 0 ? 1 : pairs - 1;
    for (std::size_t i = 0; i < pairs; i += step) {
        const std::int32_t expected = static_cast<std::int32_t>((index + static_cast<std::int64_t>(i)) & mask);
        if (Get24(buffer + 6 * i) != expected || Get24(buffer + 6 * i + 3) != -expected) {
            ++sink.misorders;
            break;
        }
    }
    sink.next = index + static_cast<std::int64_t>(pairs);
    ++sink.calls;
    const bool slow = sink.slowEvery > 0 && sink.calls % static_cast<std::uint64_t>(sink.slowEvery) == 0;
    lock.unlock();
    sink.progress.notify_all();
    if (slow) {
        // A callback that now and then takes long (a chain that catches up): busy, as real
        // processing would be.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(sink.slowMs);
        while (std::chrono::steady_clock::now() < until) {
        }
    }
    return 0;
}

class StreamTest : public ::testing::Test {
protected:
    void TearDown() override {
        LibraryFree();
        sim_.reset();
    }

    // The library on a receiver with the firmware loaded.
    void Boot(bool paced = false) {
        platform::SimReceiverOptions sim;
        sim.renumerationDelayMs = 1;
        sim.paced = paced;
        sim.firmware = BuiltInFirmwareSegments();
        sim_ = std::make_shared<platform::SimReceiver>(sim);
        LibraryOptions options;
        options.backend = sim_;
        options.tableName = "";
        options.transferTimeoutMs = 500;
        options.arrivalTimeoutMs = 5000;
        ASSERT_EQ(LibraryInit(options, &table_), 1);
        ASSERT_EQ(table_.Open(), 1);
        ASSERT_EQ(table_.FirmwareDownload(nullptr), 0);
    }

    void Configure(int rate) {
        ASSERT_EQ(table_.FpgaConfig(kFpgaBitstreamNames[static_cast<std::size_t>(rate)],
                                    kFpgaKeyRecords[static_cast<std::size_t>(rate)].data()),
                  0);
    }

    // Sets or clears the receiver's stream flag (bit 0 of the control block).
    void DeviceStream(bool on) {
        const unsigned char block[5] = {static_cast<unsigned char>(on ? 1 : 0), 0, 0, 0, 0};
        table_.Sio(block, 5);
    }

    // Starts the library's stream at `rate` into `sink`, then the receiver's.
    void StartCounter(int rate, CounterSink& sink) {
        sink.transferBytes = static_cast<std::size_t>(TransferBytes(rate));
        ASSERT_EQ(table_.StartAsyncInput(TransferBytes(rate), CounterCallback, &sink), 1);
        DeviceStream(true);
    }

    static TolvaneStreamStatus Status() {
        TolvaneStreamStatus s{};
        tolvaneusb::GetStreamStatus(&s);
        return s;
    }

    std::shared_ptr<platform::SimReceiver> sim_;
    LibFunctionTable table_{};
};

}  // namespace tolvaneusb::testing
