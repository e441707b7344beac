#include "platform/gui/gui_thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>

namespace platform::gui {
namespace {

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::User + 0x7A1);

struct GuiQueue;
GuiQueue& Queue();
std::mutex& QueueMutex();

// Lives on the GUI thread; one wake event drains everything queued until then.
class GuiQueueReceiver : public QObject {
public:
    bool event(QEvent* e) override {
        // The event was allocated and posted under the queue's lock; taking the lock before
        // reading it orders the poster's writes before this read for the sanitizer too.
        { std::lock_guard lock(QueueMutex()); }
        if (e->type() != kWakeEvent) return QObject::event(e);
        DrainGuiQueue();
        return true;
    }
};

struct GuiQueue {
    std::mutex mutex;
    std::deque<std::function<void()>> items;
    bool wakePending = false;
    GuiQueueReceiver* receiver = nullptr;  // created on first use on the GUI thread
};

GuiQueue& Queue() {
    static GuiQueue q;
    return q;
}

std::mutex& QueueMutex() { return Queue().mutex; }

// The receiver must belong to the GUI thread; it is created there lazily, or moved there when
// the first post comes from elsewhere.
GuiQueueReceiver* Receiver() {
    GuiQueue& q = Queue();
    if (!q.receiver) {
        q.receiver = new GuiQueueReceiver;
        if (QCoreApplication* app = QCoreApplication::instance()) {
            if (q.receiver->thread() != app->thread()) q.receiver->moveToThread(app->thread());
        }
    }
    return q.receiver;
}

}  // namespace

bool IsGuiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void PostToGui(std::function<void()> fn) {
    GuiQueue& q = Queue();
    std::lock_guard lock(q.mutex);
    q.items.push_back(std::move(fn));
    if (q.wakePending) return;
    q.wakePending = true;
    // Posted under the lock: the GUI thread takes the lock before it handles the event, which
    // orders the event's allocation here before its deletion there.
    QCoreApplication::postEvent(Receiver(), new QEvent(kWakeEvent));
}

void DrainGuiQueue() {
    GuiQueue& q = Queue();
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard lock(q.mutex);
            if (q.items.empty()) {
                q.wakePending = false;
                return;
            }
            fn = std::move(q.items.front());
            q.items.pop_front();
            // fn may run a nested event loop (a modal dialog); a fresh wake lets that loop run
            // what remains, in order.
            if (!q.items.empty()) QCoreApplication::postEvent(Receiver(), new QEvent(kWakeEvent));
        }
        fn();
    }
}

namespace {

// Posts fn and waits for it in steps of `step`. After each step in which fn has not started,
// giveUp() may withdraw it: fn is then never run, so it may refer to the caller's stack. Once fn
// has started, waits for it to finish.
bool RunOnGuiWaiting(const std::function<void()>& fn, std::chrono::milliseconds step,
                     const std::function<bool()>& giveUp) {
    if (IsGuiThread()) {
        fn();
        return true;
    }
    struct Call {
        std::mutex mutex;
        std::condition_variable cv;
        bool started = false;
        bool done = false;
        bool abandoned = false;
    };
    auto call = std::make_shared<Call>();
    PostToGui([call, &fn] {
        {
            std::lock_guard lock(call->mutex);
            if (call->abandoned) return;  // the caller gave up; fn may refer to its stack
            call->started = true;
        }
        fn();
        std::lock_guard lock(call->mutex);
        call->done = true;
        call->cv.notify_all();
    });
    std::unique_lock lock(call->mutex);
    while (!call->cv.wait_for(lock, step, [&] { return call->done; })) {
        if (call->started) {
            call->cv.wait(lock, [&] { return call->done; });
            break;
        }
        if (giveUp()) {
            call->abandoned = true;
            return false;
        }
    }
    return true;
}

// How often a caller without a time limit looks at its stop flag.
constexpr std::chrono::milliseconds kStopPoll{20};

}  // namespace

bool RunOnGuiFor(std::function<void()> fn, int timeoutMs) {
    return RunOnGuiWaiting(fn, std::chrono::milliseconds(timeoutMs), [] { return true; });
}

bool RunOnGuiUnlessStopped(std::function<void()> fn, const std::atomic<bool>& stop) {
    return RunOnGuiWaiting(fn, kStopPoll, [&] { return stop.load(); });
}

}  // namespace platform::gui
