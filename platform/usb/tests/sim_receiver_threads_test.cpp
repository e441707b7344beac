#include "platform/usb/sim_receiver.h"

#include <gtest/gtest.h>

#include "platform/usb/tests/sim_harness.h"
#include "testsupport/dsp_measure.h"

namespace platform {
namespace {

using namespace simtest;
using namespace std::chrono_literals;

TEST(SimReceiver, ListsNineDevicesInBusOrderAndHoldsEachForOneOwner) {
    SimReceiver sim(Simulated(9));
    const auto list = sim.ListReceivers();
    ASSERT_EQ(list.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(list[i].path, "sim:" + std::to_string(i + 1));
        EXPECT_EQ(list[i].vendorId, kReceiverVendorId);
        EXPECT_EQ(list[i].productId, kReceiverLoaderProductId);
    }
    std::unique_ptr<UsbDeviceHandle> a, b;
    ASSERT_EQ(sim.Open("sim:4", a), UsbStatus::kOk);
    EXPECT_EQ(sim.Open("sim:4", b), UsbStatus::kBusy);
    EXPECT_EQ(sim.Open("sim:10", b), UsbStatus::kNotFound);
    std::string product, maker;
    EXPECT_EQ(a->ProductString(product), UsbStatus::kOk);
    EXPECT_EQ(a->ManufacturerString(maker), UsbStatus::kOk);
    EXPECT_FALSE(product.empty());
    EXPECT_FALSE(maker.empty());
    a.reset();
    EXPECT_EQ(sim.Open("sim:4", b), UsbStatus::kOk);
    // Each unit answers with its own serial.
    auto h = Boot(sim, 6, 0);
    Send(*h, {0x86, 0x08, 0x00, 0x02});
    EXPECT_EQ(Reply(*h), (Bytes{0x86, 0x01, 0xEF, 0x03}));  // 1007
}

TEST(SimReceiver, ReleasedImageReEnumeratesRunningAfterTheDelay) {
    SimReceiverOptions options = Simulated(2);
    options.renumerationDelayMs = 200;
    SimReceiver sim(options);
    Events events;
    events.Watch(sim);
    std::unique_ptr<UsbDeviceHandle> h;
    ASSERT_EQ(sim.Open("sim:1", h), UsbStatus::kOk);
    Load(*h, 0xE600, {1});
    for (const auto& s : kImage) EXPECT_EQ(Load(*h, s.address, s.bytes), UsbStatus::kOk);
    EXPECT_EQ(Load(*h, 0xE600, {0}), UsbStatus::kOk);
    // The device has left: the handle is dead, the bus shows only the other unit.
    EXPECT_EQ(Load(*h, 0xE600, {1}), UsbStatus::kNoDevice);
    sim.AdvanceTime(199ms);
    EXPECT_EQ(sim.ListReceivers().size(), 1u);
    EXPECT_EQ(events.Hotplug(), (std::vector<std::pair<std::string, bool>>{{"sim:1", false}}));
    sim.AdvanceTime(1ms);
    const auto list = sim.ListReceivers();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].IsRunning());
    EXPECT_EQ(events.Hotplug(), (std::vector<std::pair<std::string, bool>>{{"sim:1", false}, {"sim:1", true}}));
    EXPECT_EQ(events.hotplugProducts.back(), kReceiverRunningProductId);
    h.reset();
    ASSERT_EQ(sim.Open("sim:1", h), UsbStatus::kOk);
    EXPECT_EQ(Send(*h, {0x53}), UsbStatus::kOk);

    // Other content: the CPU runs, nothing happens, the loader stays and its pipes stay dead.
    std::unique_ptr<UsbDeviceHandle> g;
    ASSERT_EQ(sim.Open("sim:2", g), UsbStatus::kOk);
    Load(*g, 0xE600, {1});
    Load(*g, 0x0AC0, Bytes(10, 0x5A));
    Load(*g, 0xE600, {0});
    sim.AdvanceTime(1s);
    EXPECT_EQ(Send(*g, {0x53}), UsbStatus::kError);
    EXPECT_FALSE(sim.ListReceivers()[1].IsRunning());
    EXPECT_EQ(events.Hotplug().size(), 2u);
    // A RAM write while it runs stalls.
    EXPECT_EQ(Load(*g, 0x0000, {1}), UsbStatus::kStall);
    EXPECT_EQ(sim.Ram(1)[0x0AC0], 0x5A);
}

TEST(SimReceiver, DeviceThatDoesNotComeBackStaysAway) {
    SimReceiver sim(Simulated());
    sim.Inject(0, SimFault::kNoReArrival);
    std::unique_ptr<UsbDeviceHandle> h;
    ASSERT_EQ(sim.Open("sim:1", h), UsbStatus::kOk);
    Load(*h, 0xE600, {1});
    for (const auto& s : kImage) Load(*h, s.address, s.bytes);
    Load(*h, 0xE600, {0});
    sim.AdvanceTime(60s);
    EXPECT_TRUE(sim.ListReceivers().empty());
    h.reset();
    sim.Plug(0);
    ASSERT_EQ(sim.ListReceivers().size(), 1u);
    EXPECT_FALSE(sim.ListReceivers()[0].IsRunning());
}

TEST(SimReceiver, CounterStreamIsBitExactAcrossTransfersAtEveryRate) {
    for (int rate = 0; rate < 5; ++rate) {
        SimReceiver sim(Simulated());
        auto h = Boot(sim, 0, rate);
        StartStream(*h);
        const std::size_t bytes = kSimBlockBytes << rate;
        Reader reader(*h, bytes, 8);
        // 40 transfers' worth of time.
        sim.AdvanceTime(std::chrono::microseconds(40 * 8192 * 1000 / 1000));
        const auto completions = reader.Completions();
        ASSERT_EQ(completions.size(), 40u) << rate;
        for (std::size_t i = 0; i < completions.size(); ++i) {
            EXPECT_EQ(completions[i].tag, i % 8);
            EXPECT_EQ(completions[i].length, bytes);
        }
        EXPECT_EQ(ExpectCounter(reader.Data(), 0), 40 * 1024 << rate);
        EXPECT_EQ(sim.State(0).droppedBlocks, 0u);
        reader.Stop();
    }
}

TEST(SimReceiver, PacedRateHoldsOverASimulatedMinute) {
    struct PaceCase {
        int rate;
        int seconds;
    };
    for (const auto& c : {PaceCase{0, 60}, PaceCase{4, 3}}) {
        SimReceiver sim(Simulated());
        auto h = Boot(sim, 0, c.rate);
        StartStream(*h);
        const std::size_t bytes = kSimBlockBytes << c.rate;
        Reader reader(*h, bytes, 8);
        reader.DropData();
        for (int s = 0; s < c.seconds; ++s) sim.AdvanceTime(1s);
        const double expected = 125000.0 * (1 << c.rate) * c.seconds;  // samples
        const double got = static_cast<double>(reader.ByteCount() / 6);
        // Whole transfers only: at most one transfer short of the exact count.
        EXPECT_LE(got, expected) << c.rate;
        EXPECT_GT(got, expected - (1024 << c.rate)) << c.rate;
        EXPECT_EQ(sim.State(0).droppedBlocks, 0u);
        reader.Stop();
    }
}

TEST(SimReceiver, FrontEndCommandsReachTheScene) {
    SimReceiver sim(Simulated());
    SimScene scene;
    scene.carriers = {SimCarrier{14010000, -20}};
    sim.UseScene(0, scene);
    auto h = Boot(sim, 0, 2);
    Send(*h, {0x64, 0x1A});                          // attenuator code 1: 10 dB
    StartStream(*h, 0x2CCCCCCDu, 0x05);              // 14 MHz (to 0.02 Hz), preamplifier on
    Reader reader(*h, 4 * kSimBlockBytes, 8);
    sim.AdvanceTime(8192us * 4);
    reader.Stop();
    const Bytes data = reader.Data();
    ASSERT_EQ(data.size(), 16 * kSimBlockBytes);
    std::vector<Vsp64fc> x;
    for (std::size_t i = 0; i < data.size(); i += 6) x.push_back({Get24(&data[i]) / 8388608.0, Get24(&data[i + 3]) / 8388608.0});
    const auto tone = testsupport::measureTone(x, 500000);
    EXPECT_NEAR(tone.frequencyHz, 14010000 - sim.State(0).loHz, 0.01 * 500000 / x.size());
    EXPECT_NEAR(tone.levelDb, -20 - 10 + kSimPreamplifierDb, 0.1);
}

TEST(SimReceiver, SynchronousStreamReadsAndTheUnpacedStream) {
    SimReceiverOptions options = Simulated();
    options.paced = false;
    SimReceiver sim(options);
    auto h = Boot(sim, 0, 4);
    StartStream(*h);
    Bytes buffer(3 * kSimBlockBytes);
    std::size_t n = 0;
    EXPECT_EQ(h->BulkRead(kUsbStreamEndpoint, buffer, kTimeoutMs, n), UsbStatus::kOk);
    EXPECT_EQ(n, buffer.size());
    EXPECT_EQ(ExpectCounter(buffer, 0), 3 * 1024);
    {
        // Unpaced: reads fill as soon as they are in flight, with no time passing.
        Reader reader(*h, 16 * kSimBlockBytes, 8, false);
        ASSERT_TRUE(reader.WaitFor(8));
        EXPECT_EQ(ExpectCounter(reader.Data(), 3 * 1024), 3 * 1024 + 8 * 16 * 1024);
    }

    // Paced with the clock standing still, a synchronous read times out with nothing.
    SimReceiver paced(Simulated());
    auto p = Boot(paced, 0, 0);
    StartStream(*p);
    EXPECT_EQ(p->BulkRead(kUsbStreamEndpoint, buffer, 20, n), UsbStatus::kTimeout);
    EXPECT_EQ(n, 0u);
}

TEST(SimReceiver, RealClockStreamsAndReEnumerates) {
    SimReceiverOptions options;
    options.firmware = kImage;
    options.renumerationDelayMs = 5;
    SimReceiver sim(options);
    std::mutex mutex;
    std::condition_variable changed;
    bool arrived = false;
    sim.SetHotplugHandler([&](const UsbDeviceInfo& info, bool in) {
        std::lock_guard<std::mutex> hold(mutex);
        arrived |= in && info.IsRunning();
        changed.notify_all();
    });
    std::unique_ptr<UsbDeviceHandle> h;
    ASSERT_EQ(sim.Open("sim:1", h), UsbStatus::kOk);
    Load(*h, 0xE600, {1});
    for (const auto& s : kImage) Load(*h, s.address, s.bytes);
    Load(*h, 0xE600, {0});
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return arrived; }));
    }
    h.reset();
    ASSERT_EQ(sim.Open("sim:1", h), UsbStatus::kOk);
    LoadFpga(*h, 4);
    StartStream(*h);
    const std::uint64_t wokenBefore = sim.EventWakeUps();
    Reader reader(*h, 16 * kSimBlockBytes, 8);
    // 16 transfers of 8.192 ms each at 2000 kS/s.
    ASSERT_TRUE(reader.WaitFor(16));
    // The event thread sleeps until the block that completes a read, not from block to block
    // (16 per read): about one wake-up per read, twice that at most.
    EXPECT_LE(sim.EventWakeUps() - wokenBefore, 2 * reader.Completions().size());
    reader.Stop();
    h.reset();  // the clock runs on: no read may still be filling the reader's buffers
    // A busy machine may fall behind real time and overflow the FIFO, so only whole blocks
    // may be missing: each block is a run of the counter, later blocks start later.
    const Bytes data = reader.Data();
    ASSERT_GE(data.size(), 16 * 16 * kSimBlockBytes);
    std::int64_t next = 0;
    for (std::size_t at = 0; at < data.size(); at += kSimBlockBytes) {
        const std::int64_t first = Get24(&data[at]);
        EXPECT_EQ(first % 1024, 0);
        EXPECT_GE(first, next);
        next = ExpectCounter(Bytes(data.begin() + at, data.begin() + at + kSimBlockBytes), first);
    }
}

}  // namespace
}  // namespace platform
