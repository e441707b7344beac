/*
 * Implements a check button that drops a pop-up list of entries beneath it. While the list is
 * shown, an application-wide PressWatch filter sees every press; a press on another of the
 * program's windows hides the list through OnPressElsewhere. A left press on the owner button
 * reaches the filter before the button's own handler. The filter records that press so
 * CChkButtonDrop::OnLButtonDown, reading it through TakeClosedByButtonPress, only closes the list
 * instead of reopening it. Releasing the mouse on an entry updates the checks and the button, then
 * calls the entry's member callback on the main window.
 */
#include "ui/controls/chk_button_drop.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>

namespace ui::controls {

namespace {

using platform::gui::Point;
using platform::gui::Rect;
using platform::gui::ShowCmd;

}  // namespace

// Sees every mouse press of the program while a list is shown. A press on another of our
// windows hides the list, as the activation that such a click brings hides a focused pop-up:
// a press on a window that takes no focus (the main window's skin) would otherwise leave the
// list open.
class PressWatch : public QObject {
public:
    // Created only while the list is shown (OnShowWindow), so the filter lives no longer than
    // that.
    explicit PressWatch(CClkList* list) : list_(list) { qApp->installEventFilter(this); }
    ~PressWatch() override { qApp->removeEventFilter(this); }

    // Always returns false, so every press still reaches its target window after the list is
    // hidden.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick)
            return false;
        auto* w = qobject_cast<QWidget*>(o);
        // Presses inside the list itself are left to the list's own handlers.
        if (w == nullptr || Within(w, list_->Widget())) return false;
        const bool left = static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton;
        const QWidget* button = list_->button_ != nullptr ? list_->button_->Widget() : nullptr;
        // Only a left press on the owner button is flagged; a right press there just hides the
        // list, so the button may open it again.
        list_->OnPressElsewhere(left && Within(w, button));
        return false;
    }

private:
    static bool Within(const QWidget* w, const QWidget* window) {
        return window != nullptr && (w == window || window->isAncestorOf(w));
    }

    CClkList* list_;
};

// ---- CClkList

int CClkList::Create(CMainWndOwner* callbacksWnd, CChkButtonDrop* button, int x, int y,
                     const GuiFont* font, ColorRef colour) {
    callbacksWnd_ = callbacksWnd;
    button_ = button;
    font_ = font;
    colour_ = colour;
    return CBitmapWnd::Create(x, y, "Functions", kSkinBitmap, WndStyle::kPopup, button);
}

CClkList::CClkList() = default;

CClkList::~CClkList() {
    // Removes the application filter, which holds a raw pointer to this list, before the window is
    // destroyed.
    pressWatch_.reset();
    Destroy();
}

bool CClkList::AddItem(std::string_view label, ClkCallback callback) {
    if (count_ >= kMaxEntries) return false;
    Entry& e = entries_[count_];
    // Labels beyond 31 characters are cut. The size is recomputed lazily, at the next paint or
    // Popup.
    e.label = std::string(label.substr(0, kMaxLabelChars));
    e.checked = false;
    e.callback = callback;
    ++count_;
    layoutDirty_ = true;
    return true;
}

void CClkList::SetMode(int index, bool exclusive) {
    exclusive_ = exclusive;
    // The mode is stored even for an out-of-range index, which is how the button's constructor
    // sets toggle mode with -1. An in-range index is checked without clearing the others.
    if (index < 0 || index >= count_) return;
    entries_[index].checked = true;
    if (button_ != nullptr) button_->SetCheck(true);
}

void CClkList::SelectItem(int index) {
    if (index < 0 || index >= count_) return;
    if (exclusive_) {
        for (Entry& e : entries_) e.checked = false;
    }
    entries_[index].checked = true;
}

bool CClkList::IsAnyChecked() const {
    return std::any_of(entries_.begin(), entries_.begin() + count_,
                       [](const Entry& e) { return e.checked; });
}

int CClkList::EntryAt(int y) const {
    // Truncates toward zero: the 3 pixels above the first row still count as that row.
    const int index = (y - kTopInset) / kRowHeight;
    return index >= 0 && index < count_ ? index : -1;
}

void CClkList::UpdateLayout() {
    if (!layoutDirty_ || count_ == 0) return;
    MemDC measure(1, 1);
    measure.SelectFont(font_);
    int widest = 0;
    for (int i = 0; i < count_; ++i)
        widest = std::max(widest, measure.GetTextExtent(entries_[i].label).cx);
    const int buttonWidth = button_ != nullptr ? button_->ClientRect().Width() : 0;
    // The width never shrinks and is never narrower than the button minus 8. For example, a
    // 100-pixel button with a 60-pixel widest label gives 92, and so a 100-pixel window.
    listWidth_ = std::max({listWidth_, widest, buttonWidth - 8});
    const Rect r = WindowRect();
    // The top-left corner stays put; the height is count x 13 + 4, so 43 for three entries.
    Move(Rect{r.left, r.top, r.left + listWidth_ + 8, r.top + Height()});
    layoutDirty_ = false;
}

bool CClkList::OnEraseBkgnd(MemDC& dc) {
    // Stretches the skin bitmap down to the list's height; returning true marks the background as
    // erased.
    dc.StretchBlt(0, 0, width_, Height(), memDC_, 0, 0, width_, height_);
    return true;
}

void CClkList::OnPaint(MemDC& dc) {
    if (count_ == 0) return;
    UpdateLayout();
    const int oldMode = dc.SetBkMode(platform::gui::kTransparent);
    const unsigned oldAlign = dc.SetTextAlign(platform::gui::kTaLeft | platform::gui::kTaTop);
    const GuiFont* oldFont = dc.SelectFont(font_);
    const ColorRef oldColour = dc.SetTextColor(colour_);
    // Checked entries are drawn in kCheckedColour, the others in the list's own colour, each row 4
    // pixels in from the left.
    for (int i = 0; i < count_; ++i) {
        dc.SetTextColor(entries_[i].checked ? kCheckedColour : colour_);
        dc.TextOut(4, kTopInset + kRowHeight * i, entries_[i].label);
    }
    dc.SetTextColor(oldColour);
    dc.SelectFont(oldFont);
    dc.SetTextAlign(oldAlign);
    dc.SetBkMode(oldMode);
}

void CClkList::OnLButtonUp(unsigned, Point p) {
    const int index = EntryAt(p.y);
    if (index < 0) return;
    Show(ShowCmd::kHide);
    Entry& e = entries_[index];
    int value = 0;
    if (exclusive_) {
        // Clicking the entry already checked in an exclusive list only hides the list: there is no
        // repaint and no callback.
        if (e.checked) return;
        for (Entry& other : entries_) other.checked = false;
        e.checked = true;
        if (button_ != nullptr) button_->SetCheck(true);
        value = index;
    } else {
        e.checked = !e.checked;
        // In toggle mode the button stays checked while any entry is.
        if (button_ != nullptr) button_->SetCheck(IsAnyChecked());
        value = e.checked ? 1 : 0;
    }
    Invalidate(true);
    // Last: the main window may select entries or change the button in return.
    if (e.callback != nullptr && callbacksWnd_ != nullptr) (callbacksWnd_->*e.callback)(value);
}

void CClkList::OnRButtonUp(unsigned, Point) { Show(ShowCmd::kHide); }

void CClkList::OnKillFocus() { Show(ShowCmd::kHide); }

void CClkList::Popup() {
    if (!IsCreated()) return;
    UpdateLayout();
    // Clears a stale flag from an earlier press so it cannot suppress a later reopen.
    closedByButtonPress_ = false;
    Show(ShowCmd::kShow);
    // Activation and focus let OnKillFocus hide the list when the user switches elsewhere.
    Widget()->activateWindow();
    SetFocus();
}

bool CClkList::TakeClosedByButtonPress() {
    const bool closed = closedByButtonPress_;
    closedByButtonPress_ = false;
    return closed;
}

void CClkList::OnShowWindow(bool shown) {
    if (shown && !pressWatch_) pressWatch_ = std::make_unique<PressWatch>(this);
    if (!shown) pressWatch_.reset();
}

void CClkList::OnPressElsewhere(bool leftOnOwnerButton) {
    // Presses after the list is already hidden leave the flag untouched.
    if (!IsVisible()) return;
    closedByButtonPress_ = leftOnOwnerButton;
    Show(ShowCmd::kHide);
}

// ---- CChkButtonDrop

bool CChkButtonDrop::Create(std::string_view base, std::string_view caption, const GuiFont* font,
                            ColorRef textColour, int x, int y, Wnd* parent, int id,
                            CMainWndOwner* callbacksWnd) {
    if (!CChkButton::Create(base, caption, font, textColour, x, y, parent, id)) return false;
    const Point o = ListOrigin();
    // The list is made after the button because it is owned by the button and placed from the
    // button's screen position.
    return list_.Create(callbacksWnd, this, o.x, o.y, font, textColour) == 1;
}

void CChkButtonDrop::SetText(std::string_view text) {
    caption_ = text;
    Invalidate(false);
}

Point CChkButtonDrop::ListOrigin() const {
    const Point corner = ClientToScreen(Point{0, ClientRect().Height()});
    return Point{corner.x, corner.y + 2};
}

void CChkButtonDrop::OnLButtonDown(unsigned flags, Point p) {
    // This press may have hidden the list already (see CClkList::OnPressElsewhere): then it
    // only closes it, as a press on a button with its list shown does.
    const bool closedNow = list_.TakeClosedByButtonPress();
    if (!enabled_) return;
    CChkButton::OnLButtonDown(flags, p);
    // The list follows the button, which the main window moves with its layout.
    const Point o = ListOrigin();
    const Rect r = list_.WindowRect();
    list_.Move(Rect{o.x, o.y, o.x + r.Width(), o.y + r.Height()});
    if (list_.IsVisible()) {
        list_.Show(ShowCmd::kHide);
    } else if (!closedNow) {
        // A press that PressWatch just used to close the list does not reopen it.
        list_.Popup();
    }
}

}  // namespace ui::controls
