#include "ui/app/program_exit.h"

#include <QApplication>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/exit_deadline.h"
#include "platform/gui/gui_thread.h"
#include "platform/gui/stop_signal_watch.h"
#include "platform/program_name.h"
#include "platform/stop_signals.h"

namespace ui::app {

namespace {

// What a window thread whose exit has made its saves is given to end that exit itself (the
// control port, the receiver and the network closed) before the last resort ends the process.
constexpr std::chrono::milliseconds kEndAfterSaves{1000};

// The end of the event loop, as the exit's last resort waits for it.
class LoopEnd {
public:
    void Set() {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            ended_ = true;
        }
        changed_.notify_all();
    }
    bool Ended() {
        const std::lock_guard<std::mutex> hold(lock_);
        return ended_;
    }
    // Whether it ended within `wait`.
    bool WaitFor(std::chrono::milliseconds wait) {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, wait, [this] { return ended_; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool ended_ = false;
};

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
    auto loopEnd = std::make_shared<LoopEnd>();
    // Set once the window thread has taken up the hurried saves: it is then answering, however
    // long a slow disk keeps a save, and the saves are not taken over from it.
    auto answered = std::make_shared<std::atomic<bool>>(false);

    // A window thread that has come to its exit's saves (saves.Begun()) answers too: the saves
    // are not taken over from it while they run, and once they are made the exit is ending
    // and is not hurried. (One that turns a loop inside a save, which nothing ends, is.)
    platform::ExitDeadline::Steps steps{
        .abandon = [window] { window->AbandonNetwork(); },
        .hurry =
            [&saves, loopEnd, answered] {
                platform::gui::PostToGui([&saves, loopEnd, answered] {
                    if (loopEnd->Ended() || (saves.Begun() && !saves.RunAllRunning())) return;
                    answered->store(true);
                    SaveAndEnd(saves, "the exit is held up: saving now and ending");
                });
            },
        .takeOver =
            [&saves, loopEnd, answered] {
                if (answered->load()) return;
                if (saves.Begun()) {
                    saves.WaitUntilRunAllEnds();
                    if (loopEnd->WaitFor(kEndAfterSaves)) return;
                }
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
    loopEnd->Set();
    // The loop ends through the exit; should anything else end it, the exit still runs here.
    window->OnExit();
    deadline.Stop();
    return saves.ExitStatus();
}

}  // namespace ui::app
