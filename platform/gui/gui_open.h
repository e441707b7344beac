#pragma once
// The programs' application object, made where a display may not be reachable: started by a
// service manager or over a login without one, the toolkit finds no window system it can open
// and would end the process with an abort and words of its own.

#include <memory>

class QApplication;

namespace platform::gui {

// Makes the application object on argc and argv, which must outlive it. Where the toolkit can
// open no display (none is named, or the one named cannot be reached), the process ends here
// with status 1, the toolkit's own reasons followed by one line of ours that names the
// variables it looked at and says how to run without one ("tolvane: no display could be
// opened (DISPLAY unset, WAYLAND_DISPLAY unset, QT_QPA_PLATFORM unset); to run without one,
// start it with QT_QPA_PLATFORM=offscreen"). Call it before anything of the program starts,
// so that such an end leaves nothing half done.
std::unique_ptr<QApplication> OpenApplication(int& argc, char** argv);

}  // namespace platform::gui
