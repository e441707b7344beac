#include "platform/gui/modal_gate.h"

#include <QApplication>
#include <QThread>
#include <QTimer>

#include <deque>
#include <utility>

#include "platform/gui/gui_thread.h"

namespace platform::gui {
namespace {

// While something waits, how often it looks again for a modal window of the toolkit's own,
// which ends without telling this layer.
constexpr int kRetryMs = 50;

// GUI thread only.
int g_depth = 0;
std::deque<std::function<void()>> g_waiting;
bool g_releasePending = false;

void Release();

void ScheduleRelease(int delayMs) {
    if (g_releasePending) return;
    g_releasePending = true;
    QTimer::singleShot(delayMs, qApp, Release);
}

// Runs what waits, in order, once no modal window is open. It runs from a timer of the event
// loop, not from the GUI thread's queue (gui_thread.h), whose posts wait while one of its
// functions runs a nested loop: a function here that opens a modal window of its own leaves
// the queue serving the other threads meanwhile.
void Release() {
    g_releasePending = false;
    while (!g_waiting.empty()) {
        if (ModalWindowOpen()) {
            ScheduleRelease(kRetryMs);
            return;
        }
        std::function<void()> fn = std::move(g_waiting.front());
        g_waiting.pop_front();
        fn();
    }
}

}  // namespace

bool ModalWindowOpen() { return g_depth > 0 || ToolkitModalOpen(); }

bool ToolkitModalOpen() {
    // The program's own event loop is level 1 (tests pump without one, at level 0).
    return QApplication::activeModalWidget() != nullptr ||
           QApplication::activePopupWidget() != nullptr ||
           QThread::currentThread()->loopLevel() > 1;
}

void PostToGuiOutsideModal(std::function<void()> fn) {
    PostToGui([fn = std::move(fn)]() mutable {
        g_waiting.push_back(std::move(fn));
        ScheduleRelease(0);
    });
}

std::size_t WaitingForModalEnd() { return g_waiting.size(); }

ModalScope::ModalScope() { ++g_depth; }

ModalScope::~ModalScope() {
    // The last modal window closed: what waited for it runs once the caller has returned to
    // the event loop.
    if (--g_depth == 0 && !g_waiting.empty()) ScheduleRelease(0);
}

}  // namespace platform::gui
