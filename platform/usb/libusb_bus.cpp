/*
 * Drives libusb for the receivers named in an identity list: it lists and opens matching devices,
 * runs asynchronous bulk reads on the stream endpoint and reports completions, arrivals and
 * departures to handlers. The libusb callbacks OnTransfer and OnHotplug, and the fallback Poll,
 * only queue Delivery records under mutex_. The event thread started by Start loops through
 * HandleEventsOnce, Poll when hotplug is unavailable, and DeliverAll, which calls handlers with
 * the mutex released. Each handle's reads wait in a deque in submission order, and Flush releases
 * them only from the front, so completions reach the handler in that order. Close and
 * SetHotplugHandler wait on settled_ until no handler of theirs is running.
 */
#include "platform/usb/libusb_bus.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>

#include "platform/program_name.h"
#include "platform/thread_name.h"

namespace platform {
namespace {

// Bounds how long Run, and Close when it drives events itself, stay inside libusb before they
// recheck stop_, the poll deadline or the read list.
constexpr int kEventRoundMs = 100;  // one round of event handling; also the poll period
constexpr int kInterfaceNumber = 0;

// Any status value outside the listed enumerators leaves the switch and ends as kError.
UsbStatus StatusOfTransfer(libusb_transfer_status status) {
    switch (status) {
    case LIBUSB_TRANSFER_COMPLETED: return UsbStatus::kOk;
    case LIBUSB_TRANSFER_TIMED_OUT: return UsbStatus::kTimeout;
    case LIBUSB_TRANSFER_STALL: return UsbStatus::kStall;
    case LIBUSB_TRANSFER_OVERFLOW: return UsbStatus::kOverflow;
    case LIBUSB_TRANSFER_NO_DEVICE: return UsbStatus::kNoDevice;
    case LIBUSB_TRANSFER_CANCELLED: return UsbStatus::kCancelled;
    case LIBUSB_TRANSFER_ERROR: return UsbStatus::kError;
    }
    return UsbStatus::kError;
}

// Poll compares path and both IDs, so a receiver that renumerates at the same port under another
// product ID reads as one departure plus one arrival.
bool SameDevice(const UsbDeviceInfo& a, const UsbDeviceInfo& b) {
    return a.path == b.path && a.vendorId == b.vendorId && a.productId == b.productId;
}

// Bus number, then the port chain: the order of physical positions.
struct Position {
    std::uint8_t bus = 0;
    std::vector<std::uint8_t> ports;
    // Vector comparison is lexicographic with a prefix first: bus 1 ports {2} sorts before bus 1
    // ports {2,1}, which sorts before bus 1 ports {3}.
    bool operator<(const Position& o) const {
        return bus != o.bus ? bus < o.bus : ports < o.ports;
    }
};

Position PositionOf(libusb_device* device) {
    Position p;
    p.bus = libusb_get_bus_number(device);
    std::uint8_t ports[8];
    // A negative return, whether an error or a chain longer than the array, leaves ports empty, so
    // PathOf falls back to the root-hub form.
    const int n = libusb_get_port_numbers(device, ports, static_cast<int>(sizeof ports));
    if (n > 0) p.ports.assign(ports, ports + n);
    return p;
}

std::string PathOf(const Position& p) {
    // Example: bus 3 with ports {1,4} gives "usb:3-1.4". The path names a physical position, so it
    // stays the same when the device renumerates at the same port.
    std::string path = "usb:" + std::to_string(p.bus) + "-";
    for (std::size_t i = 0; i < p.ports.size(); ++i) {
        if (i > 0) path += '.';
        path += std::to_string(p.ports[i]);
    }
    if (p.ports.empty()) path += '0';  // a root hub: not a receiver, but keep the path unique
    return path;
}

}  // namespace

// LIBUSB_ERROR_ACCESS, LIBUSB_ERROR_IO and any other code not listed reach default and become
// kError.
UsbStatus StatusOfLibusbError(int error) {
    switch (error) {
    case LIBUSB_SUCCESS: return UsbStatus::kOk;
    case LIBUSB_ERROR_TIMEOUT: return UsbStatus::kTimeout;
    case LIBUSB_ERROR_PIPE: return UsbStatus::kStall;
    case LIBUSB_ERROR_OVERFLOW: return UsbStatus::kOverflow;
    case LIBUSB_ERROR_NO_DEVICE: return UsbStatus::kNoDevice;
    case LIBUSB_ERROR_BUSY: return UsbStatus::kBusy;
    case LIBUSB_ERROR_NOT_FOUND: return UsbStatus::kNotFound;
    case LIBUSB_ERROR_INVALID_PARAM: return UsbStatus::kInvalid;
    default: return UsbStatus::kError;
    }
}

// The context is owned from here on: the destructor passes it to libusb_exit. Nothing runs until
// Start.
LibusbBus::LibusbBus(libusb_context* context, std::vector<UsbIdentity> identities)
    : context_(context), identities_(std::move(identities)) {}

LibusbBus::~LibusbBus() {
    // The callback handle exists only if Start registered it successfully, which is what
    // hotplugSupported_ records.
    if (hotplugSupported_) libusb_hotplug_deregister_callback(context_, hotplugHandle_);
    libusb_exit(context_);
}

void LibusbBus::Start(bool pollOnly) {
    // pollOnly forces polling even where libusb offers hotplug.
    hotplugSupported_ = !pollOnly && libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) != 0;
    if (hotplugSupported_) {
        const int r = libusb_hotplug_register_callback(
            context_,
            static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED |
                                              LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
            static_cast<libusb_hotplug_flag>(0), LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
            LIBUSB_HOTPLUG_MATCH_ANY, &LibusbBus::OnHotplug, this, &hotplugHandle_);
        // A failed registration falls back to polling instead of failing Start.
        hotplugSupported_ = r == LIBUSB_SUCCESS;
    }
    // The first list is taken before the thread starts, so the first Poll reports only changes
    // since Start, not every device present at startup.
    if (!hotplugSupported_) polled_ = List();
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Set before the thread exists, so Submit accepts reads from now on and a Close on another
        // thread waits for the event thread to end its reads.
        running_ = true;
    }
    thread_ = std::thread([this] { Run(); });
}

void LibusbBus::Shutdown() {
    // A second call, or a call without Start, returns at once.
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Dropping the hotplug handler first makes DeliverAll skip any hotplug delivery still
        // queued.
        hotplug_.reset();
    }
    stop_ = true;
    // stop_ is read by Run and DeliverAll; the interrupt wakes libusb event handling so the thread
    // sees the flag without waiting out its current round.
    libusb_interrupt_event_handler(context_);
    thread_.join();
    std::lock_guard<std::mutex> hold(mutex_);
    // Clearing running_ makes Submit refuse reads and releases any Close waiting on settled_,
    // which then drives the events itself.
    running_ = false;
    settled_.notify_all();
}

// Fills info only for a device whose vendor:product is in identities_. Any other device, or one
// whose descriptor cannot be read, gives false and leaves info untouched.
bool LibusbBus::InfoOf(libusb_device* device, UsbDeviceInfo& info) const {
    libusb_device_descriptor d{};
    if (libusb_get_device_descriptor(device, &d) != LIBUSB_SUCCESS) return false;
    const UsbIdentity id{d.idVendor, d.idProduct};
    if (std::find(identities_.begin(), identities_.end(), id) == identities_.end()) return false;
    info.path = PathOf(PositionOf(device));
    info.vendorId = d.idVendor;
    info.productId = d.idProduct;
    return true;
}

std::vector<UsbDeviceInfo> LibusbBus::List() {
    std::vector<std::pair<Position, UsbDeviceInfo>> found;
    // With no identities configured nothing is enumerated at all.
    if (!identities_.empty()) {
        libusb_device** list = nullptr;
        const ssize_t n = libusb_get_device_list(context_, &list);
        for (ssize_t i = 0; i < n; ++i) {
            UsbDeviceInfo info;
            if (InfoOf(list[i], info)) found.emplace_back(PositionOf(list[i]), std::move(info));
        }
        // A negative n is an error with no list to free; the 1 also unrefs each device in the
        // list.
        if (n >= 0) libusb_free_device_list(list, 1);
    }
    // Sorting by bus and then port chain makes the order follow physical position rather than
    // libusb's enumeration order.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<UsbDeviceInfo> out;
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
}

// Finds the device by path among the matching ones, opens it and claims interface 0. Gives
// kNotFound when no identities are set, when no device has that path, or when the device
// disappeared while it was being opened.
UsbStatus LibusbBus::Open(const std::string& path, std::unique_ptr<LibusbHandleState>& out) {
    if (identities_.empty()) return UsbStatus::kNotFound;
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(context_, &list);
    if (n < 0) return StatusOfLibusbError(static_cast<int>(n));
    libusb_device* device = nullptr;
    for (ssize_t i = 0; i < n && device == nullptr; ++i) {
        UsbDeviceInfo info;
        if (InfoOf(list[i], info) && info.path == path) device = list[i];
    }
    libusb_device_handle* handle = nullptr;
    int r = device ? libusb_open(device, &handle) : LIBUSB_ERROR_NOT_FOUND;
    libusb_device_descriptor descriptor{};
    // The device pointer comes from the list freed on the next line, so everything needed from it
    // is read first.
    if (device) libusb_get_device_descriptor(device, &descriptor);
    libusb_free_device_list(list, 1);
    // After the message, ACCESS goes on through StatusOfLibusbError and returns kError.
    if (r == LIBUSB_ERROR_ACCESS) {
        WriteErrorLine("no permission to open the receiver at " + path +
                       "; install the udev rule for its identity and plug it in again");
    }
    // NO_DEVICE maps to kNotFound here, not kNoDevice, since no handle was ever handed out.
    if (r != LIBUSB_SUCCESS) return r == LIBUSB_ERROR_NO_DEVICE ? UsbStatus::kNotFound : StatusOfLibusbError(r);
    // A kernel driver or another program holding interface 0 both read as busy: the
    // receiver is not ours to take.
    r = libusb_claim_interface(handle, kInterfaceNumber);
    if (r != LIBUSB_SUCCESS) {
        // On failure out is left untouched and no handle stays open.
        libusb_close(handle);
        return r == LIBUSB_ERROR_NO_DEVICE ? UsbStatus::kNotFound : StatusOfLibusbError(r);
    }
    out = std::make_unique<LibusbHandleState>();
    out->device = handle;
    // The string descriptor indices are kept so the product and manufacturer names can be read
    // later.
    out->productIndex = descriptor.iProduct;
    out->manufacturerIndex = descriptor.iManufacturer;
    return UsbStatus::kOk;
}

// The order of steps matters: closed is set first so Flush stops queueing, unfinished reads are
// cancelled, queued completions are dropped, and the interface is released only after libusb has
// finished with every read buffer.
void LibusbBus::Close(LibusbHandleState& state) {
    std::unique_lock<std::mutex> lock(mutex_);
    state.closed = true;
    for (auto& read : state.reads) {
        if (!read->done) libusb_cancel_transfer(read->transfer);
    }
    std::erase_if(deliveries_, [&](const Delivery& d) { return d.state == &state; });
    if (std::this_thread::get_id() != threadId_) {
        // From any other thread, wait until the event thread has ended every read or stopped, and
        // until no completion handler for this state is running.
        settled_.wait(lock, [&] { return (state.reads.empty() || !running_) && delivering_ != &state; });
    }
    // On the event thread, or with no event thread: drive the events here until the
    // cancelled reads have ended, since libusb may still write into their buffers.
    while (!state.reads.empty()) {
        lock.unlock();
        HandleEventsOnce(kEventRoundMs);
        lock.lock();
    }
    std::erase_if(deliveries_, [&](const Delivery& d) { return d.state == &state; });
    lock.unlock();
    // Released only once the read list is empty, so no transfer is left on the handle that is
    // about to close.
    libusb_release_interface(state.device, kInterfaceNumber);
    libusb_close(state.device);
    state.device = nullptr;
}

void LibusbBus::SetHotplugHandler(UsbHotplugHandler handler) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Held through a shared_ptr so DeliverAll can keep the handler it copied alive while this call
    // replaces it.
    if (handler) {
        hotplug_ = std::make_shared<const UsbHotplugHandler>(std::move(handler));
    } else {
        hotplug_.reset();
    }
    // Once this returns the old handler is not running, so its owner may go.
    if (std::this_thread::get_id() != threadId_)
        settled_.wait(lock, [&] { return !deliveringHotplug_; });
}

void LibusbBus::SetCompletionHandler(LibusbHandleState& state, UsbCompletionHandler handler) {
    // Under the mutex because DeliverAll copies state.handler while holding it.
    std::lock_guard<std::mutex> hold(mutex_);
    state.handler = std::move(handler);
}

UsbStatus LibusbBus::Submit(LibusbHandleState& state, std::uint8_t endpoint, std::span<std::uint8_t> buffer,
                            std::uint64_t tag) {
    // Only the stream endpoint is accepted, and the length must be non-zero and fit libusb's int
    // length. The buffer must outlive the read: libusb writes into it until the read ends, which
    // Close waits for.
    if (endpoint != kUsbStreamEndpoint || buffer.empty() || buffer.size() > INT_MAX)
        return UsbStatus::kInvalid;
    std::lock_guard<std::mutex> hold(mutex_);
    // kNoDevice once Shutdown has cleared running_ or Close has begun; kInvalid before a
    // completion handler is set, since the result would have nowhere to go.
    if (!running_ || state.closed) return UsbStatus::kNoDevice;
    if (!state.handler) return UsbStatus::kInvalid;
    auto read = std::make_unique<LibusbRead>();
    // The transfer's user_data points at this read, and it points back at its bus and handle,
    // which is how OnTransfer finds the lock and the list.
    read->bus = this;
    read->state = &state;
    read->result.tag = tag;
    read->transfer = libusb_alloc_transfer(0);
    if (read->transfer == nullptr) return UsbStatus::kError;
    // No timeout: the stream pipe waits as long as the device takes; the stream above
    // watches for silence itself. A short packet ends a read early and is reported as such.
    libusb_fill_bulk_transfer(read->transfer, state.device, endpoint, buffer.data(),
                              static_cast<int>(buffer.size()), &LibusbBus::OnTransfer, read.get(), 0);
    const int r = libusb_submit_transfer(read->transfer);
    if (r != LIBUSB_SUCCESS) {
        libusb_free_transfer(read->transfer);
        return StatusOfLibusbError(r);
    }
    // Appended only after a successful submit, so the list keeps submission order, which Flush
    // relies on.
    state.reads.push_back(std::move(read));
    return UsbStatus::kOk;
}

// Only asks libusb to cancel. Each cancelled read still ends through OnTransfer with kCancelled
// and is delivered in its turn.
void LibusbBus::Cancel(LibusbHandleState& state) {
    std::lock_guard<std::mutex> hold(mutex_);
    for (auto& read : state.reads) {
        if (!read->done) libusb_cancel_transfer(read->transfer);
    }
}

void LIBUSB_CALL LibusbBus::OnTransfer(libusb_transfer* transfer) {
    // Runs inside libusb event handling on whichever thread called HandleEventsOnce: the event
    // thread, or a Close driving events itself. The handler runs later, from DeliverAll.
    auto* read = static_cast<LibusbRead*>(transfer->user_data);
    LibusbBus& bus = *read->bus;
    std::lock_guard<std::mutex> hold(bus.mutex_);
    read->done = true;
    read->result.status = StatusOfTransfer(transfer->status);
    // Clamped at zero so a negative length cannot wrap when converted to size_t.
    read->result.length = static_cast<std::size_t>(std::max(transfer->actual_length, 0));
    bus.Flush(*read->state);
}

void LibusbBus::Flush(LibusbHandleState& state) {
    // Example: reads A, B and C are submitted and B ends first. B stays put until A ends; then A
    // and B leave together, and C waits for its own end.
    while (!state.reads.empty() && state.reads.front()->done) {
        LibusbRead& read = *state.reads.front();
        // For a closed handle the result is dropped, but the transfer is still freed and the read
        // removed.
        if (!state.closed) deliveries_.push_back({&state, read.result, {}, false});
        libusb_free_transfer(read.transfer);
        state.reads.pop_front();
    }
    // Wakes a Close waiting for the read list to empty.
    settled_.notify_all();
}

int LIBUSB_CALL LibusbBus::OnHotplug(libusb_context*, libusb_device* device, libusb_hotplug_event event,
                                     void* user) {
    auto& bus = *static_cast<LibusbBus*>(user);
    UsbDeviceInfo info;
    // Devices outside identities_ are ignored before the lock is taken.
    if (!bus.InfoOf(device, info)) return 0;
    std::lock_guard<std::mutex> hold(bus.mutex_);
    bus.deliveries_.push_back({nullptr, {}, std::move(info), event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED});
    return 0;  // stay registered
}

void LibusbBus::HandleEventsOnce(int timeoutMs) {
    timeval tv{};
    // Example: 250 ms becomes 0 s and 250000 µs. With a null completed flag, libusb returns after
    // one round of events or when the timeout ends.
    tv.tv_sec = timeoutMs / 1000;
    tv.tv_usec = (timeoutMs % 1000) * 1000;
    libusb_handle_events_timeout_completed(context_, &tv, nullptr);
}

void LibusbBus::Poll() {
    // Enumerated outside the lock; List reads only the context and the identity list, which never
    // change.
    const std::vector<UsbDeviceInfo> now = List();
    std::lock_guard<std::mutex> hold(mutex_);
    // Devices that are gone are queued as departures before new ones are queued as arrivals.
    for (const auto& old : polled_) {
        if (std::none_of(now.begin(), now.end(), [&](const auto& d) { return SameDevice(d, old); }))
            deliveries_.push_back({nullptr, {}, old, false});
    }
    for (const auto& d : now) {
        if (std::none_of(polled_.begin(), polled_.end(), [&](const auto& o) { return SameDevice(d, o); }))
            deliveries_.push_back({nullptr, {}, d, true});
    }
    polled_ = now;
}

// Pops one delivery at a time and runs its handler with the mutex released, so handlers may call
// Submit, Cancel or Close. delivering_ and deliveringHotplug_ tell Close and SetHotplugHandler
// what is running. stop_ ends the loop and leaves the rest queued.
void LibusbBus::DeliverAll() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!deliveries_.empty() && !stop_) {
        Delivery d = std::move(deliveries_.front());
        deliveries_.pop_front();
        if (d.state) {
            // Completions for closed handles, or for handles without a handler, are dropped.
            if (d.state->closed || !d.state->handler) continue;
            delivering_ = d.state;
            // A copy: the owner may set another handler while this one runs.
            const UsbCompletionHandler handler = d.state->handler;
            lock.unlock();
            handler(d.completion);
            lock.lock();
            delivering_ = nullptr;
        } else {
            // Copying the shared_ptr keeps this handler alive even if SetHotplugHandler replaces
            // it during the call.
            const std::shared_ptr<const UsbHotplugHandler> handler = hotplug_;
            if (!handler) continue;
            deliveringHotplug_ = true;
            lock.unlock();
            (*handler)(d.info, d.arrived);
            lock.lock();
            deliveringHotplug_ = false;
        }
        // Lets Close and SetHotplugHandler recheck their wait conditions.
        settled_.notify_all();
    }
}

void LibusbBus::Run() {
    NameCurrentThread("usb-events");
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Set under the mutex so Close and SetHotplugHandler can tell when they are called from
        // inside a handler.
        threadId_ = std::this_thread::get_id();
    }
    using Clock = std::chrono::steady_clock;
    auto nextPoll = Clock::now() + std::chrono::milliseconds(kEventRoundMs);
    while (!stop_) {
        int waitMs = kEventRoundMs;
        if (!hotplugSupported_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nextPoll - Clock::now());
            // Without hotplug, the wait is cut to the time left before the next poll, clamped to
            // 0..kEventRoundMs: with 30 ms left, this round waits 30 ms.
            waitMs = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, kEventRoundMs));
        }
        HandleEventsOnce(waitMs);
        if (!hotplugSupported_ && Clock::now() >= nextPoll) {
            Poll();
            // Scheduled from the end of the poll, so a slow List cannot make polls run back to
            // back.
            nextPoll = Clock::now() + std::chrono::milliseconds(kEventRoundMs);
        }
        // Runs once per round, after event handling, so completions from this round reach handlers
        // without waiting for another one.
        DeliverAll();
    }
}

}  // namespace platform
