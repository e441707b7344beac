#pragma once
// A shown host window that records the commands its buttons send, the fonts and colours the
// main window gives its buttons, and Probe<B>, which opens a button's face painting to tests.

#include <vector>

#include "platform/gui/gui_font.h"
#include "platform/gui/testbench/gui_bench.h"
#include "platform/gui/wnd.h"
#include "ui/controls/skinned_buttons.h"

namespace ui::controls::testing {

using platform::gui::GuiFont;
using platform::gui::Rgb;

class Host : public platform::gui::Wnd {
public:
    Host() {
        Create(nullptr, platform::gui::Rect{100, 100, 500, 300}, 0, "host",
               platform::gui::WndStyle::kTopLevel);
        Show(platform::gui::ShowCmd::kShow);
        platform::gui::bench::Activate(*this);
    }
    std::vector<int> commands;

protected:
    bool OnCommand(int id, int code) override {
        if (code == platform::gui::kBnClicked) commands.push_back(id);
        return true;
    }
};

inline const GuiFont& ButtonFont() {
    static const GuiFont f = GuiFont::Create(12, 0, 500, "Terminal");
    return f;
}
inline const GuiFont& ModeFont() {
    static const GuiFont f = GuiFont::Create(14, 0, 400, "Terminal");
    return f;
}
inline const GuiFont& LabelFont() {
    static const GuiFont f = GuiFont::Create(16, 0, 500, "Terminal");
    return f;
}
constexpr platform::gui::ColorRef kCaptionColour = Rgb(196, 128, 0);
constexpr platform::gui::ColorRef kModeColour = Rgb(16, 16, 0);

template <class B>
struct Probe : B {
    using B::enabled_;
    // The face and caption the button paints in the given press state, on a fresh bitmap.
    platform::gui::MemDC Render(bool pressed) {
        platform::gui::MemDC dc(this->Width(), this->Height());
        this->DrawItem(dc, pressed);
        return dc;
    }
};

// CTestButton has no enabled flag.
struct TestProbe : CTestButton {
    platform::gui::MemDC Render(bool pressed) {
        platform::gui::MemDC dc(Width(), Height());
        DrawItem(dc, pressed);
        return dc;
    }
};

}  // namespace ui::controls::testing
