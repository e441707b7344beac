#pragma once
// The Qt side of a Wnd: a widget class that hands its events to its owner. Used by the window
// layer and its test bench only; other code reaches windows through Wnd.

#include <QEvent>
#include <QWidget>

#include <utility>

#include "platform/gui/wnd.h"

namespace platform::gui {

class WndHostBase {
public:
    virtual ~WndHostBase() = default;
    Wnd* owner = nullptr;
};

// Lets the host and the test bench into Wnd's event path.
class WndAccess {
public:
    static bool HandleEvent(Wnd* w, QEvent* e) { return w->HandleEvent(e); }
    static void Detached(Wnd* w) { w->Detached(); }
    // The toolkit's timer id behind timer id, or 0.
    static int QtTimerId(const Wnd& w, int id) {
        auto it = w.timers_.find(id);
        return it == w.timers_.end() ? 0 : it->second.qtId;
    }
    static unsigned ClassFlags(const Wnd& w) { return w.classFlags_; }
};

// The owner of a QWidget that belongs to one of our windows, or nullptr.
inline Wnd* OwnerOf(const QWidget* w) {
    auto* host = dynamic_cast<const WndHostBase*>(w);
    return host ? host->owner : nullptr;
}

template <class Base>
class WndHost : public Base, public WndHostBase {
public:
    template <class... Args>
    explicit WndHost(Wnd* wnd, Args&&... args) : Base(std::forward<Args>(args)...) {
        owner = wnd;
    }
    ~WndHost() override {
        if (owner) WndAccess::Detached(owner);
    }

protected:
    bool event(QEvent* e) override {
        if (owner && WndAccess::HandleEvent(owner, e)) return true;
        return Base::event(e);
    }
};

}  // namespace platform::gui
