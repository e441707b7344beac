#include "ui/lists/netmsg_dlg.h"

namespace ui::lists {

CDlgNetmsg::CDlgNetmsg() : Dialog({"Network Messages", {349, 78}, {}}) {}

bool CDlgNetmsg::Create(Wnd* parent) {
    if (!CreateModeless(parent)) return false;
    if (!panel_.Create(0, 0, "Netmsg", this)) return false;
    // No frame of ours: the window manager draws the caption outside this rectangle.
    const platform::gui::Rect r = WindowRect();
    Move({r.left, r.top, r.left + panel_.BitmapWidth(), r.top + panel_.BitmapHeight()});
    Show(platform::gui::ShowCmd::kHide);
    return true;
}

}  // namespace ui::lists
