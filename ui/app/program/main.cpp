// tolvane: the receiver program. Starts the receiver with its window and runs until the
// window's exit, which its exit button, its close and a stop signal (SIGTERM, SIGINT, SIGHUP)
// all take; every thread the program started has ended when main returns, but for the one
// that forwards standard error to a socket, which is joined as the process ends. The exit
// status is 1 when the start failed or a save of the exit did (standard error says which),
// else 0.
#include <QApplication>
#include <memory>

#include "platform/error_output.h"
#include "platform/gui/gui_log.h"
#include "platform/gui/gui_open.h"
#include "platform/gui/gui_system.h"
#include "platform/gui/stop_signal_watch.h"
#include "platform/stop_signals.h"
#include "ui/app/program_exit.h"
#include "ui/app/tolvane_app.h"

int main(int argc, char** argv) {
    // Standard error never holds the program up, nor ends it when its reader has gone.
    platform::PrepareStandardStreams();
    platform::gui::SendToolkitMessagesToStandardError();
    // From the start on, a first stop signal waits for the window's exit instead of ending
    // the program on the spot, and those that follow it within the grace period join that
    // exit; a later one hurries the exit's saves once the program runs.
    platform::CatchStopSignals();
    // Without a display it ends here, saying so, before anything of the receiver has started.
    const std::unique_ptr<QApplication> qt = platform::gui::OpenApplication(argc, argv);
    // The window closes only through its exit, which saves the settings first.
    QApplication::setQuitOnLastWindowClosed(false);
    platform::gui::InitGuiLayer();

    int result = 1;
    {
        ui::app::CTolvaneApp app;
        platform::gui::CloseStartUpWindowsOnStopSignal();
        if (app.InitInstance() == 1) result = ui::app::RunUntilExit(app);
    }
    return result;
}
