/*
 * Builds the server's skinned main window and keeps it in step with the core. Create makes the
 * title keys, the six labels and the log pane, installs a move watcher and a change listener, and
 * refreshes once. Core changes from any thread coalesce into one posted message, which runs
 * Refresh on the GUI thread. Exit, whether from the key or from the window's close, clears the
 * listener, shuts the core down, hides the window and runs onClosed once.
 */
#include "server/ui/main_wnd_view.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

#include "platform/gui/dialog.h"
#include "resources/skin/skin_store.h"
#include "resources/strings/server_strings.h"
#include "server/ui/about_dlg.h"
#include "server/ui/dlg_reg_settings.h"
#include "server/ui/dlg_serv_settings.h"

namespace server {

namespace {

// Posted by the core's change listener; carries nothing, the refresh reads the core.
constexpr unsigned kWmCoreChanged = platform::gui::kWmApp + 40;

struct LabelSpec {
    const char* placeholder;
    int bitmap;
};
// Frequency, demodulator, rate; date, time, data rate.
constexpr LabelSpec kLabels[6] = {{"Date", 201}, {"Time", 202}, {"VCom", 202},
                                  {"Date", 201}, {"Time", 202}, {"VCom", 202}};

}  // namespace

// Hands the window's new top-left corner to the core after the window system moved it.
class CMainWndView::MoveWatch : public QObject {
public:
    // The watcher is parented to the widget, so it is deleted with it; returning false lets every
    // event reach the widget as usual.
    MoveWatch(QWidget* w, ServerViewCore& core) : QObject(w), core_(core) { w->installEventFilter(this); }

protected:
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (e->type() == QEvent::Move) {
            const QWidget* w = static_cast<QWidget*>(obj);
            core_.SetWindowPosition(w->x(), w->y());
        }
        return false;
    }

private:
    ServerViewCore& core_;
};

CMainWndView::CMainWndView(ServerViewCore& core, std::function<void()> onClosed)
    : core_(core), onClosed_(std::move(onClosed)) {
    // The title keys report their ids, and each id is bound to its action here.
    Map().Command(kExitButton, [this] { OnExit(); });
    Map().Command(kMinimizeButton, [this] { OnMinimize(); });
    Map().Command(kAboutButton, [this] { OnAbout(); });
}

CMainWndView::~CMainWndView() {
    // Clears the listener so the core cannot call into a view that no longer exists.
    core_.SetChangeListener({});
}

int CMainWndView::Create(int x, int y) {
    if (CBitmapWnd::Create(x, y, server_text::kAppTitle, resources::skin::kServerSkin,
                           platform::gui::WndStyle::kFrameless, nullptr, resources::skin::kProgramIcon) != 1)
        return 0;
    SetTitle(server_text::kAppTitle);
    Widget()->setWindowFlag(Qt::Tool, true);
    labelFont_ = platform::gui::GuiFont::Create(12, 5, 500, "Verdana");
    if (!logo_.Create("IDB_QM", 4, 3, this, kAboutButton) ||
        !minimize_.Create("IDB_MINIMIZE", 500, 3, this, kMinimizeButton) ||
        !exit_.Create("IDB_EXIT", 525, 3, this, kExitButton))
        return 0;
    // Each label starts with its placeholder as its text, and the first Refresh replaces it.
    for (int i = 0; i < 6; ++i) {
        labels_[i] = std::make_unique<ui::controls::CBitmapText>();
        if (!labels_[i]->Create(&labelFont_, kLabelColour, kLabelPos[i].x, kLabelPos[i].y, kLabels[i].placeholder,
                                kLabels[i].bitmap, this, ui::controls::CBitmapText::kLeft))
            return 0;
        labels_[i]->SetText(kLabels[i].placeholder);
    }
    if (!logPane_.Create(this, kLogPaneRect, &core_.LogRing())) return 0;
    moveWatch_ = new MoveWatch(Widget(), core_);
    const platform::gui::WndHandle self = Handle();
    // The listener can run on any thread and only posts to this window's handle. exchange returns
    // true while a post is pending, so only the first change since the last refresh posts.
    core_.SetChangeListener([this, self] {
        if (!refreshPosted_.exchange(true)) self.Post(kWmCoreChanged);
    });
    // Fills the labels at once instead of waiting for the first change.
    Refresh();
    return 1;
}

platform::gui::LResult CMainWndView::OnMessage(unsigned msg, platform::gui::WParam wp, platform::gui::LParam lp) {
    if (msg == kWmCoreChanged) {
        // The flag is cleared before the refresh, so a change arriving while Refresh runs posts a
        // new message instead of being lost.
        refreshPosted_.store(false);
        Refresh();
        return 0;
    }
    return CBitmapWnd::OnMessage(msg, wp, lp);
}

void CMainWndView::Refresh() {
    const StatusLabelTexts texts = core_.StatusLabels();
    for (int i = 0; i < 6; ++i)
        if (labels_[i] && labels_[i]->Text() != texts[i]) labels_[i]->SetText(texts[i]);
    if (logPane_.IsCreated()) logPane_.Refresh();
}

void CMainWndView::OnLButtonDown(unsigned flags, platform::gui::Point p) {
    (void)flags;
    // A press below the 27-pixel band does nothing.
    if (p.y < kTitleBandHeight) StartSystemMove();
}

bool CMainWndView::OnClose() {
    OnExit();
    return false;  // OnExit has let the program go
}

void CMainWndView::OnExit() {
    // closed_ makes the exit run once, whether it comes from the key or from the window's close.
    if (closed_) return;
    closed_ = true;
    // The listener is dropped before Shutdown, so changes raised during the shutdown post nothing
    // to a window about to hide.
    core_.SetChangeListener({});
    core_.Shutdown();
    Show(platform::gui::ShowCmd::kHide);
    if (onClosed_) onClosed_();
}

void CMainWndView::OnMinimize() { Show(platform::gui::ShowCmd::kMinimize); }

void CMainWndView::OnAbout() {
    CAboutDlg about(core_.Identity());
    // Any answer but OK ends here; otherwise at most one settings dialog opens, with server
    // settings taking precedence.
    if (about.DoModal(this) != platform::gui::kIdOk) return;
    if (about.ServerSettingsRequested()) OnServerSettings();
    else if (about.SoftwareSettingsRequested()) OnSoftwareSettings();
}

void CMainWndView::OnServerSettings() {
    CDlgServSettings dialog(core_);
    // The dialog works on a copy of the core's settings; only OK hands it back to the core.
    dialog.Values() = core_.ServerSettings();
    if (dialog.DoModal(this) == platform::gui::kIdOk) core_.ApplyServerSettings(dialog.Values());
}

void CMainWndView::OnSoftwareSettings() {
    CDlgRegSettings dialog(core_);
    // The result is ignored: this dialog hands its values to the core itself through "Apply
    // changes".
    dialog.DoModal(this);
}

}  // namespace server
