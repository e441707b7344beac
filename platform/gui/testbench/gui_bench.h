#pragma once
// Helpers for GUI tests: synthesised mouse and wheel input, timers fired by id, typed text,
// and running the event loop until a condition holds. Everything here runs on the GUI thread
// (the test's main thread, see bench_main.cpp).

#include <functional>
#include <string_view>

#include "platform/gui/wnd.h"

class QWidget;

namespace platform::gui::bench {

enum class Button { kLeft, kRight };

// Mouse input at a client point of w with key flags (kMkShift, kMkControl; the button flags
// are derived). While a window holds the capture, input goes to it instead, at the same
// screen point, as on a real desktop.
void Press(Wnd& w, Button b, Point p, unsigned keyFlags = 0);
void Release(Wnd& w, Button b, Point p, unsigned keyFlags = 0);
void DoubleClick(Wnd& w, Button b, Point p, unsigned keyFlags = 0);
void Click(Wnd& w, Button b, Point p, unsigned keyFlags = 0);  // press and release
// buttonFlags: kMkLButton / kMkRButton held during the move, plus key flags.
void Move(Wnd& w, Point p, unsigned flags = 0);
// One wheel event of delta units (120 per notch) at a client point of w.
void Wheel(Wnd& w, int delta, Point p, unsigned flags = 0);

// The same for any widget (dialog controls).
void ClickWidget(QWidget* target, Point p);
void DoubleClickWidget(QWidget* target, Point p);
// Types text into the focus of target's window, key by key, as a user would.
void TypeText(QWidget* target, std::string_view text);

// Runs w's timer id now, as its period would; false when that timer is not running.
bool FireTimer(Wnd& w, int id);

// Makes w's top-level window the active one, so that focus changes are delivered.
void Activate(Wnd& w);
void Activate(QWidget* w);

// Processes events until pred() holds or timeoutMs passes; returns pred().
bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 5000);
// Processes what is pending now.
void Pump();

}  // namespace platform::gui::bench
