#pragma once
// Services of the desktop that the windows use: the application's double-click interval, the
// work area, the wait cursor, the beep, and setting the layer up once per run.

#include "platform/gui/wnd_types.h"

namespace platform::gui {

// Call once the application object exists: registers the stand-in fonts and readies the
// queue that other threads post to.
void InitGuiLayer();

// This application's double-click interval in ms; 0 restores the platform's default. Other
// programs keep theirs.
void SetDoubleClickTimeMs(int ms);
int DoubleClickTimeMs();

// The primary screen's area without panels and docks, in screen coordinates.
Rect WorkArea();

void BeginWaitCursor();
void EndWaitCursor();
void Beep();

}  // namespace platform::gui
