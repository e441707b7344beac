/*
 * Simulates a bus of one to kSimMaxDevices receivers, offering the calls of the libusb bus plus
 * test hooks to inject faults, plug and unplug devices and advance a simulated clock. Each client
 * call runs under one mutex: it catches the device's stream up to the current time, acts on the
 * model, then wakes the sim-bus thread. That thread, in Run, brings back departed devices,
 * delivers queued completions and hotplug notices with the mutex released, lets each device
 * produce, and sleeps until NextWakeNs. Handles carry the device generation, so after an unplug or
 * a renumeration the old handles read as gone.
 */
#include "platform/usb/sim_bus.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "platform/thread_name.h"

namespace platform {
namespace {

// Device identity block (EEPROM address 8): serial, two spare bytes, hardware version 1,
// six name bytes; each device gets its own serial and name.
std::array<std::uint8_t, 12> DefaultEepromBlock(int device) {
    // Example: device 0 gets serial 1001, stored low byte first as 0xE9, 0x03, and a last name
    // byte of 0xA0; device 1 gets 1002 and 0xA1.
    const int serial = 1001 + device;
    return {static_cast<std::uint8_t>(serial), static_cast<std::uint8_t>(serial >> 8), 0, 0, 1, 0,
            0x10, 0x32, 0x54, 0x76, 0x98, static_cast<std::uint8_t>(0xA0 + device)};
}

}  // namespace

SimBus::SimBus(const SimReceiverOptions& options)
    : options_(options), epoch_(std::chrono::steady_clock::now()) {
    // A count of zero or less still gives one device, and too large a count gives kSimMaxDevices.
    // Paths run "sim:1", "sim:2", and so on.
    const int count = std::clamp(options_.deviceCount, 1, kSimMaxDevices);
    for (int i = 0; i < count; ++i) {
        const auto block = DefaultEepromBlock(i);
        // The model is given the address of options_.firmware, a member that lives as long as the
        // bus.
        auto dev = std::make_unique<Device>(&options_.firmware, std::span<const std::uint8_t, 12>(block));
        dev->path = "sim:" + std::to_string(i + 1);
        dev->fifo.resize(kFifoBytes);
        devices_.push_back(std::move(dev));
    }
    // Started last, once devices_ is complete, because Run walks devices_.
    thread_ = std::thread([this] { Run(); });
}

SimBus::~SimBus() { Shutdown(); }

void SimBus::Shutdown() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Set under the mutex so waiters in BulkRead and AdvanceTime see it when woken. Both
        // condition variables are signalled, since Run sleeps on wake_ and callers sleep on
        // settled_. A second call finds the thread already joined.
        stop_ = true;
    }
    wake_.notify_all();
    settled_.notify_all();
    if (thread_.joinable()) thread_.join();
}

SimBus::Device& SimBus::At(int device) {
    assert(device >= 0 && device < static_cast<int>(devices_.size()));
    return *devices_[device];
}

const SimBus::Device& SimBus::At(int device) const {
    assert(device >= 0 && device < static_cast<int>(devices_.size()));
    return *devices_[device];
}

std::int64_t SimBus::NowNs() const {
    // In simulated mode, time moves only through AdvanceTime; otherwise it is steady-clock time
    // since construction. Callers hold the mutex.
    if (options_.clock == SimClockMode::kSimulated) return simNowNs_;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - epoch_)
        .count();
}

std::chrono::nanoseconds SimBus::Now() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return std::chrono::nanoseconds(NowNs());
}

// 1024 samples at 125 kS/s * 2^r last 8.192 ms / 2^r: a whole number of nanoseconds.
std::int64_t SimBus::BlockNs(const Device& dev) const { return 8192000 >> dev.model.RateIndex(); }

bool SimBus::Alive(const SimHandleState& handle) const {
    const Device& dev = At(handle.device);
    // A handle is dead once the bus stops, the handle is closed or the device is absent, and also
    // after the device leaves and comes back, which raises its generation.
    return !stop_ && !handle.closed && dev.present && dev.generation == handle.generation;
}

UsbDeviceInfo SimBus::InfoOf(const Device& dev) const {
    // The product ID follows whether firmware runs, so a renumerated device shows up under the
    // other ID at the same path.
    return {dev.path, kReceiverVendorId,
            dev.model.IsRunning() ? kReceiverRunningProductId : kReceiverLoaderProductId};
}

std::vector<UsbDeviceInfo> SimBus::List() {
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<UsbDeviceInfo> found;
    for (const auto& dev : devices_)
        if (dev->present) found.push_back(InfoOf(*dev));
    return found;
}

UsbStatus SimBus::Open(const std::string& path, std::shared_ptr<SimHandleState>& out) {
    std::lock_guard<std::mutex> hold(mutex_);
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        Device& dev = *devices_[i];
        if (dev.path != path) continue;
        if (stop_ || !dev.present) return UsbStatus::kNotFound;
        // One handle per device: a second Open gets kBusy until Close or a departure clears
        // dev.open.
        if (dev.open) return UsbStatus::kBusy;
        dev.open = true;
        out = std::make_shared<SimHandleState>();
        out->device = static_cast<int>(i);
        out->generation = dev.generation;
        return UsbStatus::kOk;
    }
    return UsbStatus::kNotFound;
}

void SimBus::Close(const std::shared_ptr<SimHandleState>& handle) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Pending reads of this handle are dropped, and synchronous ones finish with kCancelled so a
    // blocked BulkRead returns what it had. If the device has left since, its state belongs to a
    // newer generation and is left alone. Except on the sim-bus thread, the call then waits until
    // no completion handler for this handle is running.
    if (handle->closed) return;
    Device& dev = At(handle->device);
    const bool current = dev.present && dev.generation == handle->generation;
    handle->closed = true;
    if (current) {
        dev.open = false;
        for (auto it = dev.pending.begin(); it != dev.pending.end();) {
            if (it->handle != handle) {
                ++it;
                continue;
            }
            if (it->sync) {
                it->sync->done = true;
                it->sync->result = {it->tag, UsbStatus::kCancelled, it->filled};
            }
            it = dev.pending.erase(it);
        }
    }
    std::erase_if(deliveries_, [&](const Delivery& d) { return d.handle == handle; });
    settled_.notify_all();
    if (std::this_thread::get_id() != threadId_)
        settled_.wait(lock, [&] { return delivering_ != handle.get(); });
}

void SimBus::SetHotplugHandler(UsbHotplugHandler handler) {
    std::unique_lock<std::mutex> lock(mutex_);
    hotplug_ = std::move(handler);
    // Once this returns the old handler is not running, so its owner may go.
    if (std::this_thread::get_id() != threadId_)
        settled_.wait(lock, [&] { return !deliveringHotplug_; });
}

UsbStatus SimBus::ReadString(const SimHandleState& handle, bool product, std::string& out) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!Alive(handle)) return UsbStatus::kNoDevice;
    // The product string differs before and after firmware starts; the manufacturer string does
    // not.
    const bool running = At(handle.device).model.IsRunning();
    out = product ? (running ? "Tolvane HF receiver" : "Tolvane HF receiver loader") : "Tolvane";
    return UsbStatus::kOk;
}

UsbStatus SimBus::Control(const SimHandleState& handle, std::uint8_t requestType,
                          std::uint8_t request, std::uint16_t value, std::uint16_t index,
                          std::span<const std::uint8_t> data) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!Alive(handle)) return UsbStatus::kNoDevice;
    Device& dev = At(handle.device);
    const std::int64_t now = NowNs();
    CatchUp(dev, now);
    SimCpuAction action = SimCpuAction::kNone;
    const UsbStatus status = dev.model.Control(requestType, request, value, index, data, action);
    SyncStream(dev, now);
    if (action == SimCpuAction::kRenumerate) {
        // kNoReArrival suppresses one return and is then cleared. Example: a delay of 500 ms at
        // now = 1 s gives back = 1500000000 ns.
        const std::int64_t back = dev.noReArrival ? kNever
                                                  : now + std::int64_t{options_.renumerationDelayMs} * 1000000;
        dev.noReArrival = false;
        Leave(dev, back);
    }
    Wake();
    return status;
}

UsbStatus SimBus::BulkWrite(const SimHandleState& handle, std::uint8_t endpoint,
                            std::span<const std::uint8_t> data, std::size_t& transferred) {
    transferred = 0;
    std::lock_guard<std::mutex> hold(mutex_);
    if (!Alive(handle)) return UsbStatus::kNoDevice;
    // Only the command endpoint takes writes. transferred is the whole length on kOk and 0
    // otherwise.
    if (endpoint != kUsbCommandEndpoint) return UsbStatus::kInvalid;
    Device& dev = At(handle.device);
    const std::int64_t now = NowNs();
    // Blocks due before this command were made with the front end as it was.
    CatchUp(dev, now);
    const UsbStatus status = dev.model.Command(data);
    if (status == UsbStatus::kOk) transferred = data.size();
    SyncStream(dev, now);
    Wake();
    return status;
}

UsbStatus SimBus::BulkRead(const std::shared_ptr<SimHandleState>& handle, std::uint8_t endpoint,
                           std::span<std::uint8_t> buffer, int timeoutMs, std::size_t& transferred) {
    transferred = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    if (!Alive(*handle)) return UsbStatus::kNoDevice;
    Device& dev = At(handle->device);
    // The reply endpoint is answered directly by the model. A stream read joins pending behind
    // earlier reads and blocks on settled_, and a halted stream returns kStall at once until
    // ClearHalt.
    if (endpoint == kUsbReplyEndpoint) return dev.model.ReadReply(buffer, transferred);
    if (endpoint != kUsbStreamEndpoint || buffer.empty()) return UsbStatus::kInvalid;
    if (dev.halted) return UsbStatus::kStall;
    const std::int64_t now = NowNs();
    CatchUp(dev, now);
    auto sync = std::make_shared<SyncRead>();
    Transfer transfer;
    transfer.handle = handle;
    transfer.sync = sync;
    transfer.buffer = buffer;
    transfer.target = buffer.size();
    dev.pending.push_back(std::move(transfer));
    Drain(dev, now);
    Wake();
    const auto ready = [&] { return sync->done || stop_; };
    // A timeout of zero or less waits without limit.
    if (timeoutMs <= 0) settled_.wait(lock, ready);
    else settled_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    if (!sync->done) {
        // Still in flight: take it back so nothing writes to the caller's buffer later.
        for (auto it = dev.pending.begin(); it != dev.pending.end(); ++it) {
            if (it->sync != sync) continue;
            transferred = it->filled;
            dev.pending.erase(it);
            break;
        }
        // transferred keeps whatever was filled before the read was taken back.
        return stop_ ? UsbStatus::kNoDevice : UsbStatus::kTimeout;
    }
    transferred = sync->result.length;
    return sync->result.status;
}

UsbStatus SimBus::ClearHalt(const SimHandleState& handle, std::uint8_t endpoint) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!Alive(handle)) return UsbStatus::kNoDevice;
    // Any of the three endpoints is accepted, but only the stream endpoint keeps a halt flag.
    if (endpoint != kUsbCommandEndpoint && endpoint != kUsbReplyEndpoint && endpoint != kUsbStreamEndpoint)
        return UsbStatus::kInvalid;
    if (endpoint == kUsbStreamEndpoint) At(handle.device).halted = false;
    Wake();
    return UsbStatus::kOk;
}

void SimBus::SetCompletionHandler(SimHandleState& handle, UsbCompletionHandler handler) {
    std::lock_guard<std::mutex> hold(mutex_);
    handle.handler = std::move(handler);
}

UsbStatus SimBus::Submit(const std::shared_ptr<SimHandleState>& handle, std::uint8_t endpoint,
                         std::span<std::uint8_t> buffer, std::uint64_t tag) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!Alive(*handle)) return UsbStatus::kNoDevice;
    if (endpoint != kUsbStreamEndpoint || buffer.empty() || !handle->handler) return UsbStatus::kInvalid;
    Device& dev = At(handle->device);
    const std::int64_t now = NowNs();
    // Sampled before CatchUp, so the wake decision below sees whether anything new was queued.
    const bool idle = dev.pending.empty();
    const std::size_t queued = deliveries_.size();
    CatchUp(dev, now);
    Transfer transfer;
    transfer.handle = handle;
    transfer.buffer = buffer;
    transfer.tag = tag;
    transfer.target = buffer.size();
    if (dev.halted) {
        // On a halted stream the read completes at once with kStall through the delivery queue,
        // and the call itself still returns kOk.
        Complete(dev, std::move(transfer), UsbStatus::kStall, 0, now);
    } else {
        dev.pending.push_back(std::move(transfer));
        Drain(dev, now);
    }
    // The event thread sleeps until the block that completes the oldest read: a read queued
    // behind it moves nothing, so only a first read or a completion to deliver wakes it.
    if (idle || deliveries_.size() != queued) Wake();
    return UsbStatus::kOk;
}

void SimBus::Cancel(const SimHandleState& handle) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!Alive(handle)) return;
    Device& dev = At(handle.device);
    const std::int64_t now = NowNs();
    std::deque<Transfer> keep;
    // Rebuilds pending in its original order: this handle's asynchronous reads complete with
    // kCancelled and whatever they had filled, while synchronous BulkReads and other handles'
    // reads stay.
    while (!dev.pending.empty()) {
        Transfer t = std::move(dev.pending.front());
        dev.pending.pop_front();
        if (t.handle.get() == &handle && !t.sync) {
            const std::size_t filled = t.filled;
            Complete(dev, std::move(t), UsbStatus::kCancelled, filled, now);
        } else {
            keep.push_back(std::move(t));
        }
    }
    dev.pending = std::move(keep);
    Wake();
}

void SimBus::QueueHotplug(const Device& dev, bool arrived) {
    Delivery d;
    d.info = InfoOf(dev);
    d.arrived = arrived;
    // Due at once, so Run delivers it in queue order on its next pass.
    d.dueNs = NowNs();
    deliveries_.push_back(std::move(d));
}

void SimBus::Leave(Device& dev, std::int64_t rearriveNs) {
    // Does nothing if the device is already absent. Pending reads fail before the departure is
    // queued, and the raised generation makes existing handles stop being Alive. A rearriveNs of
    // kNever keeps the device away until Plug.
    if (!dev.present) return;
    FailPending(dev, UsbStatus::kNoDevice);
    QueueHotplug(dev, false);
    dev.present = false;
    ++dev.generation;
    dev.open = false;
    dev.streaming = false;
    dev.fifoHead = dev.fifoSize = 0;
    dev.halted = false;
    dev.rearriveNs = rearriveNs;
    Wake();
}

void SimBus::Arrive(Device& dev) {
    // Called from Run once rearriveNs has passed, after StartFirmware, and from Plug after
    // PowerOn.
    dev.present = true;
    dev.rearriveNs = kNever;
    QueueHotplug(dev, true);
    Wake();
}

std::int64_t SimBus::NextWakeNs() const {
    // The earliest of three times: the front delivery, any absent device's return, and, when
    // paced, the ReadDueNs of each streaming device with reads pending and no halt. kNever if none
    // applies.
    std::int64_t next = kNever;
    if (!deliveries_.empty()) next = std::min(next, deliveries_.front().dueNs);
    for (const auto& dev : devices_) {
        if (!dev->present) next = std::min(next, dev->rearriveNs);
        else if (options_.paced && dev->streaming && !dev->pending.empty() && !dev->halted)
            next = std::min(next, ReadDueNs(*dev));
    }
    return next;
}

void SimBus::Deliver(std::unique_lock<std::mutex>& lock) {
    Delivery d = std::move(deliveries_.front());
    deliveries_.pop_front();
    if (d.handle) {
        // Completions for closed handles, or for handles without a handler, are dropped.
        if (d.handle->closed || !d.handle->handler) return;
        delivering_ = d.handle.get();
        // A copy: the owner may set another handler while this one runs.
        const UsbCompletionHandler handler = d.handle->handler;
        lock.unlock();
        handler(d.completion);
        lock.lock();
        delivering_ = nullptr;
        settled_.notify_all();
        return;
    }
    // Copied so the handler survives a SetHotplugHandler that replaces it during the call.
    UsbHotplugHandler handler = hotplug_;
    if (!handler) return;
    deliveringHotplug_ = true;
    lock.unlock();
    handler(d.info, d.arrived);
    lock.lock();
    deliveringHotplug_ = false;
    settled_.notify_all();
}

void SimBus::Run() {
    NameCurrentThread("sim-bus");
    std::unique_lock<std::mutex> lock(mutex_);
    threadId_ = std::this_thread::get_id();
    while (!stop_) {
        const std::int64_t now = NowNs();
        // Sampled before this pass, so a settle is reported only after a pass that ran at the
        // advanced time.
        const std::uint64_t request = settleRequested_;
        for (auto& dev : devices_) {
            if (!dev->present && dev->rearriveNs <= now) {
                dev->model.StartFirmware();
                Arrive(*dev);
            }
        }
        if (!deliveries_.empty() && deliveries_.front().dueNs <= now) {
            Deliver(lock);
            // One delivery per pass; the loop then rechecks arrivals and deadlines before the next
            // handler.
            continue;
        }
        bool worked = false;
        // When paced, production counts as work and delays reporting a settle; when unpaced, the
        // settle is reported before production runs.
        if (options_.paced)
            for (auto& dev : devices_) worked |= Produce(*dev, now, true);
        if (!worked && settleDone_ < request) {
            // Everything due by `now`, and so by the time of `request`, is made and delivered.
            settleDone_ = request;
            settled_.notify_all();
        }
        if (!options_.paced)
            for (auto& dev : devices_) worked |= Produce(*dev, now, true);
        if (worked) continue;
        // One sleep per stream read, until an absolute time on the monotonic clock, so late
        // wake-ups never add up; on the condition variable, not a plain sleep, so that a
        // submit, cancel, command, unplug or shutdown ends it at once.
        const std::int64_t next = NextWakeNs();
        // With the simulated clock there is no real deadline, so only a notify from AdvanceTime or
        // a client call wakes the thread.
        if (options_.clock == SimClockMode::kSimulated || next == kNever) wake_.wait(lock);
        else wake_.wait_until(lock, epoch_ + std::chrono::nanoseconds(next));
        // Counted so WakeUps can show how often the thread woke.
        ++wakeUps_;
    }
}

void SimBus::AdvanceTime(std::chrono::nanoseconds step) {
    // Only in simulated mode and only from outside the sim-bus thread. Each call takes a new
    // request number and waits until Run records a pass with no work left at the new time, or the
    // bus stops.
    assert(options_.clock == SimClockMode::kSimulated);
    std::unique_lock<std::mutex> lock(mutex_);
    assert(std::this_thread::get_id() != threadId_);
    simNowNs_ += step.count();
    const std::uint64_t request = ++settleRequested_;
    Wake();
    settled_.wait(lock, [&] { return settleDone_ >= request || stop_; });
}

void SimBus::WriteEeprom(int device, std::uint16_t address, std::span<const std::uint8_t> bytes) {
    std::lock_guard<std::mutex> hold(mutex_);
    At(device).model.WriteEeprom(address, bytes);
}

void SimBus::UseCounter(int device) {
    std::lock_guard<std::mutex> hold(mutex_);
    At(device).source.UseCounter();
}

void SimBus::UseScene(int device, const SimScene& scene) {
    std::lock_guard<std::mutex> hold(mutex_);
    At(device).source.UseScene(scene);
}

void SimBus::SetAdcHz(int device, double hz) {
    std::lock_guard<std::mutex> hold(mutex_);
    At(device).model.SetAdcHz(hz);
}

void SimBus::Inject(int device, SimFault fault, int value) {
    std::lock_guard<std::mutex> hold(mutex_);
    Device& dev = At(device);
    // Caught up first, so the fault applies only to what comes after. Short and error transfers
    // add to counters, so repeated injections build up.
    CatchUp(dev, NowNs());
    switch (fault) {
    case SimFault::kShortTransfer: ++dev.shortTransfers; break;
    case SimFault::kTransferError: ++dev.errorTransfers; break;
    case SimFault::kStall:
        dev.halted = true;
        FailPending(dev, UsbStatus::kStall);
        break;
    // Milliseconds to nanoseconds: a value of 20 gives 20000000.
    case SimFault::kSlowCompletion: dev.slowNs = std::int64_t{value} * 1000000; break;
    case SimFault::kReplyTimeout: dev.model.InjectReplyTimeout(); break;
    case SimFault::kEepromStatus:
        dev.model.InjectEepromStatus(static_cast<std::uint8_t>(value == 1 ? 0 : value));
        break;
    case SimFault::kFpgaStatus: dev.model.InjectFpgaStatus(static_cast<std::uint8_t>(value)); break;
    case SimFault::kNoReArrival: dev.noReArrival = true; break;
    }
    Wake();
}

void SimBus::Unplug(int device) {
    std::lock_guard<std::mutex> hold(mutex_);
    // With no return time, only Plug brings the device back.
    Leave(At(device), kNever);
}

void SimBus::Plug(int device) {
    std::lock_guard<std::mutex> hold(mutex_);
    Device& dev = At(device);
    // Does nothing if the device is present; otherwise it powers the model on and queues the
    // arrival.
    if (dev.present) return;
    dev.model.PowerOn();
    Arrive(dev);
}

SimDeviceState SimBus::State(int device) {
    std::lock_guard<std::mutex> hold(mutex_);
    // Bring the stream up to now first, so the counts include what a lazy FIFO owes.
    Device& dev = At(device);
    // Wakes the thread if catching up changed anything.
    if (CatchUp(dev, NowNs())) Wake();
    SimDeviceState s;
    s.present = dev.present;
    s.running = dev.model.IsRunning();
    s.cpuHeld = dev.model.CpuHeld();
    s.fpgaConfigured = dev.model.FpgaConfigured();
    s.rateIndex = dev.model.RateIndex();
    s.flags = dev.model.Flags();
    s.tuningWord = dev.model.TuningWord();
    s.loHz = dev.model.LocalOscillatorHz();
    s.attenuatorLossDb = dev.model.AttenuatorLossDb();
    s.preselectorBand = dev.model.PreselectorBand();
    s.streaming = dev.streaming;
    s.blocksProduced = dev.blocksProduced;
    s.droppedBlocks = dev.droppedBlocks;
    s.readsInFlight = dev.pending.size();
    s.fpgaBytes = dev.model.FpgaBytes();
    s.fpgaLoadBad = dev.model.FpgaLoadBad();
    s.open = dev.open;
    return s;
}

std::uint64_t SimBus::WakeUps() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return wakeUps_;
}

std::vector<SimLogEntry> SimBus::Log(int device) const {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto& log = At(device).model.Log();
    // Copied under the lock, so the caller gets a snapshot that later activity does not change.
    return {log.begin(), log.end()};
}

std::vector<std::uint8_t> SimBus::Ram(int device) const {
    std::lock_guard<std::mutex> hold(mutex_);
    // Copied under the lock, like Log, so the caller gets a snapshot.
    const auto ram = At(device).model.Ram();
    return {ram.begin(), ram.end()};
}

}  // namespace platform
