#include "platform/gui/stop_signal_watch.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <utility>

#include "platform/gui/modal_gate.h"
#include "platform/stop_signals.h"

namespace platform::gui {
namespace {

// How often the delivery looks again while a modal window it closed is still on its way out.
constexpr int kModalRetryMs = 50;

std::function<void(int)> g_onStop;
bool g_delivered = false;
bool g_watching = false;

void CloseModalWindows() {
    while (QWidget* popup = QApplication::activePopupWidget()) {
        if (!popup->close()) break;
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
    }
}

// The program's answer runs once it has one (CallOnStopSignal) and no modal window is open;
// until then the delivery looks again every kModalRetryMs, closing any modal window that
// opens meanwhile.
void Deliver() {
    if (g_delivered) return;
    if (ToolkitModalOpen()) CloseModalWindows();
    if (ToolkitModalOpen() || !g_onStop) {
        QTimer::singleShot(kModalRetryMs, qApp, Deliver);
        return;
    }
    g_delivered = true;
    g_onStop(StopSignalNumber());
}

bool WatchStopSignals() {
    if (g_watching) return true;
    const int fd = CatchStopSignals();
    if (fd < 0) return false;
    // Owned by the application object, so it goes with the event loop.
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [fd] {
        DrainStopSignalPipe(fd);
        Deliver();
    });
    // A signal that came before the notifier existed has left its byte in the pipe, which the
    // notifier reports at the next turn of an event loop.
    g_watching = true;
    return true;
}

}  // namespace

bool CloseStartUpWindowsOnStopSignal() { return WatchStopSignals(); }

bool CallOnStopSignal(std::function<void(int signal)> onStop) {
    if (!WatchStopSignals()) return false;
    g_onStop = std::move(onStop);
    // One that came while the program was starting waits for the answer given here.
    if (StopSignalNumber() != 0) QTimer::singleShot(0, qApp, Deliver);
    return true;
}

}  // namespace platform::gui
