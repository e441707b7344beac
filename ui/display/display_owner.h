#pragma once
// What the displays call on the main window that holds them.

class DisplayOwner {
public:
    virtual ~DisplayOwner() = default;
    // A wheel turn forwarded to the display (delta +-120 a notch, flags 0): tunes.
    virtual void WheelTune(int delta, unsigned flags) = 0;
};
