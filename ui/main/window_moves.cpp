/*
 * Reports a widget's new position after each move. It installs an event filter on the widget that
 * reads the widget's coordinates whenever a move event reaches it.
 */
#include "ui/main/window_moves.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace ui::mainwnd {

namespace {

class MoveWatch : public QObject {
public:
    MoveWatch(QWidget* w, std::function<void(platform::gui::Point)> f) : QObject(w), w_(w), f_(std::move(f)) {}

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // Returning false lets the move event go on to the widget and any other filters.
        if (o == w_ && e->type() == QEvent::Move) f_({w_->x(), w_->y()});
        return false;
    }

private:
    QWidget* w_;
    std::function<void(platform::gui::Point)> f_;
};

}  // namespace

void InstallMoveWatch(platform::gui::Wnd& w, std::function<void(platform::gui::Point)> onMoved) {
    QWidget* widget = w.Widget();
    // A window without a widget gets no watch, so onMoved is not called for it.
    if (!widget) return;
    widget->installEventFilter(new MoveWatch(widget, std::move(onMoved)));  // owned by widget
}

}  // namespace ui::mainwnd
