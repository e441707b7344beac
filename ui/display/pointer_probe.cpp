/*
 * Keeps a replaceable probe in a function-local static. When the probe is set it answers
 * WindowUnderPointer; otherwise the Qt cursor position is mapped to one of our windows.
 */
#include "ui/display/pointer_probe.h"

#include <QCursor>

namespace display {

namespace {
PointerProbe& Probe() {
    static PointerProbe probe;  // GUI thread only
    return probe;
}
}  // namespace

platform::gui::Wnd* WindowUnderPointer() {
    if (Probe()) return Probe()();
    const QPoint p = QCursor::pos();
    return platform::gui::Wnd::FromPoint({p.x(), p.y()});
}

PointerProbe SetPointerProbe(PointerProbe probe) {
    PointerProbe previous = std::move(Probe());
    Probe() = std::move(probe);
    return previous;
}

}  // namespace display
