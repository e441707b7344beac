#pragma once
// A recording stand-in for the main window's palette operations.

#include <vector>

#include "ui/palette/palette_owner.h"

namespace ui::palette::testing {

class RecordingPaletteOwner : public PaletteOwner {
public:
    std::vector<int> selected;
    int userChanges = 0;
    void SetPalette(int index) override { selected.push_back(index); }
    void UserPaletteChanged() override { ++userChanges; }
};

}  // namespace ui::palette::testing
