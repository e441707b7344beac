#pragma once
// What the palette dialogs ask of the main window. The main window implements this interface;
// tests use a recording fake.

namespace ui::palette {

class PaletteOwner {
public:
    virtual ~PaletteOwner() = default;
    // The palette selection (0..11): stores PaletteIDX, applies the palette, and for the user
    // palette (11) shows the colour picker.
    virtual void SetPalette(int index) = 0;
    // The user palette's table has just been exchanged for a newly computed one; a main window
    // showing the user palette hands it to the waterfall again.
    virtual void UserPaletteChanged() = 0;
};

}  // namespace ui::palette
