#pragma once

// What a memory recall needs of the main window.

class MemoryBankOwner {
public:
    virtual ~MemoryBankOwner() = default;

    // Tunes the receiver to kHz; false when the frequency cannot be received (nothing is
    // changed then).
    virtual bool TuneTo(double kHz) = 0;
    // Switches the demodulator 0..8 with the group's stored bandwidth and passband.
    virtual void SetDemodMode(int demodulator) = 0;
    // Rescales the passband display and redraws both spectrum displays.
    virtual void RefreshDisplays() = 0;
    // The warning sound of a refused action.
    virtual void MessageBeep() = 0;
};
