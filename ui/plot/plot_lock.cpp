/*
 * Times how long the GUI thread waits for a plot's recursive lock and keeps the longest wait in
 * one process-wide atomic. A periodic caller of ReportIfAsked takes and resets that maximum,
 * writing it out at most once a second when the environment asks.
 */
#include "ui/plot/plot_lock.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/error_output.h"
#include "platform/gui/gui_thread.h"

namespace {
std::atomic<std::int64_t> gLongestGuiWaitNs{0};
}  // namespace

void PlotMutex::lock() {
    // Free, or held by this thread already: no wait to time.
    if (try_lock()) return;
    const auto start = std::chrono::steady_clock::now();
    // Reached only after try_lock failed, so the timed span is the wait for another thread.
    std::recursive_mutex::lock();
    if (!platform::gui::IsGuiThread()) return;
    const std::int64_t waited =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    std::int64_t longest = gLongestGuiWaitNs.load(std::memory_order_relaxed);
    // On failure compare_exchange_weak reloads longest, so the loop stops once the stored value is
    // at least waited. For example, if 3 ms is stored and 5 ms was waited, 5 ms is stored.
    while (waited > longest &&
           !gLongestGuiWaitNs.compare_exchange_weak(longest, waited, std::memory_order_relaxed)) {
    }
}

namespace plot_waits {

std::int64_t TakeLongestGuiWaitNs() { return gLongestGuiWaitNs.exchange(0, std::memory_order_relaxed); }

void ReportIfAsked() {
    static const bool asked = std::getenv("TOLVANE_PLOT_WAITS") != nullptr;
    if (!asked) return;
    // Set on the first call, so the first line comes at least a second later.
    static auto last = std::chrono::steady_clock::now();
    const auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::seconds(1)) return;
    last = now;
    const double seconds = std::chrono::duration<double>(now.time_since_epoch()).count();
    char line[64];
    // The nanoseconds times 1e-6 give milliseconds: 2500000 ns prints as 2.500.
    std::snprintf(line, sizeof line, "plot lock wait: %.3f %.3f", seconds, TakeLongestGuiWaitNs() * 1e-6);
    platform::WriteErrorLineAsIs(line);
}

}  // namespace plot_waits
