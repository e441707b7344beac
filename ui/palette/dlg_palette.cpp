#include "ui/palette/dlg_palette.h"

#include <QListWidget>

#include <algorithm>

#include "ui/palette/waterfall_palettes.h"

namespace ui::palette {

namespace {

using platform::gui::DialogTemplate;
using platform::gui::DlgKind;
using platform::gui::kDlgDefault;
using platform::gui::kIdCancel;

// 12 names fit without scrolling; the list's row height follows the system font. The width is
// the smallest; OnInitDialog widens the dialog for its title.
DialogTemplate PaletteTemplate() {
    return {" Waterfall Palette Selection",
            {220, 238},
            {{CDlgPalette::kList, DlgKind::kListBox, "", {10, 10, 210, 194}},
             {kIdCancel, DlgKind::kPush, "Close", {70, 202, 150, 228}, kDlgDefault}}};
}

}  // namespace

CDlgPalette::CDlgPalette(PaletteOwner& owner) : Dialog(PaletteTemplate()), owner_(owner) {
    Map().Notify(kList, platform::gui::kLbnSelChange, [this] {
        const int index = ListSelection(kList);
        if (index >= 0) owner_.SetPalette(index);
    });
}

int CDlgPalette::Open(int currentIndex, platform::gui::Wnd* parent) {
    names_.assign(kPaletteNames.begin(), kPaletteNames.end());
    current_ = currentIndex;
    return CreateModeless(parent) ? 1 : 0;
}

bool CDlgPalette::OnInitDialog() {
    // As wide as the title needs, the list filling the width within its margins and "Close"
    // in the middle.
    const platform::gui::DialogTemplate& t = Template();
    const int w = std::max(t.size.cx, platform::gui::DialogTitleWidth(t.title));
    Widget()->setFixedSize(w, t.size.cy);
    for (const platform::gui::DlgControl& c : t.controls) {
        const int width = c.id == kList ? w - 2 * c.cell.left : c.cell.Width();
        Item(c.id)->setGeometry((w - width) / 2, c.cell.top, width, c.cell.Height());
    }
    for (const std::string& name : names_) ListAdd(kList, name);
    if (auto* list = static_cast<QListWidget*>(Item(kList))) list->scrollToTop();
    ListSelect(kList, current_);
    return true;
}

}  // namespace ui::palette
