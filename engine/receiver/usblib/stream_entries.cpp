#include "engine/receiver/usblib/stream_entries.h"

#include <memory>
#include <mutex>

#include "engine/receiver/usblib/async_stream.h"

namespace tolvaneusb {
namespace {

// Serialises start and stop; held while a stop joins the stream thread.
std::mutex g_streamLock;
std::unique_ptr<CUsbAsyncStream> g_stream;

// The counters of the current or last stream; its own lock, so that reading them never
// waits for a stop.
std::mutex g_countersLock;
std::shared_ptr<const StreamCounters> g_counters;

void StopLocked() {
    if (!g_stream) return;
    g_stream->Stop();
    g_stream.reset();
}

}  // namespace

int StartStreamOn(platform::UsbDeviceHandle& device, int transferBytes, TolvaneStreamCallback callback,
                  void* context) {
    if (transferBytes <= 0 || transferBytes > kMaxStreamTransferBytes || callback == nullptr) return 0;
    std::lock_guard<std::mutex> hold(g_streamLock);
    if (g_stream) return 0;  // its thread runs until StopAsyncInput
    // No automatic clearing on the stream pipe: a halt left from before is cleared here.
    if (device.ClearHalt(platform::kUsbStreamEndpoint) == platform::UsbStatus::kNoDevice) return 0;
    g_stream = std::make_unique<CUsbAsyncStream>(device, transferBytes, callback, context);
    std::lock_guard<std::mutex> counters(g_countersLock);
    g_counters = g_stream->Counters();
    return 1;
}

int StopAsyncInput() {
    // From the callback the stop would wait for itself: refused, and the stream runs on.
    if (OnStreamThread()) return 0;
    std::lock_guard<std::mutex> hold(g_streamLock);
    StopLocked();
    return 1;
}

void StopStreamForDeviceChange() { StopAsyncInput(); }

bool StreamRunning() {
    std::lock_guard<std::mutex> hold(g_streamLock);
    return g_stream != nullptr;
}

int GetStreamStatus(TolvaneStreamStatus* status) {
    if (status == nullptr) return 0;
    std::shared_ptr<const StreamCounters> counters;
    {
        std::lock_guard<std::mutex> hold(g_countersLock);
        counters = g_counters;
    }
    *status = counters ? counters->Snapshot() : TolvaneStreamStatus{};
    return 1;
}

}  // namespace tolvaneusb
