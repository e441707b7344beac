#pragma once

// The sample stream: eight reads of one transfer size kept in flight on the stream pipe
// 0x82, and a thread of its own that hands every complete transfer to the caller's callback
// and submits the read again.
//
// Order: the backend delivers completions in submission order and this thread takes them
// in that order, so the callback sees the transfers exactly as the device sent them, however
// long it takes.
//
// Nothing incomplete reaches the callback: a short transfer is counted and dropped; a failed
// one is counted and submitted again (a stalled pipe is cleared first), so a transient error
// costs one transfer, never the stream. Silence while streaming (no completion for
// kSilenceFaultMs; it clears when completions come again) and a removed device (it stays
// until the next start) are faults that the status reports; the thread goes on until it is
// stopped, and a read that could not be submitted again is retried at each wait.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/receiver/usblib/tolvaneusb.h"
#include "platform/usb/usb_backend.h"

namespace tolvaneusb {

// What a stream counts since its start, readable from any thread (the callback too) while
// the stream runs and after it has stopped.
struct StreamCounters {
    std::atomic<std::uint64_t> delivered{0};    // complete transfers handed to the callback
    std::atomic<std::uint64_t> shortTransfers{0};
    std::atomic<std::uint64_t> failed{0};       // reads that ended with an error or a stall
    std::atomic<std::uint64_t> resubmitted{0};  // failed reads submitted again
    std::atomic<int> fault{TOLVANE_STREAM_OK};
    std::atomic<bool> running{true};            // until the stream thread ends

    TolvaneStreamStatus Snapshot() const;
};

constexpr int kStreamTransfers = 8;
constexpr int kMaxStreamTransferBytes = 1 << 20;  // far above the 98304 bytes of 2000 kS/s
constexpr int kStreamWaitMs = 20;                 // one wait for completions: the stop latency
constexpr int kSilenceFaultMs = 200;

// True on a stream thread (in a callback), where a stop could never return.
bool OnStreamThread();

class CUsbAsyncStream {
public:
    // Clears a halt on the stream pipe and starts the thread, which submits the eight reads.
    // `device` must stay open until Stop has returned. The arguments are checked by the
    // caller: 0 < transferBytes <= kMaxStreamTransferBytes, callback not null.
    CUsbAsyncStream(platform::UsbDeviceHandle& device, int transferBytes, TolvaneStreamCallback callback,
                    void* context);
    // Stops if still running.
    ~CUsbAsyncStream();
    CUsbAsyncStream(const CUsbAsyncStream&) = delete;
    CUsbAsyncStream& operator=(const CUsbAsyncStream&) = delete;

    // No callback runs or will run once this returns; the reads have ended and the thread
    // is joined. Must not be called from the callback.
    void Stop();

    // Counters since the start, the fault state and whether the thread still runs; they
    // outlive the stream.
    std::shared_ptr<const StreamCounters> Counters() const { return counters_; }

private:
    struct Read {
        std::vector<std::uint8_t> buffer;
        bool inFlight = false;
    };

    void Run();
    void Submit(int index);
    void Handle(const platform::UsbCompletion& completion);
    void SetFault(int fault);
    void ClearSilence();

    platform::UsbDeviceHandle& device_;
    const std::size_t transferBytes_;
    void* const context_;
    std::atomic<TolvaneStreamCallback> callback_;
    std::atomic<bool> stop_{false};
    const std::shared_ptr<StreamCounters> counters_ = std::make_shared<StreamCounters>();

    std::array<Read, kStreamTransfers> reads_;
    int inFlight_ = 0;  // the stream thread's count of submitted, undelivered reads

    // Completions from the backend's event thread to the stream thread. The handler the
    // backend keeps holds it too, so a delivery still finishing after the stream is gone
    // touches nothing freed.
    struct CompletionQueue {
        std::mutex mutex;
        std::condition_variable arrived;
        std::deque<platform::UsbCompletion> items;
    };
    const std::shared_ptr<CompletionQueue> queue_ = std::make_shared<CompletionQueue>();

    std::thread thread_;
};

}  // namespace tolvaneusb
