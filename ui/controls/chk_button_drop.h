#pragma once
// CChkButtonDrop: a check button that drops a list of up to 8 functions below itself; CClkList
// is that list. A press on the button shows the list under it (or hides a shown one); a click
// on an entry hides the list and calls the entry's callback on the main window. A toggle list
// flips the entry and passes its new state (0/1); an exclusive list checks only the clicked
// entry and passes its index, and a click on the entry already checked calls nothing. The
// button is checked while its list has a checked entry.

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "ui/controls/bitmap_wnd.h"
#include "ui/controls/main_window_owner.h"
#include "ui/controls/skinned_buttons.h"

namespace ui::controls {

class CChkButtonDrop;
class PressWatch;

// An entry's operation on the main window, called with the entry's value.
using ClkCallback = void (CMainWndOwner::*)(int value);

class CClkList : public CBitmapText {
public:
    static constexpr int kMaxEntries = 8;
    static constexpr int kMaxLabelChars = 31;  // longer labels are cut
    static constexpr int kSkinBitmap = 149;    // 116 x 23, stretched to the list's height
    static constexpr int kRowHeight = 13;
    static constexpr int kTopInset = 3;  // first row's top; the list is count x 13 + 4 high
    static constexpr ColorRef kCheckedColour = 0x0038CBF5;

    // A hidden pop-up "Functions" at (x, y) on the screen, owned by button; callbacks go to
    // callbacksWnd. The font is borrowed. Returns 1, or 0 when the window cannot be made.
    int Create(CMainWndOwner* callbacksWnd, CChkButtonDrop* button, int x, int y,
               const GuiFont* font, ColorRef colour);
    CClkList();
    ~CClkList() override;

    // False when the list already holds kMaxEntries.
    bool AddItem(std::string_view label, ClkCallback callback);
    // Stores the mode; an index inside the list checks that entry and the owner button.
    void SetMode(int index, bool exclusive);
    // Checks entry index (an exclusive list clears the others first), with no callback and no
    // repaint. An index outside the list changes nothing.
    void SelectItem(int index);
    bool IsAnyChecked() const;

    int Count() const { return count_; }
    bool IsExclusive() const { return exclusive_; }
    bool IsChecked(int index) const {
        return index >= 0 && index < count_ && entries_[index].checked;
    }
    const std::string& Label(int index) const { return entries_[index].label; }

    // The entry under client y, or -1 for none.
    int EntryAt(int y) const;
    // Sizes the window for its entries when they changed: the widest label, at least the owner
    // button's width - 8, plus 8; count x 13 + 4 high.
    void UpdateLayout();
    // Shows the list, holding the focus, until a click, a right click, the loss of the focus
    // or a press on any other window hides it.
    void Popup();
    // Whether the last press that hid the list was on its owner button (and forgets it), so
    // that the button's own handling of that press does not show the list again.
    bool TakeClosedByButtonPress();

protected:
    bool OnEraseBkgnd(MemDC& dc) override;
    void OnPaint(MemDC& dc) override;
    void OnLButtonUp(unsigned flags, platform::gui::Point p) override;
    void OnRButtonUp(unsigned flags, platform::gui::Point p) override;
    void OnKillFocus() override;
    void OnShowWindow(bool shown) override;

private:
    friend class PressWatch;
    // A press on another window of the program: the click that would activate that window.
    void OnPressElsewhere(bool leftOnOwnerButton);

    struct Entry {
        std::string label;
        bool checked = false;
        ClkCallback callback = nullptr;
    };
    int Height() const { return count_ * kRowHeight + 4; }

    std::array<Entry, kMaxEntries> entries_;
    int count_ = 0;
    bool exclusive_ = false;
    bool layoutDirty_ = false;
    int listWidth_ = 0;
    CChkButtonDrop* button_ = nullptr;
    CMainWndOwner* callbacksWnd_ = nullptr;
    const GuiFont* font_ = nullptr;
    ColorRef colour_ = 0;
    bool closedByButtonPress_ = false;
    std::unique_ptr<PressWatch> pressWatch_;  // installed while the list is shown
};

class CChkButtonDrop : public CChkButton {
public:
    CChkButtonDrop() { list_.SetMode(-1, false); }

    // The button as CChkButton::Create makes it, then its hidden list 2 pixels below its
    // bottom-left corner, in the button's font and colour; the callbacks go to callbacksWnd.
    bool Create(std::string_view base, std::string_view caption, const GuiFont* font,
                ColorRef textColour, int x, int y, Wnd* parent, int id,
                CMainWndOwner* callbacksWnd);

    bool AddFunction(std::string_view label, ClkCallback callback) {
        return list_.AddItem(label, callback);
    }
    // Radio behaviour with entry 0 checked.
    void SetExclusive() { list_.SetMode(0, true); }
    void SetText(std::string_view text);

    CClkList& List() { return list_; }

protected:
    void OnLButtonDown(unsigned flags, platform::gui::Point p) override;

private:
    // Where the list goes: 2 pixels below the button's bottom-left corner, on the screen.
    platform::gui::Point ListOrigin() const;

    CClkList list_;
};

}  // namespace ui::controls
