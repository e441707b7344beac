#pragma once
// The receiver program's run from its start to its exit, as its main runs it: the event loop,
// the exit that its exit button, its window's close and a stop signal all take, the exit's
// bound of last resort, and the exit status.

#include "platform/exit_deadline.h"
#include "ui/app/tolvane_app.h"

namespace ui::app {

// After a start that succeeded (InitInstance returned 1), on the GUI thread: runs the event
// loop until the exit has ended and gives the program's exit status, 0 when every save of the
// exit saved (or had nothing to save) and 1 when one failed, standard error saying why.
//
// A stop signal closes the windows open then as their Cancel would and takes the exit; a
// connect under way gives up at once. When the exit still has not ended kHurryAfter later (a
// loop no Cancel ends), the window thread saves what is not yet saved and the process ends
// there; when the window thread does not even answer that (it turns no event loop), the
// saves run on the last resort's own thread (platform/exit_deadline.h). A window thread that
// has come to its exit's saves has answered: it is left to make them, however slow the disk,
// and the last resort ends the process only when the exit has not ended a second after them.
int RunUntilExit(CTolvaneApp& app);
// The same with other times for the last resort's steps.
int RunUntilExit(CTolvaneApp& app, platform::ExitDeadline::Times lastResort);

}  // namespace ui::app
