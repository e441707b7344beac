#pragma once
// The lock of a plot's frames and marks. A recursive mutex that also notes how long the GUI
// thread has waited for it: the window's answers (paints, clicks, resizes) wait for no
// spectrum worker longer than that, which the whole-program run's measuring mode reports.

#include <cstdint>
#include <mutex>

class PlotMutex : public std::recursive_mutex {
public:
    // As std::recursive_mutex::lock; a wait on the GUI thread is timed.
    void lock();
};

namespace plot_waits {

// The longest time the GUI thread waited for any plot's lock since the last call, in
// nanoseconds; starts over at 0.
std::int64_t TakeLongestGuiWaitNs();

// When the environment sets TOLVANE_PLOT_WAITS (the whole-program run's measuring mode does),
// writes to standard error, at most once a second, the longest wait since the last line:
// "plot lock wait: <steady clock, s> <ms>". The GUI thread calls it from a timer.
void ReportIfAsked();

}  // namespace plot_waits
