#pragma once

// The window "Tolvane Server": a frameless tool-style window on skin bitmap 239 with the logo
// (About), minimise and exit keys in its title band, the log pane and six status labels. It is
// a view of the server core: the labels and the pane are read from the core on the GUI thread
// whenever the core reports a change (from any thread, handed over by a posted message), and
// every button and dialog action is handed to the core.
//
// Dragging with the left button pressed in the title band (the top 27 pixels) moves the
// window through the window system; where it lands becomes the stored window position.

#include <array>
#include <atomic>
#include <functional>
#include <memory>

#include "platform/gui/gui_font.h"
#include "server/ui/view_core.h"
#include "server/ui/wnd_text.h"
#include "ui/controls/bitmap_wnd.h"
#include "ui/controls/skinned_buttons.h"

namespace server {

// A key of the title band. Unlike the receiver's keys, it leaves the application's
// double-click interval alone when it takes or loses the focus.
class CTitleKey : public ui::controls::CIconButton {
protected:
    void OnSetFocus() override {}
    void OnKillFocus() override {}
};

class CMainWndView : public ui::controls::CBitmapWnd {
public:
    // Button ids.
    static constexpr int kExitButton = 144;
    static constexpr int kMinimizeButton = 146;
    static constexpr int kAboutButton = 148;
    // The title band, where a press starts a drag.
    static constexpr int kTitleBandHeight = 27;
    // The log pane's rectangle.
    static constexpr platform::gui::Rect kLogPaneRect{5, 30, 545, 476};
    // The labels' positions, in the order of StatusLabelTexts.
    static constexpr platform::gui::Point kLabelPos[6] = {{30, 479},  {172, 479}, {420, 479},
                                                          {30, 496},  {172, 496}, {420, 496}};
    static constexpr platform::gui::ColorRef kLabelColour = platform::gui::Rgb(196, 128, 0);

    // onClosed runs after the exit button (or the window's close) has shut the core down.
    CMainWndView(ServerViewCore& core, std::function<void()> onClosed);
    ~CMainWndView() override;

    // Creates the window, hidden, at (x, y) on the screen, and starts listening to the core.
    // 1, or 0 when a part cannot be made.
    int Create(int x, int y);

    // Reads the labels and the log from the core and repaints what changed. GUI thread.
    void Refresh();

    CWndText& LogPane() { return logPane_; }
    ui::controls::CBitmapText& Label(int index) { return *labels_[index]; }

    void OnExit();
    void OnMinimize();
    void OnAbout();
    void OnServerSettings();
    void OnSoftwareSettings();

protected:
    void OnLButtonDown(unsigned flags, platform::gui::Point p) override;
    bool OnClose() override;
    platform::gui::LResult OnMessage(unsigned msg, platform::gui::WParam wp, platform::gui::LParam lp) override;

private:
    class MoveWatch;

    ServerViewCore& core_;
    std::function<void()> onClosed_;
    platform::gui::GuiFont labelFont_;
    CTitleKey logo_, minimize_, exit_;
    std::array<std::unique_ptr<ui::controls::CBitmapText>, 6> labels_;
    CWndText logPane_;
    MoveWatch* moveWatch_ = nullptr;  // owned by the widget
    // Set while a refresh is posted and not yet run, so a burst of changes posts one.
    std::atomic<bool> refreshPosted_{false};
    bool closed_ = false;
};

}  // namespace server
