#pragma once
// CDlgPalette: the modeless " Waterfall Palette Selection" dialog, a list of the twelve palette
// names. Choosing a name switches the waterfall's palette at once through the owner's
// SetPalette; "Close" and the close box only hide the dialog.

#include <string>
#include <vector>

#include "platform/gui/dialog.h"
#include "ui/palette/palette_owner.h"

namespace ui::palette {

class CDlgPalette : public platform::gui::Dialog {
public:
    static constexpr int kTemplateId = 208;
    static constexpr int kList = 1003;

    explicit CDlgPalette(PaletteOwner& owner);

    // Creates the dialog hidden, listing the palette names with currentIndex selected.
    // Returns 1, or 0 when the dialog cannot be made.
    int Open(int currentIndex, platform::gui::Wnd* parent);

protected:
    bool OnInitDialog() override;
    void OnCancel() override { HideDialog(); }

private:
    PaletteOwner& owner_;
    std::vector<std::string> names_;
    int current_ = 0;
};

}  // namespace ui::palette
