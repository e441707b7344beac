/*
 * Keeps kStreamTransfers bulk reads queued on the stream endpoint and hands each full transfer to
 * a C callback on a dedicated real-time thread. The device's completion handler only appends
 * completions to a shared queue. The thread handles them: it delivers full-length buffers, counts
 * short and failed transfers, resubmits, and at the end of each pass retries reads that are not in
 * flight. The fault word records a silent stream or a removed device, and removed is never
 * overwritten. Stop nulls the callback and sets stop_. Before returning, the thread cancels its
 * reads and waits for all of them to come back, because the buffers must outlive them.
 */
#include "engine/receiver/usblib/async_stream.h"

#include <chrono>

#include "platform/fp_mode.h"
#include "platform/thread_name.h"
#include "platform/thread_priority.h"

namespace tolvaneusb {

using platform::UsbStatus;

namespace {
// This flag is set only by Run, so OnStreamThread is true only on a stream thread.
thread_local bool tl_streamThread = false;
}  // namespace

bool OnStreamThread() { return tl_streamThread; }

CUsbAsyncStream::CUsbAsyncStream(platform::UsbDeviceHandle& device, int transferBytes,
                                 TolvaneStreamCallback callback, void* context)
    : device_(device), transferBytes_(static_cast<std::size_t>(transferBytes)), context_(context),
      callback_(callback) {
    // Every buffer gets its full size before the thread submits anything.
    for (auto& read : reads_) read.buffer.resize(transferBytes_);
    device_.SetCompletionHandler([queue = queue_](const platform::UsbCompletion& completion) {
        {
            std::lock_guard<std::mutex> hold(queue->mutex);
            queue->items.push_back(completion);
        }
        queue->arrived.notify_one();
    });
    // The thread starts last, after the buffers and the handler are in place.
    thread_ = std::thread([this] { Run(); });
}

CUsbAsyncStream::~CUsbAsyncStream() { Stop(); }

void CUsbAsyncStream::Stop() {
    // The callback goes first: from here on the thread calls nothing, even with
    // completions still queued.
    callback_.store(nullptr);
    {
        // Under the queue's lock, so the thread cannot miss it between its test and its wait.
        std::lock_guard<std::mutex> hold(queue_->mutex);
        stop_.store(true);
    }
    queue_->arrived.notify_one();
    if (thread_.joinable()) thread_.join();
}

TolvaneStreamStatus StreamCounters::Snapshot() const {
    TolvaneStreamStatus s{};
    // Each counter is loaded on its own, so a snapshot can mix values from slightly different
    // moments.
    s.delivered = delivered.load();
    s.shortTransfers = shortTransfers.load();
    s.failed = failed.load();
    s.resubmitted = resubmitted.load();
    s.streaming = running.load() ? 1 : 0;
    s.fault = fault.load();
    return s;
}

void CUsbAsyncStream::SetFault(int fault) {
    // A removed device outranks silence: it explains it.
    int seen = counters_->fault.load();
    // The loop retries the compare-exchange until it wins. It gives up when the fault is already
    // REMOVED or already equal to the new value. For example, a SILENT word changes to REMOVED,
    // but a REMOVED word ignores SILENT.
    while (seen != TOLVANE_STREAM_FAULT_REMOVED && seen != fault &&
           !counters_->fault.compare_exchange_weak(seen, fault)) {
    }
}

void CUsbAsyncStream::ClearSilence() {
    int silent = TOLVANE_STREAM_FAULT_SILENT;
    // Only SILENT is reset to OK, so a REMOVED fault survives new completions.
    counters_->fault.compare_exchange_strong(silent, TOLVANE_STREAM_OK);
}

void CUsbAsyncStream::Submit(int index) {
    Read& read = reads_[static_cast<std::size_t>(index)];
    const UsbStatus status =
        device_.SubmitBulkRead(platform::kUsbStreamEndpoint, read.buffer, static_cast<std::uint64_t>(index));
    if (status == UsbStatus::kOk) {
        read.inFlight = true;
        ++inFlight_;
    } else if (status == UsbStatus::kNoDevice) {
        SetFault(TOLVANE_STREAM_FAULT_REMOVED);
    }
}

void CUsbAsyncStream::Handle(const platform::UsbCompletion& completion) {
    const int index = static_cast<int>(completion.tag);
    Read& read = reads_[static_cast<std::size_t>(index)];
    read.inFlight = false;
    --inFlight_;
    bool failed = false;
    switch (completion.status) {
    case UsbStatus::kOk:
        // A short transfer is counted but never passed on, so the callback always sees exactly
        // transferBytes bytes.
        if (completion.length == transferBytes_) {
            // The callback is loaded once, so a concurrent Stop either lets this one call finish
            // or prevents it entirely.
            if (TolvaneStreamCallback callback = callback_.load()) {
                callback(read.buffer.data(), context_);
                counters_->delivered.fetch_add(1, std::memory_order_relaxed);
            }
        } else {
            counters_->shortTransfers.fetch_add(1, std::memory_order_relaxed);
        }
        break;
    // A cancelled read is not resubmitted and is not counted as failed.
    case UsbStatus::kCancelled: return;  // only Stop cancels
    case UsbStatus::kNoDevice:
        SetFault(TOLVANE_STREAM_FAULT_REMOVED);
        return;
    case UsbStatus::kStall:
        failed = true;
        // The halt is cleared before the resubmit below, so the endpoint can accept the read.
        device_.ClearHalt(platform::kUsbStreamEndpoint);
        break;
    default: failed = true; break;
    }
    if (failed) counters_->failed.fetch_add(1, std::memory_order_relaxed);
    if (stop_.load()) return;
    Submit(index);
    // A failed read counts as resubmitted only if the new submit actually went in flight.
    if (failed && read.inFlight) counters_->resubmitted.fetch_add(1, std::memory_order_relaxed);
}

void CUsbAsyncStream::Run() {
    platform::NameCurrentThread("stream");
    tl_streamThread = true;
    platform::SetRealTimeFloatingPointMode();
    platform::RaiseCurrentThreadToRealTime();
    using Clock = std::chrono::steady_clock;
    for (int i = 0; i < kStreamTransfers; ++i) Submit(i);
    auto lastCompletion = Clock::now();
    std::deque<platform::UsbCompletion> batch;
    while (!stop_.load()) {
        {
            std::unique_lock<std::mutex> lock(queue_->mutex);
            // The wait times out every kStreamWaitMs, so the silence check below runs even when
            // nothing completes.
            queue_->arrived.wait_for(lock, std::chrono::milliseconds(kStreamWaitMs),
                                     [&] { return !queue_->items.empty() || stop_.load(); });
            batch.swap(queue_->items);
        }
        const auto now = Clock::now();
        if (!batch.empty()) {
            lastCompletion = now;
            ClearSilence();
        } else if (now - lastCompletion >= std::chrono::milliseconds(kSilenceFaultMs)) {
            SetFault(TOLVANE_STREAM_FAULT_SILENT);
        }
        for (const auto& completion : batch) {
            if (stop_.load()) {
                // Stopping: only the bookkeeping of what came back.
                reads_[completion.tag].inFlight = false;
                --inFlight_;
                continue;
            }
            Handle(completion);
        }
        batch.clear();
        // A read the backend refused (or that failed to resubmit) is tried again here.
        if (!stop_.load() && counters_->fault.load() != TOLVANE_STREAM_FAULT_REMOVED) {
            for (int i = 0; i < kStreamTransfers; ++i)
                if (!reads_[static_cast<std::size_t>(i)].inFlight) Submit(i);
        }
    }
    // The buffers may be freed only when every read has come back.
    device_.CancelReads();
    std::unique_lock<std::mutex> lock(queue_->mutex);
    // Each queued completion stands for one returned read, so the loop ends once every submitted
    // read has been accounted for.
    while (inFlight_ > 0) {
        queue_->arrived.wait(lock, [&] { return !queue_->items.empty(); });
        inFlight_ -= static_cast<int>(queue_->items.size());
        queue_->items.clear();
    }
    // The streaming flag clears only after every read is back.
    counters_->running.store(false);
}

}  // namespace tolvaneusb
