/*
 * Drives the simulated receiver's injected faults from the host side. Each case builds a fresh
 * simulated-clock receiver, boots it through the harness, starts the stream and keeps reads in
 * flight with a Reader. It then injects one fault on device 0 and advances the clock, so
 * completions arrive at fixed points and can be counted. Nothing happens on the stream until
 * AdvanceTime runs, and AdvanceTime(0ms) delivers what is already due without letting samples
 * accumulate.
 */
#include "platform/usb/sim_receiver.h"

#include <gtest/gtest.h>

#include "platform/usb/tests/sim_harness.h"

// The stream pipe's FIFO and the faults a test can inject, seen from the host.

namespace platform {
namespace {

using namespace simtest;
using namespace std::chrono_literals;

TEST(SimReceiver, InjectedStreamFaultsDoWhatTheySay) {
    constexpr std::size_t kBytes = 2 * kSimBlockBytes;  // rate 1: one transfer per 8.192 ms
    {
        SimReceiver sim(Simulated());
        auto h = Boot(sim, 0, 1);
        StartStream(*h);
        Reader reader(*h, kBytes, 4);
        sim.Inject(0, SimFault::kShortTransfer);
        sim.AdvanceTime(8192us * 3);  // six blocks
        // Three periods make six blocks. The short read takes one, and the next two take two each,
        // which is five. The sixth block cannot fill the fourth two-block read, so only three
        // completions arrive.
        const auto c = reader.Completions();
        // The short one and the two after it carry five blocks without a gap.
        ASSERT_EQ(c.size(), 3u);
        EXPECT_EQ(c[0].length, kBytes / 2);
        EXPECT_EQ(c[1].length, kBytes);
        EXPECT_EQ(ExpectCounter(reader.Data(), 0), 5 * 1024);
        // Stops resubmission from the completion handler, so no new reads are queued while this
        // scope ends.
        reader.Stop();
    }
    {
        SimReceiver sim(Simulated());
        auto h = Boot(sim, 0, 1);
        StartStream(*h);
        Reader reader(*h, kBytes, 4);
        // The next transfer fails with kError and carries no bytes. The read after it completes
        // normally in the second period.
        sim.Inject(0, SimFault::kTransferError);
        sim.AdvanceTime(8192us * 2);
        const auto c = reader.Completions();
        ASSERT_EQ(c.size(), 2u);
        EXPECT_EQ(c[0].status, UsbStatus::kError);
        EXPECT_EQ(c[0].length, 0u);
        EXPECT_EQ(c[1].status, UsbStatus::kOk);
        reader.Stop();
    }
    {
        SimReceiver sim(Simulated());
        auto h = Boot(sim, 0, 1);
        StartStream(*h);
        // Without resubmission exactly four reads are ever in flight, so four completions is the
        // final count.
        Reader reader(*h, kBytes, 4, false);
        sim.Inject(0, SimFault::kSlowCompletion, 100);
        sim.AdvanceTime(8192us * 2);
        EXPECT_TRUE(reader.Completions().empty()) << "the slow one holds back those behind it";
        sim.AdvanceTime(100ms);
        const auto c = reader.Completions();
        ASSERT_EQ(c.size(), 4u);
        // The delayed transfer also holds the ones behind it, and all four are delivered in
        // submission order, tags 0 to 3.
        for (std::size_t i = 0; i < c.size(); ++i) EXPECT_EQ(c[i].tag, i);
    }
    {
        SimReceiver sim(Simulated());
        auto h = Boot(sim, 0, 1);
        StartStream(*h);
        Reader reader(*h, kBytes, 4, false);
        sim.AdvanceTime(8192us);
        // Read 0 has already completed with data. The stall ends the three still in flight with
        // kStall, and AdvanceTime(0ms) delivers them without producing a block.
        sim.Inject(0, SimFault::kStall);
        sim.AdvanceTime(0ms);
        auto c = reader.Completions();
        ASSERT_EQ(c.size(), 4u);
        EXPECT_EQ(c[0].status, UsbStatus::kOk);
        for (int i = 1; i < 4; ++i) EXPECT_EQ(c[i].status, UsbStatus::kStall);
        Bytes buffer(kBytes);
        // While halted, a submission is still accepted but completes with kStall. Tags 9 and 10
        // lie beyond the Reader's buffers, so it records them without copying data or
        // resubmitting.
        EXPECT_EQ(h->SubmitBulkRead(kUsbStreamEndpoint, buffer, 9), UsbStatus::kOk);
        sim.AdvanceTime(0ms);
        EXPECT_EQ(reader.Completions().back().status, UsbStatus::kStall);
        // Clearing the halt lets tag 10 fill after one more period.
        EXPECT_EQ(h->ClearHalt(kUsbStreamEndpoint), UsbStatus::kOk);
        EXPECT_EQ(h->SubmitBulkRead(kUsbStreamEndpoint, buffer, 10), UsbStatus::kOk);
        sim.AdvanceTime(8192us);
        c = reader.Completions();
        EXPECT_EQ(c.back().tag, 10u);
        EXPECT_EQ(c.back().status, UsbStatus::kOk);
    }
    {
        SimReceiver sim(Simulated());
        Events events;
        events.Watch(sim);
        auto h = Boot(sim, 0, 1);
        StartStream(*h);
        Reader reader(*h, kBytes, 4);
        // Read 0 completes and is resubmitted, which leaves four in flight. Unplugging ends those
        // four with kNoDevice, for five completions in all.
        sim.AdvanceTime(8192us);
        sim.Unplug(0);
        sim.AdvanceTime(0ms);
        const auto c = reader.Completions();
        ASSERT_EQ(c.size(), 5u);
        for (int i = 1; i < 5; ++i) EXPECT_EQ(c[i].status, UsbStatus::kNoDevice);
        EXPECT_EQ(events.Hotplug().back(), (std::pair<std::string, bool>{"sim:1", false}));
        // The handle outlives the device, and every call on it then reports kNoDevice.
        EXPECT_EQ(Send(*h, {0x53}), UsbStatus::kNoDevice);
        EXPECT_TRUE(sim.ListReceivers().empty());
    }
}

TEST(SimReceiver, ReplyFaultsAndCommandsOnALoader) {
    SimReceiver sim(Simulated());
    std::unique_ptr<UsbDeviceHandle> loader;
    // Before the image is loaded the device is only the loader, and its command pipe answers
    // kError.
    ASSERT_EQ(sim.Open("sim:1", loader), UsbStatus::kOk);
    EXPECT_EQ(Send(*loader, {0x53}), UsbStatus::kError);
    loader.reset();
    auto h = Boot(sim, 0, 0);
    // The command is accepted, but only its reply read times out. The next command gets its reply,
    // so the fault covers one reply.
    sim.Inject(0, SimFault::kReplyTimeout);
    EXPECT_EQ(Send(*h, {0x53, 0x00}), UsbStatus::kOk);
    Bytes buffer(2);
    std::size_t n = 0;
    EXPECT_EQ(h->BulkRead(kUsbReplyEndpoint, buffer, kTimeoutMs, n), UsbStatus::kTimeout);
    EXPECT_EQ(Send(*h, {0x53, 0x00}), UsbStatus::kOk);
    EXPECT_EQ(h->BulkRead(kUsbReplyEndpoint, buffer, kTimeoutMs, n), UsbStatus::kOk);
    EXPECT_EQ(h->BulkWrite(0x02, buffer, kTimeoutMs, n), UsbStatus::kInvalid);

    // The injected value appears as the reply's second byte. With 3 the reply carries a zero byte;
    // with 1 it carries the serial byte.
    sim.Inject(0, SimFault::kEepromStatus, 3);
    Send(*h, {0x86, 0x08, 0x00, 0x01});
    EXPECT_EQ(Reply(*h), (Bytes{0x86, 0x03, 0x00}));
    sim.Inject(0, SimFault::kEepromStatus, 1);
    Send(*h, {0x86, 0x08, 0x00, 0x01});
    EXPECT_EQ(Reply(*h), (Bytes{0x86, 0x01, 0xE9}));  // serial 1001, low byte
    // Each injected FPGA status comes back as the byte after 0x42.
    for (int status : {17, 18, 7}) {
        sim.Inject(0, SimFault::kFpgaStatus, status);
        Send(*h, {0x42});
        EXPECT_EQ(Reply(*h), (Bytes{0x42, static_cast<std::uint8_t>(status)}));
    }
    // Asynchronous reads are refused on the reply endpoint.
    EXPECT_EQ(h->SubmitBulkRead(kUsbReplyEndpoint, buffer, 0), UsbStatus::kInvalid);
}

TEST(SimReceiver, CancelAndCloseEndTheReadsInFlight) {
    SimReceiver sim(Simulated());
    auto h = Boot(sim, 0, 0);
    StartStream(*h);
    {
        // Three one-block reads without resubmission: one period completes read 0, and cancelling
        // ends reads 1 and 2 with kCancelled.
        Reader reader(*h, kSimBlockBytes, 3, false);
        sim.AdvanceTime(8192us);
        h->CancelReads();
        sim.AdvanceTime(0ms);
        const auto c = reader.Completions();
        ASSERT_EQ(c.size(), 3u);
        EXPECT_EQ(c[0].status, UsbStatus::kOk);
        EXPECT_EQ(c[1].status, UsbStatus::kCancelled);
        EXPECT_EQ(c[2].status, UsbStatus::kCancelled);
        EXPECT_EQ(c[2].tag, 2u);
    }
    // Closing with reads in flight: no handler runs afterwards, and the device is free.
    Reader reader(*h, kSimBlockBytes, 4);
    sim.AdvanceTime(8192us);
    // The handle is closed while reads are in flight. A further second must add no completions,
    // and the device must show as not open.
    h.reset();
    const auto before = reader.Completions().size();
    sim.AdvanceTime(1s);
    EXPECT_EQ(reader.Completions().size(), before);
    EXPECT_FALSE(sim.State(0).open);
}

TEST(SimReceiver, FifoOverflowIsCountedAndLeavesAGap) {
    SimReceiver sim(Simulated());
    auto h = Boot(sim, 0, 0);
    StartStream(*h);
    sim.AdvanceTime(1s);  // 122 blocks at 8.192 ms; the 64 KiB FIFO keeps 10
    const auto state = sim.State(0);
    EXPECT_EQ(state.blocksProduced, 122u);
    // Of the 122 blocks the FIFO keeps 10, so 122 - 10 = 112 are dropped.
    EXPECT_EQ(state.droppedBlocks, 112u);
    // A single read of 11 blocks takes the 10 kept blocks and then the one block produced in the
    // next period.
    Reader reader(*h, 11 * kSimBlockBytes, 1, false);
    sim.AdvanceTime(8192us);
    ASSERT_EQ(reader.Completions().size(), 1u);
    const Bytes data = reader.Data();
    // The kept blocks are the oldest, counter 0 up to 10 * 1024.
    EXPECT_EQ(ExpectCounter(Bytes(data.begin(), data.begin() + 10 * kSimBlockBytes), 0), 10 * 1024);
    // Block 122 starts at 122 * 1024, so the gap shows as a jump in the counter with no damaged
    // samples.
    EXPECT_EQ(ExpectCounter(Bytes(data.begin() + 10 * kSimBlockBytes, data.end()), 122 * 1024), 123 * 1024);
}

}  // namespace
}  // namespace platform
