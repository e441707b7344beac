#include "platform/gui/loop_turns.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>

#include <cassert>
#include <utility>

#include "platform/gui/gui_thread.h"

namespace platform::gui {

// The dispatcher says "awake" as a loop takes up the events that have come, and "about to
// block" before it waits for more: one of the two at every turn, whichever dispatcher runs.
struct EachLoopTurn::Watch {
    QMetaObject::Connection awake;
    QMetaObject::Connection aboutToBlock;
};

EachLoopTurn::EachLoopTurn(std::function<void()> fn) : watch_(std::make_unique<Watch>()) {
    assert(IsGuiThread());
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher == nullptr) return;
    watch_->awake = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, fn);
    watch_->aboutToBlock =
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, std::move(fn));
}

EachLoopTurn::~EachLoopTurn() {
    QObject::disconnect(watch_->awake);
    QObject::disconnect(watch_->aboutToBlock);
}

}  // namespace platform::gui
