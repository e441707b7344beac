// tolvanesvr: the server program. Starts the server with its window and runs until the
// window's exit button, its close, or a stop signal (SIGTERM, SIGINT, SIGHUP), which all end
// it through the same exit. The exit status is 1 when the start failed or the exit could not
// save the settings (standard error says why), else 0.
#include <QApplication>
#include <memory>

#include "platform/error_output.h"
#include "platform/gui/gui_log.h"
#include "platform/gui/gui_open.h"
#include "platform/gui/gui_system.h"
#include "platform/gui/stop_signal_watch.h"
#include "platform/stop_signals.h"
#include "server/ui/server_program.h"

int main(int argc, char** argv) {
    // Standard error never holds the server up, nor ends it when its reader has gone.
    platform::PrepareStandardStreams();
    platform::gui::SendToolkitMessagesToStandardError();
    // From the start on, a first stop signal waits for the exit below instead of ending the
    // server on the spot, and those that follow it within the grace period join that exit;
    // a later one, while the exit still runs, ends the server at once.
    platform::CatchStopSignals();
    // Without a display it ends here, saying so, before anything of the server has started.
    const std::unique_ptr<QApplication> qt = platform::gui::OpenApplication(argc, argv);
    // The window goes only through its exit, which saves the settings first.
    QApplication::setQuitOnLastWindowClosed(false);
    platform::gui::InitGuiLayer();

    server::CServerProgram program;
    platform::gui::CloseStartUpWindowsOnStopSignal();
    if (program.Start() != 1) return 1;
    platform::gui::CallOnStopSignal([&program](int signal) { program.OnStopSignal(signal); });
    const int result = QApplication::exec();
    program.Finish();
    // Exit 0 means the settings were saved.
    return result != 0 ? result : program.ExitStatus();
}
