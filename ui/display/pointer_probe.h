#pragma once
// Which of our windows is under the mouse pointer, for the displays' pointer-leave check.
// Tests replace the probe to move the pointer without a desktop.

#include <functional>

#include "platform/gui/wnd.h"

namespace display {

using PointerProbe = std::function<platform::gui::Wnd*()>;

// The window under the pointer now (nullptr when it is none of ours). GUI thread.
platform::gui::Wnd* WindowUnderPointer();
// Replaces the probe (an empty one restores the desktop's); returns the previous one.
PointerProbe SetPointerProbe(PointerProbe probe);

}  // namespace display
