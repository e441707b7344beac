/*
 * Puts a LibusbBus behind the UsbBackend interface. Create starts libusb and the bus; Open asks
 * the bus for per-device state and wraps it in a LibusbHandle. Each handle holds its own shared
 * pointer to the bus, so the bus lives on while handles remain after the backend is gone.
 * Synchronous transfers and string reads call libusb directly on the handle's device, while
 * asynchronous reads, their cancellation and completions go through the bus.
 */
#include "platform/usb/libusb_backend.h"

#include <climits>

#include "platform/usb/libusb_bus.h"

namespace platform {
namespace {

// Bit 7 of an endpoint address marks the in direction: 0x81 is in, 0x01 is out.
bool IsIn(std::uint8_t endpoint) { return (endpoint & 0x80) != 0; }

class LibusbHandle final : public UsbDeviceHandle {
public:
    LibusbHandle(std::shared_ptr<LibusbBus> bus, std::unique_ptr<LibusbHandleState> state)
        : bus_(std::move(bus)), state_(std::move(state)) {}
    // bus_ is shared, so the bus still exists to close this state even after the backend has been
    // destroyed.
    ~LibusbHandle() override { bus_->Close(*state_); }

    UsbStatus ProductString(std::string& out) override { return ReadString(state_->productIndex, out); }
    UsbStatus ManufacturerString(std::string& out) override {
        return ReadString(state_->manufacturerIndex, out);
    }

    UsbStatus ControlOut(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                         std::uint16_t index, std::span<const std::uint8_t> data, int timeoutMs) override {
        // Refuses empty or oversized data, a request type with the in-direction bit set, and
        // negative timeouts, all before libusb is called.
        if (data.empty() || data.size() > kUsbMaxControlBytes || (requestType & 0x80) != 0 || timeoutMs < 0)
            return UsbStatus::kInvalid;
        // libusb's signature takes a non-const buffer; an out transfer only reads it.
        const int r = libusb_control_transfer(state_->device, requestType, request, value, index,
                                              const_cast<std::uint8_t*>(data.data()),
                                              static_cast<std::uint16_t>(data.size()),
                                              static_cast<unsigned>(timeoutMs));
        if (r < 0) return StatusOfLibusbError(r);
        // A short transfer counts as kError even though libusb succeeded; for example, 3 bytes
        // moved of 4.
        return static_cast<std::size_t>(r) == data.size() ? UsbStatus::kOk : UsbStatus::kError;
    }

    UsbStatus BulkWrite(std::uint8_t endpoint, std::span<const std::uint8_t> data, int timeoutMs,
                        std::size_t& transferred) override {
        // Zeroed first so that every refusal below reports nothing moved.
        transferred = 0;
        // The INT_MAX bound matches the int length libusb takes. Unlike BulkRead, empty data is
        // allowed here.
        if (IsIn(endpoint) || data.size() > INT_MAX || timeoutMs < 0) return UsbStatus::kInvalid;
        return Bulk(endpoint, const_cast<std::uint8_t*>(data.data()), data.size(), timeoutMs, transferred);
    }

    UsbStatus BulkRead(std::uint8_t endpoint, std::span<std::uint8_t> buffer, int timeoutMs,
                       std::size_t& transferred) override {
        transferred = 0;
        if (!IsIn(endpoint) || buffer.empty() || buffer.size() > INT_MAX || timeoutMs < 0)
            return UsbStatus::kInvalid;
        return Bulk(endpoint, buffer.data(), buffer.size(), timeoutMs, transferred);
    }

    UsbStatus ClearHalt(std::uint8_t endpoint) override {
        return StatusOfLibusbError(libusb_clear_halt(state_->device, endpoint));
    }

    void SetCompletionHandler(UsbCompletionHandler handler) override {
        bus_->SetCompletionHandler(*state_, std::move(handler));
    }
    UsbStatus SubmitBulkRead(std::uint8_t endpoint, std::span<std::uint8_t> buffer, std::uint64_t tag) override {
        return bus_->Submit(*state_, endpoint, buffer, tag);
    }
    void CancelReads() override { bus_->Cancel(*state_); }

private:
    UsbStatus ReadString(std::uint8_t index, std::string& out) {
        out.clear();
        // Index 0 means the descriptor names no string; out is left empty and the call succeeds.
        if (index == 0) return UsbStatus::kOk;  // the device has no such string
        unsigned char text[256];
        // r is the number of bytes written into text, at most its 256.
        const int r = libusb_get_string_descriptor_ascii(state_->device, index, text, sizeof text);
        if (r < 0) return StatusOfLibusbError(r);
        out.assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(r));
        return UsbStatus::kOk;
    }

    UsbStatus Bulk(std::uint8_t endpoint, std::uint8_t* data, std::size_t length, int timeoutMs,
                   std::size_t& transferred) {
        int moved = 0;
        const int r = libusb_bulk_transfer(state_->device, endpoint, data, static_cast<int>(length), &moved,
                                           static_cast<unsigned>(timeoutMs));
        // libusb may report bytes moved along with an error such as a timeout, so the count is
        // kept whatever r is; a negative count is clamped to 0.
        transferred = static_cast<std::size_t>(moved > 0 ? moved : 0);
        return StatusOfLibusbError(r);
    }

    std::shared_ptr<LibusbBus> bus_;
    std::unique_ptr<LibusbHandleState> state_;
};

}  // namespace

// On a failed libusb_init, error is set and null returned. Otherwise the bus is started, with
// pollOnly choosing the poll over hotplug, before the backend wraps it.
std::unique_ptr<LibusbBackend> LibusbBackend::Create(std::vector<UsbIdentity> identities, std::string& error,
                                                     bool pollOnly) {
    libusb_context* context = nullptr;
    const int r = libusb_init(&context);
    if (r != LIBUSB_SUCCESS) {
        error = std::string("the USB stack could not be started: ") + libusb_strerror(static_cast<libusb_error>(r));
        return nullptr;
    }
    auto bus = std::make_shared<LibusbBus>(context, std::move(identities));
    bus->Start(pollOnly);
    return std::unique_ptr<LibusbBackend>(new LibusbBackend(std::move(bus)));
}

// Handles that still hold bus_ keep the bus object alive after this.
LibusbBackend::~LibusbBackend() { bus_->Shutdown(); }

std::vector<UsbDeviceInfo> LibusbBackend::ListReceivers() { return bus_->List(); }

UsbStatus LibusbBackend::Open(const std::string& path, std::unique_ptr<UsbDeviceHandle>& out) {
    std::unique_ptr<LibusbHandleState> state;
    const UsbStatus status = bus_->Open(path, state);
    // out is set only on kOk; on any other status it is left as it was.
    if (status == UsbStatus::kOk) out = std::make_unique<LibusbHandle>(bus_, std::move(state));
    return status;
}

void LibusbBackend::SetHotplugHandler(UsbHotplugHandler handler) { bus_->SetHotplugHandler(std::move(handler)); }

bool LibusbBackend::HotplugSupported() const { return bus_->HotplugSupported(); }

}  // namespace platform
