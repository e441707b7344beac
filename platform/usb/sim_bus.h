#pragma once

// The engine room of SimReceiver: the devices, their stream pipes with reads in flight and
// the 64 KiB FIFO, the clock and the one event thread that produces samples, completes
// reads and delivers completions and hotplug notifications. One mutex guards all of it;
// handlers run on the event thread with the mutex released.
//
// Handles hold the bus by shared pointer, so a handle that outlives its SimReceiver only
// answers kNoDevice.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/usb/sim_receiver.h"
#include "platform/usb/sim_stream.h"

namespace platform {

struct SimHandleState {
    int device = 0;
    std::uint64_t generation = 0;  // the device's presence this handle was opened on
    UsbCompletionHandler handler;
    bool closed = false;
};

class SimBus {
public:
    explicit SimBus(const SimReceiverOptions& options);
    ~SimBus();

    void Shutdown();  // stops and joins the event thread; later calls fail with kNoDevice

    std::vector<UsbDeviceInfo> List();
    UsbStatus Open(const std::string& path, std::shared_ptr<SimHandleState>& out);
    void Close(const std::shared_ptr<SimHandleState>& handle);
    void SetHotplugHandler(UsbHotplugHandler handler);

    UsbStatus ReadString(const SimHandleState& handle, bool product, std::string& out);
    UsbStatus Control(const SimHandleState& handle, std::uint8_t requestType, std::uint8_t request,
                      std::uint16_t value, std::uint16_t index, std::span<const std::uint8_t> data);
    UsbStatus BulkWrite(const SimHandleState& handle, std::uint8_t endpoint,
                        std::span<const std::uint8_t> data, std::size_t& transferred);
    UsbStatus BulkRead(const std::shared_ptr<SimHandleState>& handle, std::uint8_t endpoint,
                       std::span<std::uint8_t> buffer, int timeoutMs, std::size_t& transferred);
    UsbStatus ClearHalt(const SimHandleState& handle, std::uint8_t endpoint);
    void SetCompletionHandler(SimHandleState& handle, UsbCompletionHandler handler);
    UsbStatus Submit(const std::shared_ptr<SimHandleState>& handle, std::uint8_t endpoint,
                     std::span<std::uint8_t> buffer, std::uint64_t tag);
    void Cancel(const SimHandleState& handle);

    void WriteEeprom(int device, std::uint16_t address, std::span<const std::uint8_t> bytes);
    void UseCounter(int device);
    void UseScene(int device, const SimScene& scene);
    void SetAdcHz(int device, double hz);
    void Inject(int device, SimFault fault, int value);
    void Unplug(int device);
    void Plug(int device);
    void AdvanceTime(std::chrono::nanoseconds step);
    std::chrono::nanoseconds Now() const;
    SimDeviceState State(int device);
    std::uint64_t WakeUps() const;
    std::vector<SimLogEntry> Log(int device) const;
    std::vector<std::uint8_t> Ram(int device) const;

private:
    static constexpr std::int64_t kNever = INT64_MAX;
    static constexpr std::size_t kFifoBytes = 65536;

    // A synchronous stream read waiting on its own completion.
    struct SyncRead {
        bool done = false;
        UsbCompletion result;
    };

    struct Transfer {
        std::shared_ptr<SimHandleState> handle;
        std::shared_ptr<SyncRead> sync;  // set for a synchronous read
        std::span<std::uint8_t> buffer;
        std::uint64_t tag = 0;
        std::size_t target = 0;  // bytes that end it: the buffer, or less for a short one
        std::size_t filled = 0;
        bool started = false;
    };

    struct Delivery {
        std::shared_ptr<SimHandleState> handle;  // null: a hotplug notification
        UsbCompletion completion;
        UsbDeviceInfo info;
        bool arrived = false;
        std::int64_t dueNs = 0;
    };

    struct Device {
        explicit Device(const SimFirmwareImage* firmware, std::span<const std::uint8_t, 12> block)
            : model(firmware, block) {}
        SimDevice model;
        SimSampleSource source;
        std::string path;
        bool present = true;
        std::uint64_t generation = 1;
        bool open = false;
        std::int64_t rearriveNs = kNever;
        // Stream pipe.
        bool streaming = false;
        std::int64_t streamStartNs = 0;
        int streamRateIndex = 0;
        std::uint64_t blocksProduced = 0;
        std::uint64_t droppedBlocks = 0;
        std::vector<std::uint8_t> fifo;  // ring of kFifoBytes
        std::size_t fifoHead = 0;
        std::size_t fifoSize = 0;
        std::deque<Transfer> pending;
        bool halted = false;
        // Faults waiting for their moment.
        int shortTransfers = 0;
        int errorTransfers = 0;
        std::int64_t slowNs = 0;
        bool noReArrival = false;
    };

    Device& At(int device);
    const Device& At(int device) const;
    std::int64_t NowNs() const;
    bool Alive(const SimHandleState& handle) const;
    UsbDeviceInfo InfoOf(const Device& dev) const;

    void Run();
    void Wake() { wake_.notify_all(); }
    void Deliver(std::unique_lock<std::mutex>& lock);
    std::int64_t NextWakeNs() const;

    void Leave(Device& dev, std::int64_t rearriveNs);
    void Arrive(Device& dev);
    void QueueHotplug(const Device& dev, bool arrived);
    void SyncStream(Device& dev, std::int64_t now);
    // Makes the blocks due by `now` that a lazily woken event thread still owes (from calls
    // made off the event thread). True when any was made.
    bool CatchUp(Device& dev, std::int64_t now);
    bool Produce(Device& dev, std::int64_t now, bool stopAtCompletion);
    void ProduceBlock(Device& dev, std::int64_t now, bool& completed);
    bool Drain(Device& dev, std::int64_t now);
    // The read begins to fill (a pending short-transfer fault cuts it here).
    void StartFilling(Device& dev, Transfer& t);
    // The oldest read is full: it completes, with any pending error or delay fault.
    void FinishOldest(Device& dev, std::int64_t now);
    void Complete(Device& dev, Transfer&& transfer, UsbStatus status, std::size_t length,
                  std::int64_t dueNs);
    void FailPending(Device& dev, UsbStatus status);
    std::int64_t BlockNs(const Device& dev) const;
    // When the block that completes the oldest read in flight is due: the event thread sleeps
    // until then, once per read, not once per block.
    std::int64_t ReadDueNs(const Device& dev) const;

    const SimReceiverOptions options_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;     // the event thread's: work or time has come
    std::condition_variable settled_;  // waiters on AdvanceTime, on closing handles and sync reads
    std::vector<std::unique_ptr<Device>> devices_;
    std::deque<Delivery> deliveries_;
    UsbHotplugHandler hotplug_;
    const SimHandleState* delivering_ = nullptr;
    bool deliveringHotplug_ = false;
    bool stop_ = false;
    std::int64_t simNowNs_ = 0;
    // AdvanceTime's requests, numbered, and the last one the event thread has caught up with.
    std::uint64_t settleRequested_ = 0;
    std::uint64_t settleDone_ = 0;
    std::uint64_t wakeUps_ = 0;
    std::chrono::steady_clock::time_point epoch_;
    std::thread thread_;
    std::thread::id threadId_;
};

}  // namespace platform
