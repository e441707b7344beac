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
bool g_retryPending = false;

void RunOrWait(std::function<void()> fn);

// Hands everything that waits back to the GUI thread's queue, in order, once no modal window
// is open; each looks again when its turn comes.
void Release() {
    g_retryPending = false;
    if (g_waiting.empty()) return;
    if (ModalWindowOpen()) {
        g_retryPending = true;
        QTimer::singleShot(kRetryMs, qApp, Release);
        return;
    }
    std::deque<std::function<void()>> ready;
    ready.swap(g_waiting);
    for (auto& fn : ready) PostToGui([fn = std::move(fn)]() mutable { RunOrWait(std::move(fn)); });
}

void ScheduleRelease(int delayMs) {
    if (g_retryPending) return;
    g_retryPending = true;
    QTimer::singleShot(delayMs, qApp, Release);
}

void RunOrWait(std::function<void()> fn) {
    // Those waiting already go first.
    if (ModalWindowOpen() || !g_waiting.empty()) {
        g_waiting.push_back(std::move(fn));
        ScheduleRelease(kRetryMs);
        return;
    }
    fn();
}

}  // namespace

bool ModalWindowOpen() {
    // The program's own event loop is level 1 (tests pump without one, at level 0).
    return g_depth > 0 || QApplication::activeModalWidget() != nullptr ||
           QApplication::activePopupWidget() != nullptr || QThread::currentThread()->loopLevel() > 1;
}

void PostToGuiOutsideModal(std::function<void()> fn) {
    PostToGui([fn = std::move(fn)]() mutable { RunOrWait(std::move(fn)); });
}

std::size_t WaitingForModalEnd() { return g_waiting.size(); }

ModalScope::ModalScope() { ++g_depth; }

ModalScope::~ModalScope() {
    // The last modal window closed: what waited for it runs once the caller has returned to
    // the event loop.
    if (--g_depth == 0 && !g_waiting.empty()) ScheduleRelease(0);
}

}  // namespace platform::gui
