#pragma once

// What the simulated receiver's threaded tests share: a simulated-clock receiver, a boot
// through the loader and the FPGA, and a reader that keeps stream reads in flight.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/usb/sim_bitstreams.h"
#include "platform/usb/sim_receiver.h"
#include "platform/usb/sim_stream.h"

namespace platform::simtest {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

inline const SimFirmwareImage kImage = {{0x0AC0, Bytes(10, 0x5A)}, {0x07F0, Bytes(16, 0xC3)}};
constexpr int kTimeoutMs = 1000;

inline std::int32_t Get24(const std::uint8_t* p) {
    const std::int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
    return v >= (1 << 23) ? v - (1 << 24) : v;
}

inline SimReceiverOptions Simulated(int devices = 1) {
    SimReceiverOptions o;
    o.deviceCount = devices;
    o.clock = SimClockMode::kSimulated;
    o.firmware = kImage;
    return o;
}

inline UsbStatus Load(UsbDeviceHandle& h, std::uint16_t address, const Bytes& data) {
    return h.ControlOut(0x40, 0xA0, address, 0, data, kTimeoutMs);
}

inline UsbStatus Send(UsbDeviceHandle& h, const Bytes& bytes) {
    std::size_t n = 0;
    return h.BulkWrite(kUsbCommandEndpoint, bytes, kTimeoutMs, n);
}

inline Bytes Reply(UsbDeviceHandle& h) {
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

// Configures the FPGA for `rate` with the simulator's bitstream in 63-byte packets.
inline void LoadFpga(UsbDeviceHandle& h, int rate) {
    Send(h, {0x31});
    const auto stream = SimBitstream(rate);
    for (std::size_t at = 0; at < stream.size(); at += 63) {
        const std::size_t n = std::min<std::size_t>(63, stream.size() - at);
        Bytes packet(1 + n, 0x20);
        std::copy_n(stream.begin() + at, n, packet.begin() + 1);
        Send(h, packet);
    }
    Send(h, {0x42});
    EXPECT_EQ(Reply(h), (Bytes{0x42, 0x01}));
}

// Loads the image through the loader, lets the device come back, opens it and configures
// the FPGA for `rate`.
inline std::unique_ptr<UsbDeviceHandle> Boot(SimReceiver& sim, int device, int rate) {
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
    LoadFpga(*h, rate);
    return h;
}

inline void StartStream(UsbDeviceHandle& h, std::uint32_t word = 0, std::uint8_t flags = 0x01) {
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
    // Bytes of the complete reads, also when their data are not kept.
    std::size_t ByteCount() {
        std::lock_guard<std::mutex> hold(mutex_);
        return bytes_;
    }
    // Long runs count bytes only.
    void DropData() {
        std::lock_guard<std::mutex> hold(mutex_);
        keep_ = false;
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
        if (c.status == UsbStatus::kOk) bytes_ += c.length;
        if (c.status == UsbStatus::kOk && keep_)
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
    std::size_t bytes_ = 0;
    bool keep_ = true;
};

// Checks that `data` holds the counter from `first` on without a gap; returns the next index.
inline std::int64_t ExpectCounter(const Bytes& data, std::int64_t first) {
    for (std::size_t i = 0; i + 6 <= data.size(); i += 6, ++first) {
        const std::int32_t expected = static_cast<std::int32_t>(first & ((1 << 23) - 1));
        if (Get24(&data[i]) != expected || Get24(&data[i + 3]) != -expected) {
            ADD_FAILURE() << "sample " << i / 6 << ": " << Get24(&data[i]) << " for " << expected;
            return -1;
        }
    }
    return first;
}

}  // namespace platform::simtest
