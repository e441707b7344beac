/*
 * Lists every record of the panel's current bank as a numbered line and runs the record commands
 * on it. A command changes the bank, has the panel save and repaint it, then refills this list,
 * keeping panel, file and list in step. Each showing refills the list with nothing selected, and
 * Edit and Delete then follow the selected line through OnSelection. Next and Prev save the shown
 * bank before the index moves, and stay on that bank when the save fails.
 */
#include "ui/lists/mem_browser_dlg.h"

#include "platform/gui/boxes.h"
#include "ui/db/db_text.h"
#include "ui/db/mem_export.h"
#include "ui/db/user_mem.h"
#include "ui/lists/mem_list_panel.h"

namespace ui::lists {

namespace {

using platform::gui::DialogTemplate;
using platform::gui::DlgKind;

DialogTemplate BrowserTemplate() {
    using B = CDlgUserMemBrowser;
    return {"User Memory Browser",
            {520, 330},
            {
                {B::kIdList, DlgKind::kListBox, "", {8, 8, 370, 322}},
                {B::kIdEdit, DlgKind::kPush, "Edit description", {380, 8, 512, 32}},
                {B::kIdDelete, DlgKind::kPush, "Delete", {380, 38, 512, 62}},
                {B::kIdSort, DlgKind::kPush, "Sort by frequency", {380, 68, 512, 92}},
                {B::kIdExport, DlgKind::kPush, "Export", {380, 98, 512, 122}},
                {B::kIdNext, DlgKind::kPush, "Next", {380, 158, 512, 182}},
                {B::kIdPrev, DlgKind::kPush, "Prev", {380, 188, 512, 212}},
                {B::kIdClose, DlgKind::kPush, "Close", {380, 298, 512, 322}},
            }};
}

}  // namespace

CDlgUserMemBrowser::CDlgUserMemBrowser(CBitmapMemList& panel, CDbUserMemFreqList& bank)
    : Dialog(BrowserTemplate()), panel_(panel), bank_(bank) {}

bool CDlgUserMemBrowser::OnInitDialog() {
    EnableRecordButtons(false);
    return true;
}

void CDlgUserMemBrowser::ShowBankTitle() {
    // BankIndex counts from 0 and the title from 1, so index 0 shows "Bank 1".
    SetTitle(Format("User Memory Browser - Bank %d", bank_.BankIndex() + 1));
}

void CDlgUserMemBrowser::EnableRecordButtons(bool enable) {
    EnableItem(kIdEdit, enable);
    EnableItem(kIdDelete, enable);
}

void CDlgUserMemBrowser::Refill() {
    ListReset(kIdList);
    // List position i shows record i, numbered i + 1; OnSelection and the commands pass list
    // positions straight to the bank and the panel.
    for (int i = 0; i < CDbUserMemFreqList::kRecords; ++i) {
        ListAdd(kIdList, CDbUserMemFreqList::BrowserLine(
                             bank_.Records()[static_cast<std::size_t>(i)], i + 1));
    }
}

// Called by the panel's RefreshViews; OnSelection sets the buttons again from the line the
// refilled list has selected.
void CDlgUserMemBrowser::Refresh() {
    ShowBankTitle();
    Refill();
    OnSelection();
}

void CDlgUserMemBrowser::OnShowWindow(bool shown) {
    // Hiding needs no work; each showing starts with a fresh list and no selection, in the panel
    // too.
    if (!shown) return;
    ShowBankTitle();
    Refill();
    EnableRecordButtons(false);
    panel_.ClearSelection();
    // The list would make its first line current when it took the focus, which reads as
    // the user's selection; Close holds the focus until the user picks a line.
    FocusItem(kIdClose);
}

bool CDlgUserMemBrowser::OnCommand(int id, int code) {
    using namespace platform::gui;
    switch (id) {
        case kIdList:
            if (code == kLbnSelChange) OnSelection();
            if (code == kLbnDblClk) OnDoubleClick();
            return true;
        case kIdEdit: EditSelected(); return true;
        case kIdDelete: DeleteSelected(); return true;
        case kIdSort: SortBank(); return true;
        case kIdExport: Export(); return true;
        case kIdNext: SwitchBank(+1); return true;
        case kIdPrev: SwitchBank(-1); return true;
        case kIdClose: HideDialog(); return true;
        default: return Dialog::OnCommand(id, code);
    }
}

void CDlgUserMemBrowser::OnSelection() {
    const int line = ListSelection(kIdList);
    // No selection gives a negative line, and the && then keeps Record from being read.
    EnableRecordButtons(line >= 0 && bank_.Record(line).IsUsable());
}

void CDlgUserMemBrowser::OnDoubleClick() {
    const int line = ListSelection(kIdList);
    // A used memory is tuned through the panel and its line is highlighted there; empty slots are
    // ignored.
    if (line < 0 || !bank_.Record(line).IsUsable()) return;
    panel_.RecallLine(line);
    panel_.SelectLine(line);
}

// The selection survives the refill, so the buttons keep matching the selected line.
void CDlgUserMemBrowser::EditSelected() {
    const int line = ListSelection(kIdList);
    if (line < 0) return;
    // EditLine also answers Cancel for a bank that could not be read, so nothing is saved or
    // refilled then.
    if (panel_.EditLine(line) == platform::gui::kIdCancel) return;
    panel_.SaveBankOrWarn();
    panel_.Invalidate(false);
    Refill();
    ListSelect(kIdList, line);
    OnSelection();
}

void CDlgUserMemBrowser::DeleteSelected() {
    // Reselecting the same line lets OnSelection turn the buttons off once the slot holds no
    // usable memory.
    const int line = ListSelection(kIdList);
    if (line < 0) return;
    bank_.DeleteRecord(line);
    panel_.SaveBankOrWarn();
    panel_.Invalidate(false);
    Refill();
    ListSelect(kIdList, line);
    OnSelection();
}

void CDlgUserMemBrowser::SortBank() {
    bank_.Sort();
    panel_.SaveBankOrWarn();
    Refill();
    // Sorting moves records between lines, so the record buttons stay off until a line is picked
    // again.
    EnableRecordButtons(false);
    panel_.Invalidate(false);
}

void CDlgUserMemBrowser::SwitchBank(int step) {
    // The neighbour is taken from the bank shown; the index moves only after a successful save, so
    // the changes reach the old bank's file.
    const int index = step > 0 ? CDbUserMemFreqList::NextBankIndex(bank_.BankIndex())
                               : CDbUserMemFreqList::PrevBankIndex(bank_.BankIndex());
    // A memory stored by a double-click on the panel is only in memory until this write; a
    // bank whose changes cannot be written stays shown with them.
    if (!panel_.SaveBankOrWarn()) return;
    bank_.SetBankIndex(index);
    // A failed load is reported by the panel but does not stop the switch.
    panel_.LoadBankOrWarn();
    ShowBankTitle();
    Refill();
    EnableRecordButtons(false);
    panel_.Invalidate(false);
}

void CDlgUserMemBrowser::Export() {
    platform::gui::FileDialogCall call;
    call.save = true;
    call.filter = "Textual Files (*.txt)|*.txt||";
    call.defaultExt = "txt";
    call.initialName = "*.txt";
    // No value means the dialog was cancelled, and nothing is written or reported.
    const std::optional<std::string> file = platform::gui::ShowFileDialog(this, call);
    if (!file) return;
    // The time comes from the bank's clock; the outcome gives the message, its caption and whether
    // it counts as an error.
    const ExportOutcome outcome = ExportMemoryBank(bank_, *file, bank_.Now());
    platform::gui::ShowMessageBox(
        this, outcome.text, outcome.caption, platform::gui::BoxButtons::kOk,
        outcome.ok ? platform::gui::BoxIcon::kNone : platform::gui::BoxIcon::kError);
}

}  // namespace ui::lists
