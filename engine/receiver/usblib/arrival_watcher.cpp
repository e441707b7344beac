/*
 * Hands receiver arrivals from the USB backend to firmware loaders waiting for them. The backend's
 * handler only locks a shared queue, appends the arrived path and wakes the watcher's thread. That
 * thread takes the whole queue under the queue's lock, lets go of it, and offers each path to
 * every registered CArrivalEvent under the events lock. Each event signals only for the one path
 * it was Reset to, and stays signalled until the next Reset.
 */
#include "engine/receiver/usblib/arrival_watcher.h"

#include <algorithm>
#include <chrono>

#include "platform/thread_name.h"

namespace tolvaneusb {

void CArrivalEvent::Reset(const std::string& path) {
    std::lock_guard<std::mutex> hold(mutex_);
    path_ = path;
    // Clearing the flag here means an arrival from before the Reset cannot satisfy the next Wait.
    set_ = false;
}

void CArrivalEvent::OnArrival(const std::string& path) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Arrivals of other receivers are ignored, so one loader's wait is not ended by another
        // device.
        if (path != path_) return;
        set_ = true;
    }
    signalled_.notify_all();
}

bool CArrivalEvent::Wait(int timeoutMs) {
    std::unique_lock<std::mutex> hold(mutex_);
    // A negative timeout is clamped to zero, so the call only reports the current state without
    // waiting.
    return signalled_.wait_for(hold, std::chrono::milliseconds(std::max(0, timeoutMs)),
                               [this] { return set_; });
}

void CArrivalWatcher::Start(platform::UsbBackend& backend) {
    if (thread_.joinable()) return;
    backend_ = &backend;
    queue_ = std::make_shared<Queue>();
    thread_ = std::thread([this] { Run(); });
    // The handler holds its own reference to the queue, not to the watcher.
    backend.SetHotplugHandler([queue = queue_](const platform::UsbDeviceInfo& info, bool arrived) {
        if (!arrived) return;
        {
            std::lock_guard<std::mutex> hold(queue->mutex);
            // Once stop is set, late deliveries are dropped instead of queued.
            if (queue->stop) return;
            queue->arrivals.push_back(info.path);
        }
        queue->wake.notify_one();
    });
}

void CArrivalWatcher::Stop() {
    if (!thread_.joinable()) return;
    // The handler is removed before the thread is stopped, so no new arrivals are queued while it
    // winds down.
    backend_->SetHotplugHandler({});
    {
        std::lock_guard<std::mutex> hold(queue_->mutex);
        queue_->stop = true;
    }
    queue_->wake.notify_one();
    thread_.join();
    backend_ = nullptr;
}

void CArrivalWatcher::Add(CArrivalEvent* event) {
    std::lock_guard<std::mutex> hold(eventsMutex_);
    events_.push_back(event);
}

void CArrivalWatcher::Remove(CArrivalEvent* event) {
    std::lock_guard<std::mutex> hold(eventsMutex_);
    std::erase(events_, event);
}

void CArrivalWatcher::Run() {
    platform::NameCurrentThread("usb-arrival");
    Queue& q = *queue_;
    std::unique_lock<std::mutex> lock(q.mutex);
    for (;;) {
        q.wake.wait(lock, [&] { return q.stop || !q.arrivals.empty(); });
        if (q.stop) return;
        std::vector<std::string> arrivals;
        arrivals.swap(q.arrivals);
        // The queue lock is released before delivery, so the backend's handler never waits on
        // event delivery.
        lock.unlock();
        {
            // Holding the events lock makes Remove wait until the current delivery is finished, so
            // an event removed this way can be destroyed safely.
            std::lock_guard<std::mutex> hold(eventsMutex_);
            for (const auto& path : arrivals)
                for (CArrivalEvent* event : events_) event->OnArrival(path);
        }
        lock.lock();
    }
}

}  // namespace tolvaneusb
