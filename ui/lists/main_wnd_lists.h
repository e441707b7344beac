#pragma once
// The main window's part in the list panel: the five list buttons ("HFCC", "SKED", "User1",
// "User2", "Bank"), the "ALL" button and the network messages. The main window holds one
// MainWndLists and forwards its operations of these names to it.

#include <string>

#include "platform/gui/wnd.h"

class CDbFreqList;
class CDbUserMemFreqList;
class CStatus;

namespace ui::lists {

class CBitmapMemList;
class CDlgNetmsg;

// What the list operations need of the main window.
class ListPanelOwner {
public:
    virtual ~ListPanelOwner() = default;
    // Shows list button 400 + index (0..4) pressed and the other four released.
    virtual void ShowListButtons(int index) = 0;
    // Shows the "ALL" button (405) checked or not.
    virtual void ShowAllButton(int checked) = 0;
};

// The lists the buttons choose from, in button order; all owned by the main window.
struct FreqLists {
    CDbFreqList* hfcc = nullptr;
    CDbFreqList* sked = nullptr;
    CDbFreqList* user1 = nullptr;
    CDbFreqList* user2 = nullptr;
    CDbUserMemFreqList* bank = nullptr;
};

class MainWndLists {
public:
    static constexpr int kBankList = 4;

    // Everything named must outlive this object; netmsg must be created already.
    MainWndLists(ListPanelOwner& owner, CBitmapMemList& panel, CDlgNetmsg& netmsg,
                 const FreqLists& lists, CStatus& settings);

    // Shows list 0..4 in the panel (4: the memory bank); leaving the bank view saves it. A
    // bank whose changes cannot be written stays shown (the user is told why): false then.
    bool SelectFreqList(int index);
    // A list button pressed: the Bank button pressed again in the bank view saves the bank
    // shown and moves to the next one; the choice is kept in MemListIdx. A bank whose changes
    // cannot be written stays shown.
    void OnListButton(int index);
    // The "ALL" button: 1 lists stations off air too.
    void SetShowAllStations(int on);
    // Any thread: queues the line for the network messages window. A line that arrives
    // after the window is gone is dropped.
    void AddNetMessage(std::string text) const;

private:
    CDbFreqList* ListOf(int index) const;

    ListPanelOwner& owner_;
    CBitmapMemList& panel_;
    platform::gui::WndHandle netmsg_;
    FreqLists lists_;
    CStatus& settings_;
};

}  // namespace ui::lists
