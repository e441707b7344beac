#pragma once

// Tells a waiting firmware loader that its receiver is back on the bus. The backend
// delivers arrivals and removals on its own event thread, where nothing may block; the
// watcher takes them from there into a queue and hands them out on a thread of its own.
// It starts with the library's first open and is joined when the library is freed.
//
// A waiter names the bus position it waits for, so that another receiver arriving while
// several are loaded at once does not end the wrong wait.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/usb/usb_backend.h"

namespace tolvaneusb {

// A manual-reset event for the arrival of one receiver.
class CArrivalEvent {
public:
    // Unsignals the event and sets the bus position it waits for.
    void Reset(const std::string& path);
    // Signals the event when `path` is the position it waits for.
    void OnArrival(const std::string& path);
    // True when the event is (or becomes) signalled within `timeoutMs`.
    bool Wait(int timeoutMs);

private:
    std::mutex mutex_;
    std::condition_variable signalled_;
    std::string path_;
    bool set_ = false;
};

class CArrivalWatcher {
public:
    CArrivalWatcher() = default;
    ~CArrivalWatcher() { Stop(); }
    CArrivalWatcher(const CArrivalWatcher&) = delete;
    CArrivalWatcher& operator=(const CArrivalWatcher&) = delete;

    // Registers with the backend and starts the thread; does nothing when running.
    void Start(platform::UsbBackend& backend);
    // Unregisters from the backend and joins the thread.
    void Stop();
    bool Running() const { return thread_.joinable(); }

    // Events that arrivals signal; an event must be removed before it is destroyed.
    void Add(CArrivalEvent* event);
    void Remove(CArrivalEvent* event);

private:
    // Shared with the backend's handler, which may outlive a Stop by one delivery.
    struct Queue {
        std::mutex mutex;
        std::condition_variable wake;
        std::vector<std::string> arrivals;
        bool stop = false;
    };

    void Run();

    platform::UsbBackend* backend_ = nullptr;
    std::shared_ptr<Queue> queue_;
    std::thread thread_;
    std::mutex eventsMutex_;
    std::vector<CArrivalEvent*> events_;
};

}  // namespace tolvaneusb
