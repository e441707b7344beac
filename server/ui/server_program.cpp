/*
 * Connects the core's start-up to the window. CTolvaneApp calls show to build the window and
 * unshow to drop it. The services are given a work area when they bring none. Start, OnStopSignal
 * and Finish drive the program's start and end. The window holds a reference to the adapter, so
 * window_ is released before adapter_ here, in unshow and in Finish.
 */
#include "server/ui/server_program.h"

#include <QCoreApplication>

#include "platform/gui/gui_system.h"
#include "platform/stop_signals.h"
#include "resources/skin/skin_store.h"

namespace server {

namespace {

AppOptions ProgramOptions(std::function<void(CMainWnd&)> show, std::function<void()> unshow) {
    AppOptions options;
    options.show = std::move(show);
    options.unshow = std::move(unshow);
    return options;
}

// The services with the primary screen's work area, unless they bring one.
AppServices WithWorkArea(AppServices services) {
    // Filled only when the caller brought no work area.
    if (!services.workArea) {
        services.workArea = [] {
            const platform::gui::Rect area = platform::gui::WorkArea();
            return CStatus::ScreenArea{area.left, area.top, area.right, area.bottom};
        };
    }
    return services;
}

// The settings load keeps the window inside the work area by the skin's size.
static_assert(CStatus::kWindowWidth == resources::skin::kServerSkinWidth &&
              CStatus::kWindowHeight == resources::skin::kServerSkinHeight);

}  // namespace

CServerProgram::CServerProgram(AppServices services)
    : app_(prompt_, WithWorkArea(std::move(services)),
           ProgramOptions([this](CMainWnd& core) { Show(core); },
                          [this] {
                              // The window goes first because it refers to the adapter.
                              window_.reset();
                              adapter_.reset();
                          })) {}

CServerProgram::~CServerProgram() { Finish(); }

void CServerProgram::Show(CMainWnd& core) {
    adapter_ = std::make_unique<CoreAdapter>(core);
    // onClosed marks the exit and asks the event loop to end.
    window_ = std::make_unique<CMainWndView>(*adapter_, [this] {
        closed_ = true;
        QCoreApplication::quit();
    });
    // A failed Create leaves window_ null, which makes Start return 0.
    if (window_->Create(core.Settings().X, core.Settings().Y) != 1) {
        window_.reset();
        return;
    }
    window_->Show(platform::gui::ShowCmd::kShow);
    window_->UpdateNow();
}

int CServerProgram::Start() {
    if (app_.InitInstance() != 1) return 0;
    // Show runs during InitInstance, so window_ tells whether the window was made.
    return window_ ? 1 : 0;
}

void CServerProgram::OnStopSignal(int signal) {
    if (CMainWnd* core = Core()) core->AddLogLine(std::string(platform::StopSignalName(signal)) + " received", true);
    // Close goes through OnClose into OnExit, the same path as the exit key.
    if (window_) window_->Close();
}

void CServerProgram::Finish() {
    window_.reset();
    adapter_.reset();
    app_.ExitInstance();
}

}  // namespace server
