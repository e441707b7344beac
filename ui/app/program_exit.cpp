#include "ui/app/program_exit.h"

#include <QApplication>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "platform/exit_deadline.h"
#include "platform/gui/gui_thread.h"
#include "platform/gui/stop_signal_watch.h"
#include "platform/program_name.h"
#include "platform/stop_signals.h"

namespace ui::app {

namespace {

// The exit's last resort: every save not yet made, then the end of the process with the
// status they give, on whichever thread calls it. The saves come before the line, so that a
// standard error that takes nothing never holds them up. No destructor runs after it: threads
// that still hold the exit up are left to the end of the process, and nothing is flushed (the
// lines went out whole, and a flush could wait on a reader).
[[noreturn]] void SaveAndEnd(platform::ExitSaves& saves, const char* why) {
    saves.RunAll();
    platform::WriteErrorLine(why);
    std::_Exit(saves.ExitStatus());
}

}  // namespace

int RunUntilExit(CTolvaneApp& app) {
    return RunUntilExit(
        app, {platform::ExitDeadline::kHurryAfter, platform::ExitDeadline::kTakeOverAfter});
}

int RunUntilExit(CTolvaneApp& app, platform::ExitDeadline::Times lastResort) {
    CMainWnd* window = app.MainWnd();
    platform::ExitSaves& saves = window->ExitSaves();
    // Set once the event loop has returned: a last resort posted to the window thread and run
    // by some later turn of an event loop then finds the window gone and does nothing.
    auto loopEnded = std::make_shared<std::atomic<bool>>(false);
    // Set once the window thread has taken up the hurried saves: it is then answering, however
    // long a slow disk keeps a save, and the saves are not taken over from it.
    auto answered = std::make_shared<std::atomic<bool>>(false);

    platform::ExitDeadline::Steps steps{
        .abandon = [window] { window->AbandonNetwork(); },
        .hurry =
            [&saves, loopEnded, answered] {
                platform::gui::PostToGui([&saves, loopEnded, answered] {
                    if (loopEnded->load()) return;
                    answered->store(true);
                    SaveAndEnd(saves, "the exit is held up: saving now and ending");
                });
            },
        .takeOver =
            [&saves, answered] {
                if (answered->load()) return;
                SaveAndEnd(saves,
                           "the window does not answer: saving from another thread and ending");
            },
    };
    platform::ExitDeadline deadline(std::move(steps), lastResort);
    platform::gui::CallOnStopSignal([&app](int signal) {
        platform::WriteErrorLine(std::string(platform::StopSignalName(signal)) +
                                 " received: exiting");
        if (CMainWnd* w = app.MainWnd()) w->Close();
    });
    QApplication::exec();
    loopEnded->store(true);
    // The loop ends through the exit; should anything else end it, the exit still runs here.
    window->OnExit();
    deadline.Stop();
    return saves.ExitStatus();
}

}  // namespace ui::app
