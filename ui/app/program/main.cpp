// tolvane: the receiver program. Starts the receiver with its window and runs until the
// window's exit, which its exit button, its close and a stop signal (SIGTERM, SIGINT, SIGHUP)
// all take; every thread the program started has ended when main returns.
#include <QApplication>
#include <string>

#include "platform/gui/gui_system.h"
#include "platform/gui/stop_signal_watch.h"
#include "platform/program_name.h"
#include "platform/stop_signals.h"
#include "ui/app/tolvane_app.h"

int main(int argc, char** argv) {
    // From the start on, a first stop signal waits for the window's exit instead of ending
    // the program on the spot, and those that follow it within the grace period join that
    // exit; a later one, while the exit still runs, ends the program at once.
    platform::SetProgramName("tolvane");
    platform::CatchStopSignals();
    QApplication qt(argc, argv);
    // The window closes only through its exit, which saves the settings first.
    QApplication::setQuitOnLastWindowClosed(false);
    platform::gui::InitGuiLayer();

    int result = 1;
    {
        ui::app::CTolvaneApp app;
        platform::gui::CloseStartUpWindowsOnStopSignal();
        if (app.InitInstance() == 1) {
            platform::gui::CallOnStopSignal([&app](int signal) {
                platform::WriteErrorLine(std::string(platform::StopSignalName(signal)) +
                                         " received: exiting");
                if (ui::app::CMainWnd* window = app.MainWnd()) window->Close();
            });
            result = QApplication::exec();
        }
    }
    return result;
}
