#pragma once
// A stop signal (platform/stop_signals.h) delivered to the program's GUI thread. The program
// answers it as it answers its window's close: the exit runs on the GUI thread, from the
// event loop, where the window system's close would run it.
//
// A modal dialog, a message box or a pop-up menu open at that moment is closed first, as its
// Cancel or Escape would close it, and onStop runs once its modal loop has ended: nothing of
// the program then waits further up the stack for a window the exit destroys. From the
// first stop signal on, message boxes no longer wait for an answer (boxes.h).

#include <functional>

namespace platform::gui {

// For the program's start, before it has an exit to take: a stop signal closes the modal
// window open then (a start-up box), as its Cancel or Escape would, and any that opens after
// it, so that the start goes on or gives up without waiting for an answer no one gives. The
// exit waits for CallOnStopSignal. On the GUI thread, once the application object exists.
// False when the signals could not be caught.
bool CloseStartUpWindowsOnStopSignal();

// Catches the stop signals (when CatchStopSignals has not yet) and runs onStop(signal) on the
// GUI thread for the first one, even when it came before this call. Once per program, on the
// GUI thread. False when the signals could not be caught.
bool CallOnStopSignal(std::function<void(int signal)> onStop);

}  // namespace platform::gui
