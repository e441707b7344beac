#pragma once
// The one way other threads reach the GUI thread. Worker threads never touch a widget: they
// post a function (PostToGui) or run one and wait for its result (RunOnGui). Functions run on
// the GUI thread in the order they were posted, from every thread together.
//
// The queue is guarded by a std::mutex of ours rather than by Qt's own event queue, so that the
// ThreadSanitizer sees every hand-over between a worker and the GUI thread.

#include <atomic>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace platform::gui {

// True on the thread that created the application object.
bool IsGuiThread();

// Queues fn to run on the GUI thread; returns at once. Callable from any thread, also from
// the GUI thread itself (fn then runs from the event loop, after what is already queued).
void PostToGui(std::function<void()> fn);

// Runs fn on the GUI thread and waits up to timeoutMs for it. Returns false when the GUI thread
// did not start it in time: fn is then never run, so it may refer to the caller's stack. Once
// fn has started, the call waits for it to finish. On the GUI thread fn runs at once.
bool RunOnGuiFor(std::function<void()> fn, int timeoutMs);

// Runs fn on the GUI thread and waits for it however long the GUI thread takes, unless stop
// becomes true before fn has started: fn is then never run and the call returns false. Once fn
// has started, the call waits for it to finish. On the GUI thread fn runs at once.
bool RunOnGuiUnlessStopped(std::function<void()> fn, const std::atomic<bool>& stop);

// RunOnGui(fn, timeoutMs): fn's result, or std::nullopt for "timed out". For a function
// returning void the result is a bool (true: it ran).
template <class F>
auto RunOnGui(F&& fn, int timeoutMs) {
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
        return RunOnGuiFor(std::function<void()>(std::forward<F>(fn)), timeoutMs);
    } else {
        std::optional<R> result;
        RunOnGuiFor([&] { result.emplace(fn()); }, timeoutMs);
        return result;
    }
}

// Runs what is queued now (the GUI thread's event loop does this by itself; tests call it).
void DrainGuiQueue();

}  // namespace platform::gui
