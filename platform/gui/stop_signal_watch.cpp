#include "platform/gui/stop_signal_watch.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <utility>

#include "platform/stop_signals.h"

namespace platform::gui {
namespace {

// How often the delivery looks again while a modal window it closed is still on its way out.
constexpr int kModalRetryMs = 50;

std::function<void(int)> g_onStop;
bool g_delivered = false;

// True while a modal window or menu is open, or a modal loop runs inside the program's own
// (the main loop is level 1).
bool InsideModalLoop() {
    return QApplication::activePopupWidget() != nullptr ||
           QApplication::activeModalWidget() != nullptr ||
           QThread::currentThread()->loopLevel() > 1;
}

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

void Deliver() {
    if (g_delivered) return;
    if (InsideModalLoop()) {
        CloseModalWindows();
        QTimer::singleShot(kModalRetryMs, qApp, Deliver);
        return;
    }
    g_delivered = true;
    if (g_onStop) g_onStop(StopSignalNumber());
}

}  // namespace

bool CallOnStopSignal(std::function<void(int signal)> onStop) {
    const int fd = CatchStopSignals();
    if (fd < 0) return false;
    g_onStop = std::move(onStop);
    // Owned by the application object, so it goes with the event loop.
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [fd] {
        DrainStopSignalPipe(fd);
        Deliver();
    });
    // A signal that came before the notifier existed has left its byte in the pipe, which the
    // notifier reports at the loop's first turn.
    return true;
}

}  // namespace platform::gui
