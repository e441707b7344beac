#pragma once

// The engine room of LibusbBackend: the libusb context, the event thread, the queue of
// deliveries and the reads in flight of every open handle. One mutex guards the queue and
// the handles' read lists; handlers run on the event thread with it released.

#include <libusb.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/usb/receiver_identities.h"
#include "platform/usb/usb_backend.h"

namespace platform {

UsbStatus StatusOfLibusbError(int error);

struct LibusbHandleState;
class LibusbBus;

// One asynchronous read: its libusb transfer and, once it has ended, its result.
struct LibusbRead {
    LibusbBus* bus = nullptr;
    LibusbHandleState* state = nullptr;
    libusb_transfer* transfer = nullptr;
    UsbCompletion result;
    bool done = false;
};

struct LibusbHandleState {
    libusb_device_handle* device = nullptr;
    std::uint8_t productIndex = 0;       // string descriptor indices, 0: none
    std::uint8_t manufacturerIndex = 0;
    UsbCompletionHandler handler;
    std::deque<std::unique_ptr<LibusbRead>> reads;  // in submission order until delivered
    bool closed = false;
};

class LibusbBus {
public:
    LibusbBus(libusb_context* context, std::vector<UsbIdentity> identities);
    ~LibusbBus();  // frees the libusb context; the event thread has been stopped

    // Registers for hotplug reports (unless `pollOnly` or unsupported: then takes the first
    // poll) and starts the event thread.
    void Start(bool pollOnly);
    void Shutdown();  // stops and joins the event thread; later reads are refused

    libusb_context* Context() const { return context_; }
    bool HotplugSupported() const { return hotplugSupported_; }

    std::vector<UsbDeviceInfo> List();
    UsbStatus Open(const std::string& path, std::unique_ptr<LibusbHandleState>& out);
    void Close(LibusbHandleState& state);
    void SetHotplugHandler(UsbHotplugHandler handler);
    void SetCompletionHandler(LibusbHandleState& state, UsbCompletionHandler handler);
    UsbStatus Submit(LibusbHandleState& state, std::uint8_t endpoint, std::span<std::uint8_t> buffer,
                     std::uint64_t tag);
    void Cancel(LibusbHandleState& state);

private:
    struct Delivery {
        LibusbHandleState* state = nullptr;  // null: a hotplug notification
        UsbCompletion completion;
        UsbDeviceInfo info;
        bool arrived = false;
    };

    static void LIBUSB_CALL OnTransfer(libusb_transfer* transfer);
    static int LIBUSB_CALL OnHotplug(libusb_context* context, libusb_device* device,
                                     libusb_hotplug_event event, void* user);

    bool InfoOf(libusb_device* device, UsbDeviceInfo& info) const;
    void Run();
    void Poll();
    void DeliverAll();
    // Moves the reads at the front of `state`'s list that have ended into the delivery queue
    // (mutex held).
    void Flush(LibusbHandleState& state);
    void HandleEventsOnce(int timeoutMs);

    libusb_context* const context_;
    const std::vector<UsbIdentity> identities_;
    bool hotplugSupported_ = false;
    libusb_hotplug_callback_handle hotplugHandle_{};

    std::mutex mutex_;
    std::condition_variable settled_;  // reads ended, a delivery finished
    std::deque<Delivery> deliveries_;
    std::shared_ptr<const UsbHotplugHandler> hotplug_;
    bool deliveringHotplug_ = false;
    const LibusbHandleState* delivering_ = nullptr;
    bool running_ = false;  // the event thread runs and will drain the queue
    std::vector<UsbDeviceInfo> polled_;  // the device list of the last poll

    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::thread::id threadId_;
};

}  // namespace platform
