// The window operations that the source change, the exit and the About box call but that
// belong to the receiver objects' start-up and to the network client dialogs. Until those
// land here, each does the least that keeps the window consistent.
#include "ui/main/main_wnd.h"

namespace ui::mainwnd {

// Re-applies the settings record to the receiver objects; start-up's version replaces this.
void CMainWnd::ApplySettings() {}

// Starts the window's timers; start-up's version replaces this.
void CMainWnd::Start() {}

// The exit sequence: recording and playback stop before the window goes.
void CMainWnd::OnExit() {
    StopRecordAndPlay();
    Destroy();
}

// The software settings dialog comes with the window's settings owner.
void CMainWnd::OnSoftwareSettings() {}

}  // namespace ui::mainwnd
