#pragma once
// Where a top-level window lands after the window system moved it: the move is the system's
// (the window is frameless and the user drags its title band), so the program learns the new
// position from the window's move events.

#include <functional>

#include "platform/gui/wnd.h"

namespace ui::mainwnd {

// Calls onMoved with the window's new top-left screen position after every move, for as
// long as the window exists.
void InstallMoveWatch(platform::gui::Wnd& w, std::function<void(platform::gui::Point)> onMoved);

}  // namespace ui::mainwnd
