#pragma once

// The receiver library's only way to the receiver: a small USB interface with one backend
// per way of reaching the device (the simulated receiver, and later the operating system's
// USB stack). Everything here is what the library needs and no more: list the receivers,
// open one and claim its interface, read its strings, load RAM by vendor control request,
// talk on the command and reply pipes, and keep several stream reads in flight.
//
// Threads: every backend runs one event thread of its own. Completions of asynchronous reads
// and arrival/removal notifications are delivered there, one at a time; a handler must not
// block on another delivery of the same backend. All other calls may come from any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform {

// Endpoints and requests of the receiver.
constexpr std::uint8_t kUsbCommandEndpoint = 0x01;  // bulk OUT: command bytes
constexpr std::uint8_t kUsbReplyEndpoint = 0x81;    // bulk IN: replies to commands
constexpr std::uint8_t kUsbStreamEndpoint = 0x82;   // bulk IN: the sample stream
constexpr std::uint8_t kUsbVendorOutRequestType = 0x40;  // vendor request, host to device
constexpr std::uint8_t kUsbFirmwareLoadRequest = 0xA0;   // value = RAM address, index 0
constexpr std::size_t kUsbMaxControlBytes = 128;         // data bytes of one load request

// Identities of the receiver on the bus: before its firmware runs (it only loads RAM) and
// once its firmware has started. Both are test identities from the open range of vendor
// 0x1209, used by this project's simulated receiver; a real unit's identities are a setting
// of the backend that reaches it.
constexpr std::uint16_t kReceiverVendorId = 0x1209;
constexpr std::uint16_t kReceiverLoaderProductId = 0x0001;
constexpr std::uint16_t kReceiverRunningProductId = 0x0002;

enum class UsbStatus {
    kOk,
    kTimeout,    // nothing arrived (or nothing could be sent) within the timeout
    kStall,      // the device refused the transfer; a halted stream pipe needs ClearHalt
    kOverflow,   // the device sent more than the buffer holds; the buffer holds the start
    kNoDevice,   // the device has left the bus; the handle is dead
    kBusy,       // another program holds the device
    kNotFound,   // no such device is present
    kCancelled,  // an asynchronous read ended by CancelReads or by closing the handle
    kInvalid,    // bad argument: endpoint, length or request the device cannot take
    kError,      // any other transfer or system failure
};

// Short English text for messages and logs: "ok", "timeout", "stall"...
const char* UsbStatusText(UsbStatus status);

// One receiver present on the bus.
struct UsbDeviceInfo {
    std::string path;  // where it sits; stays the same when the device re-enumerates
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;

    bool IsRunning() const { return productId == kReceiverRunningProductId; }
};

// The end of one asynchronous read.
struct UsbCompletion {
    std::uint64_t tag = 0;  // the caller's value given at submission
    UsbStatus status = UsbStatus::kOk;
    std::size_t length = 0;  // bytes placed in the buffer
};

using UsbCompletionHandler = std::function<void(const UsbCompletion&)>;
using UsbHotplugHandler = std::function<void(const UsbDeviceInfo&, bool arrived)>;

// An opened receiver with its interface claimed. Destroying the handle cancels its reads,
// releases the interface and, unless called on the event thread, waits until no handler
// of this handle runs; completions not yet delivered are dropped.
class UsbDeviceHandle {
public:
    virtual ~UsbDeviceHandle() = default;

    virtual UsbStatus ProductString(std::string& out) = 0;
    virtual UsbStatus ManufacturerString(std::string& out) = 0;

    // Control transfer to the device with 1..kUsbMaxControlBytes data bytes.
    virtual UsbStatus ControlOut(std::uint8_t requestType, std::uint8_t request,
                                 std::uint16_t value, std::uint16_t index,
                                 std::span<const std::uint8_t> data, int timeoutMs) = 0;

    // Synchronous bulk transfers. `transferred` gets the bytes moved, also on failure. A
    // timeout of 0 waits without limit. A read takes one reply (or stream bytes up to the
    // buffer's size); kOverflow when the device had more to send than the buffer holds.
    virtual UsbStatus BulkWrite(std::uint8_t endpoint, std::span<const std::uint8_t> data,
                                int timeoutMs, std::size_t& transferred) = 0;
    virtual UsbStatus BulkRead(std::uint8_t endpoint, std::span<std::uint8_t> buffer,
                               int timeoutMs, std::size_t& transferred) = 0;

    // Clears a halted endpoint (both directions of the data toggle start again).
    virtual UsbStatus ClearHalt(std::uint8_t endpoint) = 0;

    // Asynchronous reads: the handler set here receives one completion per accepted
    // submission, in submission order, on the backend's event thread. Set it before the
    // first submission; it stays for the life of the handle. The buffer must stay valid
    // until its completion has been delivered.
    virtual void SetCompletionHandler(UsbCompletionHandler handler) = 0;
    virtual UsbStatus SubmitBulkRead(std::uint8_t endpoint, std::span<std::uint8_t> buffer,
                                     std::uint64_t tag) = 0;
    // Ends every read in flight; each still gets its completion (kCancelled, or kOk when
    // it had already finished).
    virtual void CancelReads() = 0;
};

class UsbBackend {
public:
    virtual ~UsbBackend() = default;

    // Short name for messages: "sim", "libusb".
    virtual const char* Name() const = 0;

    // The receivers present now (either identity), in a stable order: by bus position.
    virtual std::vector<UsbDeviceInfo> ListReceivers() = 0;

    // Opens the receiver at `path` and claims its interface. kBusy when another program
    // holds it, kNotFound when nothing is there.
    virtual UsbStatus Open(const std::string& path, std::unique_ptr<UsbDeviceHandle>& out) = 0;

    // Arrivals and removals of receivers, on the event thread. Set before they matter;
    // an empty handler stops the notifications.
    virtual void SetHotplugHandler(UsbHotplugHandler handler) = 0;
};

}  // namespace platform
