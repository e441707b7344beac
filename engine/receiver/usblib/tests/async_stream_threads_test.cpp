#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/receiver/usblib/async_stream.h"
#include "engine/receiver/usblib/tests/stream_fixture.h"

namespace tolvaneusb {
namespace {

using testing::CounterCallback;
using testing::CounterSink;
using testing::StreamTest;
using testing::TransferBytes;

// Seconds of signal per rate: ten, or two under the sanitizers, where producing the counter
// alone would take seconds (the order is checked across hundreds of transfers either way).
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr std::int64_t kSignalSeconds = 2;
#else
constexpr std::int64_t kSignalSeconds = 10;
#endif
constexpr std::int64_t kTransfersPerRate = kSignalSeconds * 125000 / 1024;  // the same at every rate

TEST_F(StreamTest, DeliversEverySampleOnceAndInOrderAtEveryRateWithASlowCallback) {
    Boot();
    for (int rate = 0; rate < kFpgaRateCount; ++rate) {
        Configure(rate);
        CounterSink sink;
        sink.slowEvery = static_cast<int>(kTransfersPerRate / 4);  // four 30 ms stalls per rate
        StartCounter(rate, sink);
        const std::int64_t samples = (kSignalSeconds * 125000) << rate;
        ASSERT_TRUE(sink.WaitFor(samples)) << rate;
        EXPECT_EQ(table_.StopAsyncInput(), 1);
        DeviceStream(false);
        const TolvaneStreamStatus s = Status();
        EXPECT_EQ(sink.misorders, 0) << rate;
        EXPECT_EQ(sink.gaps, 0) << rate;
        EXPECT_EQ(s.delivered, sink.Calls()) << rate;
        EXPECT_EQ(s.shortTransfers + s.failed + s.resubmitted, 0u) << rate;
        EXPECT_EQ(s.streaming, 0);
    }
}

// Each fault costs the transfer it hit and nothing else: the callback never sees an
// incomplete buffer, the counters say what happened and the stream goes on in order.
TEST_F(StreamTest, ShortErrorAndStallAreCountedAndTheStreamGoesOn) {
    struct FaultCase {
        platform::SimFault fault;
        std::uint64_t shortTransfers;
        bool failed;  // counted as failed and submitted again
        std::int64_t gaps;
    };
    const FaultCase kCases[] = {
        {platform::SimFault::kShortTransfer, 1, false, 1},  // half a transfer lost
        {platform::SimFault::kTransferError, 0, true, 1},   // that read's data are lost
        {platform::SimFault::kStall, 0, true, 0},           // the halted pipe sends nothing
    };
    Boot();
    Configure(1);
    for (const auto& c : kCases) {
        CounterSink sink;
        StartCounter(1, sink);
        ASSERT_TRUE(sink.WaitFor(100000));
        const std::uint64_t before = sink.Calls();
        sim_->Inject(0, c.fault);
        ASSERT_TRUE(sink.WaitFor(sink.Next() + 200000)) << static_cast<int>(c.fault);
        EXPECT_EQ(table_.StopAsyncInput(), 1);
        DeviceStream(false);
        const TolvaneStreamStatus s = Status();
        const int which = static_cast<int>(c.fault);
        EXPECT_GT(sink.Calls(), before) << which;
        EXPECT_EQ(sink.misorders, 0) << which;
        EXPECT_EQ(sink.gaps, c.gaps) << which;
        EXPECT_EQ(s.shortTransfers, c.shortTransfers) << which;
        if (c.failed) {
            EXPECT_GE(s.failed, 1u) << which;
            EXPECT_EQ(s.resubmitted, s.failed) << which;
        } else {
            EXPECT_EQ(s.failed, 0u) << which;
        }
        EXPECT_EQ(s.delivered, sink.Calls()) << which;
        EXPECT_EQ(s.fault, TOLVANE_STREAM_OK) << which;
    }
}

TEST_F(StreamTest, UnplugMidStreamIsAFaultAndStopReturns) {
    Boot();
    Configure(2);
    CounterSink sink;
    StartCounter(2, sink);
    ASSERT_TRUE(sink.WaitFor(100000));
    sim_->Unplug(0);
    TolvaneStreamStatus s{};
    for (auto until = std::chrono::steady_clock::now() + testing::kPatience;
         std::chrono::steady_clock::now() < until;) {
        s = Status();
        if (s.fault == TOLVANE_STREAM_FAULT_REMOVED) break;
        std::this_thread::yield();
    }
    EXPECT_EQ(s.fault, TOLVANE_STREAM_FAULT_REMOVED);
    EXPECT_EQ(s.streaming, 1) << "the thread waits for the stop";
    EXPECT_EQ(table_.StopAsyncInput(), 1);
    EXPECT_EQ(Status().streaming, 0);
    EXPECT_EQ(sink.misorders, 0);
    EXPECT_EQ(table_.Close(), 1);
}

TEST_F(StreamTest, SilenceWhileStreamingIsAFaultThatClearsWhenDataComes) {
    Boot(/*paced=*/true);  // the real clock: the receiver sends nothing until its flag is set
    Configure(0);
    CounterSink sink;
    sink.transferBytes = static_cast<std::size_t>(TransferBytes(0));
    ASSERT_EQ(table_.StartAsyncInput(TransferBytes(0), CounterCallback, &sink), 1);
    // Waits the 200 ms the fault needs, by polling the status the way a program would.
    TolvaneStreamStatus s{};
    for (auto until = std::chrono::steady_clock::now() + testing::kPatience;
         std::chrono::steady_clock::now() < until && s.fault != TOLVANE_STREAM_FAULT_SILENT;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        s = Status();
    }
    EXPECT_EQ(s.fault, TOLVANE_STREAM_FAULT_SILENT);
    DeviceStream(true);
    ASSERT_TRUE(sink.WaitFor(20000));
    for (auto until = std::chrono::steady_clock::now() + testing::kPatience;
         std::chrono::steady_clock::now() < until && Status().fault != TOLVANE_STREAM_OK;) {
        std::this_thread::yield();
    }
    EXPECT_EQ(Status().fault, TOLVANE_STREAM_OK);
    EXPECT_EQ(table_.StopAsyncInput(), 1);
    EXPECT_EQ(sink.misorders, 0);
}

TEST_F(StreamTest, StartRefusesASecondStreamAndBadArgumentsAndStopIsAlwaysOne) {
    EXPECT_EQ(StopAsyncInput(), 1) << "no library, no stream";
    Boot();
    Configure(0);
    EXPECT_EQ(table_.StopAsyncInput(), 1) << "idle";
    CounterSink sink;
    for (int bytes : {0, -6144, kMaxStreamTransferBytes + 1})
        EXPECT_EQ(table_.StartAsyncInput(bytes, CounterCallback, &sink), 0) << bytes;
    EXPECT_EQ(table_.StartAsyncInput(6144, nullptr, &sink), 0);
    EXPECT_EQ(Status().streaming, 0);

    StartCounter(0, sink);
    CounterSink other;
    other.transferBytes = 6144;
    EXPECT_EQ(table_.StartAsyncInput(6144, CounterCallback, &other), 0);
    ASSERT_TRUE(sink.WaitFor(200000)) << "the first stream goes on";
    EXPECT_EQ(table_.StopAsyncInput(), 1);
    EXPECT_EQ(other.Calls(), 0u);
    EXPECT_EQ(sink.misorders, 0);
    EXPECT_EQ(table_.StopAsyncInput(), 1);

    // Closed: nothing to stream from; GetInputData needs the receiver too.
    DeviceStream(false);
    EXPECT_EQ(table_.Close(), 1);
    EXPECT_EQ(table_.StartAsyncInput(6144, CounterCallback, &sink), 0);
    unsigned char buffer[6144];
    EXPECT_EQ(table_.GetInputData(buffer, 6144), 0);
}

// The stop waits for a callback that is running, and none starts after it returns.
TEST_F(StreamTest, StopWaitsForTheRunningCallbackAndNoneFollows) {
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool inside = false;
        bool stopCalled = false;
        std::atomic<bool> stopReturned{false};
        std::atomic<int> callsAfterStop{0};
        std::atomic<int> calls{0};
    } gate;
    auto callback = +[](unsigned char*, void* context) -> int {
        auto& g = *static_cast<Gate*>(context);
        if (g.stopReturned.load()) g.callsAfterStop.fetch_add(1);
        if (g.calls.fetch_add(1) == 0) {
            std::unique_lock<std::mutex> lock(g.mutex);
            g.inside = true;
            g.changed.notify_all();
            g.changed.wait(lock, [&] { return g.stopCalled; });
            lock.unlock();
            // Past this point the stop is under way; it must not return before this does.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
            while (std::chrono::steady_clock::now() < until) {
            }
            if (g.stopReturned.load()) g.callsAfterStop.fetch_add(1);
        }
        return 0;
    };
    Boot();
    Configure(0);
    ASSERT_EQ(table_.StartAsyncInput(6144, callback, &gate), 1);
    DeviceStream(true);
    {
        std::unique_lock<std::mutex> lock(gate.mutex);
        ASSERT_TRUE(gate.changed.wait_for(lock, testing::kPatience, [&] { return gate.inside; }));
    }
    std::thread stopper([&] {
        {
            std::lock_guard<std::mutex> hold(gate.mutex);
            gate.stopCalled = true;
        }
        gate.changed.notify_all();
        EXPECT_EQ(table_.StopAsyncInput(), 1);
        gate.stopReturned.store(true);
    });
    stopper.join();
    const int callsAtStop = gate.calls.load();
    EXPECT_EQ(gate.callsAfterStop.load(), 0);
    EXPECT_EQ(Status().streaming, 0);
    // The receiver still streams; more reads would have completed by now if any were left.
    unsigned char buffer[6144];
    EXPECT_EQ(table_.GetInputData(buffer, 6144), 1);
    EXPECT_EQ(gate.calls.load(), callsAtStop);
}

TEST_F(StreamTest, StopFromTheCallbackIsRefusedAndTheStreamGoesOn) {
    struct Probe {
        std::mutex mutex;
        std::condition_variable changed;
        int calls = 0;
        int stopResult = -1;
    } probe;
    auto callback = +[](unsigned char*, void* context) -> int {
        auto& p = *static_cast<Probe*>(context);
        const int result = p.calls == 0 ? StopAsyncInput() : -1;
        {
            std::lock_guard<std::mutex> hold(p.mutex);
            if (p.calls++ == 0) p.stopResult = result;
        }
        p.changed.notify_all();
        return 0;
    };
    Boot();
    Configure(0);
    ASSERT_EQ(table_.StartAsyncInput(6144, callback, &probe), 1);
    DeviceStream(true);
    {
        std::unique_lock<std::mutex> lock(probe.mutex);
        ASSERT_TRUE(probe.changed.wait_for(lock, testing::kPatience, [&] { return probe.calls >= 20; }));
        EXPECT_EQ(probe.stopResult, 0);
    }
    EXPECT_EQ(table_.StopAsyncInput(), 1);
}

}  // namespace
}  // namespace tolvaneusb
