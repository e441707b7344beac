#pragma once
// Work done at every turn of the GUI thread's event loops: between the batches of events they
// handle, in the program's own loop and in every nested one (a modal dialog, a pop-up menu, a
// message box, a wait that runs the events itself), never in the middle of a handler that
// turns none. For state that another thread may need while the GUI thread is held: what the
// GUI thread last handed over then is the state as it stood when that thread last came back
// to a loop.

#include <functional>
#include <memory>

namespace platform::gui {

class EachLoopTurn {
public:
    // Calls fn on the GUI thread at each turn from now on, until the object is destroyed. On
    // the GUI thread, once the application object exists.
    explicit EachLoopTurn(std::function<void()> fn);
    ~EachLoopTurn();
    EachLoopTurn(const EachLoopTurn&) = delete;
    EachLoopTurn& operator=(const EachLoopTurn&) = delete;

private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
};

}  // namespace platform::gui
