#include "platform/usb/sim_receiver.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/usb/sim_bitstreams.h"
#include "platform/usb/sim_stream.h"
#include "testsupport/dsp_measure.h"

namespace platform {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

const SimFirmwareImage kImage = {{0x0AC0, Bytes(10, 0x5A)}, {0x07F0, Bytes(16, 0xC3)}};
constexpr int kTimeoutMs = 1000;

std::int32_t Get24(const std::uint8_t* p) {
    const std::int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
    return v >= (1 << 23) ? v - (1 << 24) : v;
}

SimReceiverOptions Simulated(int devices = 1) {
    SimReceiverOptions o;
    o.deviceCount = devices;
    o.clock = SimClockMode::kSimulated;
    o.firmware = kImage;
    return o;
}

UsbStatus Load(UsbDeviceHandle& h, std::uint16_t address, const Bytes& data) {
    return h.ControlOut(0x40, 0xA0, address, 0, data, kTimeoutMs);
}

UsbStatus Send(UsbDeviceHandle& h, const Bytes& bytes) {
    std::size_t n = 0;
    return h.BulkWrite(kUsbCommandEndpoint, bytes, kTimeoutMs, n);
}

Bytes Reply(UsbDeviceHandle& h) {
    Bytes buffer(64);
    std::size_t n = 0;
    if (h.BulkRead(kUsbReplyEndpoint, buffer, kTimeoutMs, n) != UsbStatus::kOk) return {};
    buffer.resize(n);
    return buffer;
}

// Records what the event thread delivers.
struct Events {
    std::mutex mutex;
    std::vector<UsbCompletion> completions;
    std::vector<std::pair<std::string, bool>> hotplug;  // path, arrived
    std::vector<std::uint16_t> hotplugProducts;

    std::vector<UsbCompletion> Completions() {
        std::lock_guard<std::mutex> hold(mutex);
        return completions;
    }
    std::vector<std::pair<std::string, bool>> Hotplug() {
        std::lock_guard<std::mutex> hold(mutex);
        return hotplug;
    }
    void Watch(SimReceiver& sim) {
        sim.SetHotplugHandler([this](const UsbDeviceInfo& info, bool arrived) {
            std::lock_guard<std::mutex> hold(mutex);
            hotplug.emplace_back(info.path, arrived);
            hotplugProducts.push_back(info.productId);
        });
    }
};

// Loads the image through the loader, lets the device come back, opens it and configures
// the FPGA for `rate`.
std::unique_ptr<UsbDeviceHandle> Boot(SimReceiver& sim, int device, int rate) {
    const std::string path = "sim:" + std::to_string(device + 1);
    std::unique_ptr<UsbDeviceHandle> loader;
    EXPECT_EQ(sim.Open(path, loader), UsbStatus::kOk);
    Load(*loader, 0xE600, {1});
    for (const auto& s : kImage) Load(*loader, s.address, s.bytes);
    Load(*loader, 0xE600, {0});
    loader.reset();
    sim.AdvanceTime(50ms);
    std::unique_ptr<UsbDeviceHandle> h;
    EXPECT_EQ(sim.Open(path, h), UsbStatus::kOk);
    if (!h) return h;
    Send(*h, {0x31});
    const auto stream = SimBitstream(rate);
    for (std::size_t at = 0; at < stream.size(); at += 63) {
        Bytes packet{0x20};
        packet.insert(packet.end(), stream.begin() + at, stream.begin() + std::min(at + 63, stream.size()));
        Send(*h, packet);
    }
    Send(*h, {0x42});
    EXPECT_EQ(Reply(*h), (Bytes{0x42, 0x01}));
    return h;
}

void StartStream(UsbDeviceHandle& h, std::uint32_t word = 0, std::uint8_t flags = 0x01) {
    Send(h, {0x53, flags, static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
             static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)});
    Reply(h);
}

// Keeps `count` reads of `bytes` in flight, appends complete ones to `data` and resubmits
// each as it completes (as the receiver library's stream does).
class Reader {
public:
    Reader(UsbDeviceHandle& h, std::size_t bytes, int count, bool resubmit = true)
        : h_(h), buffers_(count, Bytes(bytes)), resubmit_(resubmit) {
        h_.SetCompletionHandler([this](const UsbCompletion& c) { OnCompletion(c); });
        for (int i = 0; i < count; ++i) EXPECT_EQ(h_.SubmitBulkRead(kUsbStreamEndpoint, buffers_[i], i), UsbStatus::kOk);
    }
    std::vector<UsbCompletion> Completions() {
        std::lock_guard<std::mutex> hold(mutex_);
        return completions_;
    }
    // Waits (generously) until `count` completions have arrived.
    bool WaitFor(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return completions_.size() >= count; });
    }
    Bytes Data() {
        std::lock_guard<std::mutex> hold(mutex_);
        return data_;
    }
    void Stop() {
        std::lock_guard<std::mutex> hold(mutex_);
        resubmit_ = false;
    }

private:
    void OnCompletion(const UsbCompletion& c) {
        std::lock_guard<std::mutex> hold(mutex_);
        completions_.push_back(c);
        arrived_.notify_all();
        if (c.tag >= buffers_.size()) return;  // a read the test submitted itself
        if (c.status == UsbStatus::kOk)
            data_.insert(data_.end(), buffers_[c.tag].begin(), buffers_[c.tag].begin() + c.length);
        if (resubmit_ && c.status == UsbStatus::kOk)
            h_.SubmitBulkRead(kUsbStreamEndpoint, buffers_[c.tag], c.tag);
    }

    UsbDeviceHandle& h_;
    std::vector<Bytes> buffers_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    bool resubmit_;
    std::vector<UsbCompletion> completions_;
    Bytes data_;
};

// Checks that `data` holds the counter from `first` on without a gap; returns the next index.
std::int64_t ExpectCounter(const Bytes& data, std::int64_t first) {
    for (std::size_t i = 0; i + 6 <= data.size(); i += 6, ++first) {
        const std::int32_t expected = static_cast<std::int32_t>(first & ((1 << 23) - 1));
        if (Get24(&data[i]) != expected || Get24(&data[i + 3]) != -expected) {
            ADD_FAILURE() << "sample " << i / 6 << ": " << Get24(&data[i]) << " for " << expected;
            return -1;
        }
    }
    return first;
}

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
        for (int s = 0; s < c.seconds; ++s) sim.AdvanceTime(1s);
        const double expected = 125000.0 * (1 << c.rate) * c.seconds;  // samples
        const double got = static_cast<double>(reader.Data().size() / 6);
        // Whole transfers only: at most one transfer short of the exact count.
        EXPECT_LE(got, expected) << c.rate;
        EXPECT_GT(got, expected - (1024 << c.rate)) << c.rate;
        EXPECT_EQ(sim.State(0).droppedBlocks, 0u);
        reader.Stop();
    }
}

TEST(SimReceiver, FifoOverflowIsCountedAndLeavesAGap) {
    SimReceiver sim(Simulated());
    auto h = Boot(sim, 0, 0);
    StartStream(*h);
    sim.AdvanceTime(1s);  // 122 blocks at 8.192 ms; the 64 KiB FIFO keeps 10
    const auto state = sim.State(0);
    EXPECT_EQ(state.blocksProduced, 122u);
    EXPECT_EQ(state.droppedBlocks, 112u);
    Reader reader(*h, 11 * kSimBlockBytes, 1, false);
    sim.AdvanceTime(8192us);
    ASSERT_EQ(reader.Completions().size(), 1u);
    const Bytes data = reader.Data();
    EXPECT_EQ(ExpectCounter(Bytes(data.begin(), data.begin() + 10 * kSimBlockBytes), 0), 10 * 1024);
    EXPECT_EQ(ExpectCounter(Bytes(data.begin() + 10 * kSimBlockBytes, data.end()), 122 * 1024), 123 * 1024);
}

TEST(SimReceiver, InjectedStreamFaultsDoWhatTheySay) {
    constexpr std::size_t kBytes = 2 * kSimBlockBytes;  // rate 1: one transfer per 8.192 ms
    {
        SimReceiver sim(Simulated());
        auto h = Boot(sim, 0, 1);
        StartStream(*h);
        Reader reader(*h, kBytes, 4);
        sim.Inject(0, SimFault::kShortTransfer);
        sim.AdvanceTime(8192us * 3);  // six blocks
        const auto c = reader.Completions();
        // The short one and the two after it carry five blocks without a gap.
        ASSERT_EQ(c.size(), 3u);
        EXPECT_EQ(c[0].length, kBytes / 2);
        EXPECT_EQ(c[1].length, kBytes);
        EXPECT_EQ(ExpectCounter(reader.Data(), 0), 5 * 1024);
        reader.Stop();
    }
    {
        SimReceiver sim(Simulated());
        auto h = Boot(sim, 0, 1);
        StartStream(*h);
        Reader reader(*h, kBytes, 4);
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
        Reader reader(*h, kBytes, 4, false);
        sim.Inject(0, SimFault::kSlowCompletion, 100);
        sim.AdvanceTime(8192us * 2);
        EXPECT_TRUE(reader.Completions().empty()) << "the slow one holds back those behind it";
        sim.AdvanceTime(100ms);
        const auto c = reader.Completions();
        ASSERT_EQ(c.size(), 4u);
        for (std::size_t i = 0; i < c.size(); ++i) EXPECT_EQ(c[i].tag, i);
    }
    {
        SimReceiver sim(Simulated());
        auto h = Boot(sim, 0, 1);
        StartStream(*h);
        Reader reader(*h, kBytes, 4, false);
        sim.AdvanceTime(8192us);
        sim.Inject(0, SimFault::kStall);
        sim.AdvanceTime(0ms);
        auto c = reader.Completions();
        ASSERT_EQ(c.size(), 4u);
        EXPECT_EQ(c[0].status, UsbStatus::kOk);
        for (int i = 1; i < 4; ++i) EXPECT_EQ(c[i].status, UsbStatus::kStall);
        Bytes buffer(kBytes);
        EXPECT_EQ(h->SubmitBulkRead(kUsbStreamEndpoint, buffer, 9), UsbStatus::kOk);
        sim.AdvanceTime(0ms);
        EXPECT_EQ(reader.Completions().back().status, UsbStatus::kStall);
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
        sim.AdvanceTime(8192us);
        sim.Unplug(0);
        sim.AdvanceTime(0ms);
        const auto c = reader.Completions();
        ASSERT_EQ(c.size(), 5u);
        for (int i = 1; i < 5; ++i) EXPECT_EQ(c[i].status, UsbStatus::kNoDevice);
        EXPECT_EQ(events.Hotplug().back(), (std::pair<std::string, bool>{"sim:1", false}));
        EXPECT_EQ(Send(*h, {0x53}), UsbStatus::kNoDevice);
        EXPECT_TRUE(sim.ListReceivers().empty());
    }
}

TEST(SimReceiver, ReplyTimeoutAndCommandsOnALoader) {
    SimReceiver sim(Simulated());
    std::unique_ptr<UsbDeviceHandle> loader;
    ASSERT_EQ(sim.Open("sim:1", loader), UsbStatus::kOk);
    EXPECT_EQ(Send(*loader, {0x53}), UsbStatus::kError);
    loader.reset();
    auto h = Boot(sim, 0, 0);
    sim.Inject(0, SimFault::kReplyTimeout);
    EXPECT_EQ(Send(*h, {0x53, 0x00}), UsbStatus::kOk);
    Bytes buffer(2);
    std::size_t n = 0;
    EXPECT_EQ(h->BulkRead(kUsbReplyEndpoint, buffer, kTimeoutMs, n), UsbStatus::kTimeout);
    EXPECT_EQ(Send(*h, {0x53, 0x00}), UsbStatus::kOk);
    EXPECT_EQ(h->BulkRead(kUsbReplyEndpoint, buffer, kTimeoutMs, n), UsbStatus::kOk);
    EXPECT_EQ(h->BulkWrite(0x02, buffer, kTimeoutMs, n), UsbStatus::kInvalid);
    EXPECT_EQ(h->SubmitBulkRead(kUsbReplyEndpoint, buffer, 0), UsbStatus::kInvalid);
}

TEST(SimReceiver, CancelAndCloseEndTheReadsInFlight) {
    SimReceiver sim(Simulated());
    auto h = Boot(sim, 0, 0);
    StartStream(*h);
    {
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
    h.reset();
    const auto before = reader.Completions().size();
    sim.AdvanceTime(1s);
    EXPECT_EQ(reader.Completions().size(), before);
    EXPECT_FALSE(sim.State(0).open);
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
    Send(*h, {0x31});
    const auto stream = SimBitstream(4);
    for (std::size_t at = 0; at < stream.size(); at += 63) {
        Bytes packet{0x20};
        packet.insert(packet.end(), stream.begin() + at, stream.begin() + std::min(at + 63, stream.size()));
        Send(*h, packet);
    }
    Send(*h, {0x42});
    ASSERT_EQ(Reply(*h), (Bytes{0x42, 0x01}));
    StartStream(*h);
    Reader reader(*h, 16 * kSimBlockBytes, 8);
    // 16 transfers of 8.192 ms each at 2000 kS/s.
    ASSERT_TRUE(reader.WaitFor(16));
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
