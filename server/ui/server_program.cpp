#include "server/ui/server_program.h"

#include <QCoreApplication>

#include "platform/gui/gui_system.h"

namespace server {

namespace {

AppOptions ProgramOptions(std::function<void(CMainWnd&)> show) {
    AppOptions options;
    const platform::gui::Rect desk = platform::gui::WorkArea();
    options.desktopWidth = desk.Width();
    options.desktopHeight = desk.Height();
    options.show = std::move(show);
    return options;
}

}  // namespace

CServerProgram::CServerProgram(AppServices services)
    : app_(prompt_, std::move(services), ProgramOptions([this](CMainWnd& core) { Show(core); })) {}

CServerProgram::~CServerProgram() { Finish(); }

void CServerProgram::Show(CMainWnd& core) {
    adapter_ = std::make_unique<CoreAdapter>(core);
    window_ = std::make_unique<CMainWndView>(*adapter_, [this] {
        closed_ = true;
        QCoreApplication::quit();
    });
    if (window_->Create(core.Settings().X, core.Settings().Y) != 1) {
        window_.reset();
        return;
    }
    window_->Show(platform::gui::ShowCmd::kShow);
    window_->UpdateNow();
}

int CServerProgram::Start() {
    if (app_.InitInstance() != 1) return 0;
    return window_ ? 1 : 0;
}

void CServerProgram::Finish() {
    window_.reset();
    adapter_.reset();
    app_.ExitInstance();
}

}  // namespace server
