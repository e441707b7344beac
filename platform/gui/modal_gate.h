#pragma once
// Work that must not run under a modal window. A message box, a file dialog, a pop-up menu or a
// template dialog runs an event loop of its own, and what was posted to the GUI thread runs in
// that loop too. Work that changes what the open window was opened for (the input source, say)
// would then run under it, and the window's answer would be applied to a state nobody asked it
// in; a box another thread asks for would open over it. Such work is posted with
// PostToGuiOutsideModal: it waits until no modal window is open.

#include <cstddef>
#include <functional>

namespace platform::gui {

// True while a modal window is open: one of boxes.h or a template dialog's DoModal (their test
// hooks included), or one of ToolkitModalOpen's. GUI thread only.
bool ModalWindowOpen();

// True while a modal window, pop-up or nested event loop of the toolkit's own is open: what
// the toolkit itself shows, whether or not this layer opened it. A test hook that stands in
// for a window of this layer opens none of these. GUI thread only.
bool ToolkitModalOpen();

// Queues fn to run on the GUI thread at a moment when no modal window is open: one that finds a
// modal window open waits, with any others, until that window has closed, and they then run in
// the order they were posted. They run from the event loop (a timer), not from the GUI
// thread's queue of posts, so a modal window that fn opens itself does not hold up that queue.
// Callable from any thread.
void PostToGuiOutsideModal(std::function<void()> fn);

// How many functions so posted have reached the GUI thread and wait to run. GUI thread only.
std::size_t WaitingForModalEnd();

// Held by every modal entry of this layer for as long as its window (or the hook that stands in
// for it) is open. GUI thread only.
class ModalScope {
public:
    ModalScope();
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
};

}  // namespace platform::gui
