/*
 * Switches the memory list panel between the fixed frequency lists and the memory bank, keeping
 * the owner's list buttons and the stored list index in step, and passes network messages to their
 * dialog on the GUI thread.
 */
#include "ui/lists/main_wnd_lists.h"

#include <cassert>
#include <utility>

#include "engine/control/status.h"
#include "platform/gui/gui_thread.h"
#include "ui/db/user_mem.h"
#include "ui/lists/mem_list_panel.h"
#include "ui/lists/netmsg_dlg.h"

namespace ui::lists {

MainWndLists::MainWndLists(ListPanelOwner& owner, CBitmapMemList& panel, CDlgNetmsg& netmsg,
                           const FreqLists& lists, CStatus& settings)
    : owner_(owner), panel_(panel), netmsg_(netmsg.Handle()), lists_(lists), settings_(settings) {}

// Indexes 0..3 are the four fixed lists; any other index gives the bank.
CDbFreqList* MainWndLists::ListOf(int index) const {
    switch (index) {
        case 0: return lists_.hfcc;
        case 1: return lists_.sked;
        case 2: return lists_.user1;
        case 3: return lists_.user2;
        default: return lists_.bank;
    }
}

bool MainWndLists::SelectFreqList(int index) {
    assert(index >= 0 && index <= kBankList);
    // Leaving a bank view saves it first; if that fails, the bank buttons stay shown and nothing
    // switches.
    if (panel_.IsBankView() && !panel_.SaveBankOrWarn()) {
        owner_.ShowListButtons(kBankList);
        return false;
    }
    owner_.ShowListButtons(index);
    panel_.SetList(ListOf(index));
    return true;
}

void MainWndLists::OnListButton(int index) {
    if (index == kBankList && panel_.IsBankView()) {
        // A memory stored by a double-click is only in memory until this write; a bank whose
        // changes cannot be written stays shown with them.
        if (!panel_.SaveBankOrWarn()) {
            owner_.ShowListButtons(kBankList);
            return;
        }
        // Pressing the bank button while the bank is shown moves to the next bank instead of
        // selecting it again.
        lists_.bank->SetBankIndex(CDbUserMemFreqList::NextBankIndex(lists_.bank->BankIndex()));
        panel_.ResetBankLines();
        panel_.LoadBankOrWarn();
        owner_.ShowListButtons(index);
        panel_.RefreshViews();
    } else if (!SelectFreqList(index)) {
        return;
    }
    // Stored only after a switch that went through; the early returns leave the setting unchanged.
    settings_.MemListIdx = index;
}

void MainWndLists::SetShowAllStations(int on) {
    owner_.ShowAllButton(on);
    panel_.SetShowAll(on);
}

void MainWndLists::AddNetMessage(std::string text) const {
    // The handle is resolved on the GUI thread, and if it no longer yields a CDlgNetmsg the
    // message is dropped.
    platform::gui::PostToGui([handle = netmsg_, text = std::move(text)] {
        if (auto* dialog = dynamic_cast<CDlgNetmsg*>(handle.Get())) dialog->AddMessage(text);
    });
}

}  // namespace ui::lists
