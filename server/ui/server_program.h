#pragma once

// The server program without its process: the core's start-up (server/tolvane_app.h) with the
// window shown between applying the settings and starting the server, the start-up messages
// as message boxes, and the exit through the window's exit button. main() runs the event loop
// between Start and Finish.

#include <memory>

#include "server/tolvane_app.h"
#include "server/ui/box_prompt.h"
#include "server/ui/core_adapter.h"
#include "server/ui/main_wnd_view.h"

namespace server {

class CServerProgram {
public:
    explicit CServerProgram(AppServices services = AppServices::System());
    ~CServerProgram();

    CServerProgram(const CServerProgram&) = delete;
    CServerProgram& operator=(const CServerProgram&) = delete;

    // Starts the server with its window shown. 1 running, 0 when the start-up gave up (its
    // message has been shown) or the window could not be made.
    int Start();
    // A stop signal (platform/stop_signals.h): the log says which, then the window closes as
    // the window system's close makes it, through the same exit as its exit button.
    void OnStopSignal(int signal);
    // True once the window's exit has shut the server down; the event loop is then asked to
    // end.
    bool Closed() const { return closed_; }
    // Lets go of the window and ends the application (saving the settings when the window's
    // exit has not). Safe to call twice.
    void Finish();
    // After Finish: 1 when the exit could not save the settings, else 0.
    int ExitStatus() const { return app_.ExitStatus(); }

    CMainWndView* Window() { return window_.get(); }
    CMainWnd* Core() { return app_.MainWnd(); }

private:
    void Show(CMainWnd& core);

    CBoxPrompt prompt_;
    CTolvaneApp app_;
    std::unique_ptr<CoreAdapter> adapter_;
    std::unique_ptr<CMainWndView> window_;
    bool closed_ = false;
};

}  // namespace server
