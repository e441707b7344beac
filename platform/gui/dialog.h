#pragma once
// Dialogs built from tables: a template is a title, a client size and a list of controls
// (id, kind, label, cell rectangle in client pixels, flags, items). A Dialog runs modal
// (DoModal -> kIdOk or kIdCancel) or modeless (created hidden, then shown and hidden). It is a
// Wnd: controls report to its OnCommand and message map as (id, notification code):
//   push, check and radio buttons  kBnClicked      (user clicks only)
//   edit                           kEnChange       (also when its text is set)
//                                  kEnSetFocus
//   list box                       kLbnSelChange   (user changes only), kLbnDblClk
//   drop list                      kCbnSelChange   (user changes only)
// Buttons kIdOk and kIdCancel end a modal dialog through OnOK and OnCancel unless the map
// serves them first; Escape and the close box are Cancel, Enter clicks the default button.
// Tests drive DoModal through GuiHooks::runModal (boxes.h), never through a modal loop.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gui/wnd.h"

class QButtonGroup;

namespace platform::gui {

enum class DlgKind { kStatic, kEdit, kPush, kCheck, kRadio, kGroup, kDropList, kListBox, kPainted };

// Control flags.
constexpr unsigned kDlgDigitsOnly = 1;  // edit: only digits can be typed
constexpr unsigned kDlgDefault = 2;     // push: the default button
constexpr unsigned kDlgMultiLine = 4;   // edit: several lines with a vertical scroll bar
constexpr unsigned kDlgReadOnly = 8;    // edit: the user cannot change it
constexpr unsigned kDlgNewGroup = 16;   // radio: starts a new group of exclusive buttons
constexpr unsigned kDlgAlignRight = 32;  // static: right-aligned text
constexpr unsigned kDlgPassword = 64;    // edit: what is typed shows as dots

struct DlgControl {
    int id = 0;
    DlgKind kind = DlgKind::kStatic;
    std::string label;
    Rect cell;
    unsigned flags = 0;
    std::vector<std::string> items = {};  // initial entries of a drop list or list box
};

// A template's cells are laid out for the texts as the template's author saw them. Once a
// dialog is made (and its OnInitDialog has filled its lists), it is fitted to the texts in the
// fonts it is drawn with, so that none is cut: a column of controls (one left and right edge)
// whose text does not fit widens to it, and what lies right of it moves along; the dialog then
// widens as far, and enough for its title to be shown whole (DialogTitleWidth), unless it is a
// painted (skinned) dialog, which keeps its size. Nothing ever shrinks.
struct DialogTemplate {
    std::string title;
    Size size;
    std::vector<DlgControl> controls;
};

// The client width a dialog needs for its title to be shown whole in a window manager's title
// bar, beside its icon and buttons.
int DialogTitleWidth(std::string_view title);

class Dialog : public Wnd {
public:
    explicit Dialog(DialogTemplate tpl);
    ~Dialog() override;

    // Modal: creates the dialog, runs OnInitDialog and the modal loop, destroys it, and
    // returns how it ended (kIdOk, kIdCancel or the EndDialog value).
    int DoModal(Wnd* parent);
    // Modeless: creates the dialog hidden and runs OnInitDialog.
    bool CreateModeless(Wnd* parent);
    // Shows a modeless dialog above its owner, optionally without taking the activation.
    void ShowDialog(bool activate = true);
    void HideDialog() { Show(ShowCmd::kHide); }
    // Ends a modal dialog with result; hides a modeless one.
    void EndDialog(int result);
    const DialogTemplate& Template() const { return tpl_; }

    // Controls by id. Item returns the control's widget (tests read and drive widgets so).
    QWidget* Item(int id) const;
    Wnd* Area(int id) const;  // a painted area
    std::string ItemText(int id) const;
    void SetItemText(int id, std::string_view text);
    void EnableItem(int id, bool enable);
    void FocusItem(int id);
    void CheckItem(int id, bool checked);  // no notification
    bool IsItemChecked(int id) const;
    void ClickItem(int id);                // as the user's click, with its notification
    // Edit selection as character positions [start, end); end -1 means the end of the text.
    std::pair<int, int> EditSelection(int id) const;
    void SetEditSelection(int id, int start, int end);
    void ReplaceEditSelection(int id, std::string_view text);  // ignores the digits-only filter
    void SelectAllText(int id) { SetEditSelection(id, 0, -1); }
    void ScrollToCaret(int id);
    // List box and drop list entries; selection changes made here send no notification.
    int ListAdd(int id, std::string_view text);
    void ListReset(int id);
    void ListSelect(int id, int index);  // -1: none
    int ListSelection(int id) const;     // -1: none
    int ListCount(int id) const;
    std::string ListText(int id, int index) const;

protected:
    // Runs once the controls exist; return false to cancel a modal dialog at once.
    virtual bool OnInitDialog() { return true; }
    virtual void OnOK() { EndDialog(kIdOk); }
    virtual void OnCancel() { EndDialog(kIdCancel); }
    virtual void OnPaintArea(int id, MemDC& dc) { (void)id; (void)dc; }
    virtual void OnAreaLButtonDown(int id, unsigned flags, Point p) { (void)id; (void)flags; (void)p; }
    virtual void OnAreaLButtonUp(int id, unsigned flags, Point p) { (void)id; (void)flags; (void)p; }
    virtual void OnAreaMouseMove(int id, unsigned flags, Point p) { (void)id; (void)flags; (void)p; }
    bool OnCommand(int id, int code) override;

private:
    friend class DialogHost;
    friend class DlgArea;
    bool Build(Wnd* parent);
    // Widens what its text does not fit, then the dialog (see DialogTemplate).
    void FitToText();
    void Notify(int id, int code);

    DialogTemplate tpl_;
    std::map<int, QWidget*> items_;
    std::map<int, Wnd*> areas_;
    std::vector<QButtonGroup*> groups_;
    bool modal_ = false;
    bool ended_ = false;
    int result_ = kIdCancel;
    int quiet_ = 0;  // >0 while this code changes a list, whose signals are then not the user's
};

}  // namespace platform::gui
