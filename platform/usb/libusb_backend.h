#pragma once

// The USB backend for real receivers, over the operating system's USB stack (libusb-1.0).
// Only devices whose vendor:product identity is in the configured list count as receivers
// (receiver_identities.h); with an empty list it finds none.
//
// Threads: one event thread per backend drives libusb's event handling. libusb may finish a
// transfer or report an arrival on any thread that happens to handle its events (a
// synchronous transfer does so too), so those reports only queue a delivery; the event
// thread hands them to the handlers between two rounds of event handling, one at a time and
// outside every libusb call, so a handler may use the backend freely. A read's completion
// waits until every read submitted before it on the same handle has completed, so they are
// delivered in submission order whatever order the system reports them in.
//
// Arrivals and removals come from libusb's hotplug callbacks where the system supports them,
// else from comparing the device list every 100 ms.
//
// The event thread is joined when the backend is destroyed. A handle that outlives its
// backend keeps its synchronous transfers; its asynchronous reads are refused (kNoDevice),
// and closing it drives libusb's events itself until its reads have ended.

#include <memory>
#include <string>
#include <vector>

#include "platform/usb/receiver_identities.h"
#include "platform/usb/usb_backend.h"

namespace platform {

class LibusbBus;

// Paths have the form "usb:<bus>-<port>[.<port>...]": the physical position, which stays
// when a receiver re-enumerates after its firmware starts.
class LibusbBackend final : public UsbBackend {
public:
    // Null, with `error` set for the user, when libusb cannot be started. `pollOnly` uses the
    // 100 ms poll even where the system reports hotplug events (for tests of the poll).
    static std::unique_ptr<LibusbBackend> Create(std::vector<UsbIdentity> identities, std::string& error,
                                                 bool pollOnly = false);
    ~LibusbBackend() override;
    LibusbBackend(const LibusbBackend&) = delete;
    LibusbBackend& operator=(const LibusbBackend&) = delete;

    const char* Name() const override { return "libusb"; }
    std::vector<UsbDeviceInfo> ListReceivers() override;
    UsbStatus Open(const std::string& path, std::unique_ptr<UsbDeviceHandle>& out) override;
    void SetHotplugHandler(UsbHotplugHandler handler) override;

    // True when arrivals come from the system's hotplug reports, false when from the poll.
    bool HotplugSupported() const;

private:
    explicit LibusbBackend(std::shared_ptr<LibusbBus> bus) : bus_(std::move(bus)) {}
    std::shared_ptr<LibusbBus> bus_;
};

}  // namespace platform
