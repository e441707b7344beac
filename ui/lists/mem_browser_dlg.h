#pragma once
// CDlgUserMemBrowser: the modeless bank browser. It lists all 100 memories of the bank that
// the list panel shows, and edits, deletes, sorts, exports and switches banks. Every change
// is saved at once; switching banks saves the bank shown first.

#include <string>

#include "platform/gui/dialog.h"

class CDbUserMemFreqList;

namespace ui::lists {

class CBitmapMemList;

class CDlgUserMemBrowser : public platform::gui::Dialog {
public:
    static constexpr int kIdEdit = 3;
    static constexpr int kIdDelete = 4;
    static constexpr int kIdSort = 5;
    static constexpr int kIdExport = 6;
    static constexpr int kIdNext = 7;
    static constexpr int kIdPrev = 8;
    static constexpr int kIdList = 1051;
    static constexpr int kIdClose = 1052;

    // The panel's bank; both must outlive the browser.
    CDlgUserMemBrowser(CBitmapMemList& panel, CDbUserMemFreqList& bank);

    // Empties the list and fills it with the bank's 100 lines.
    void Refill();
    // The title of the bank shown and a refilled list.
    void Refresh();
    void ShowBankTitle();
    // Writes the bank's text export to a file the user chooses and reports the outcome.
    void Export();

protected:
    bool OnInitDialog() override;
    void OnShowWindow(bool shown) override;
    bool OnCommand(int id, int code) override;
    // Escape and the close box hide the browser; it lives as long as the panel.
    void OnCancel() override { HideDialog(); }

private:
    void EnableRecordButtons(bool enable);
    // Enables the record buttons exactly when the selected line holds a memory.
    void OnSelection();
    void OnDoubleClick();
    void EditSelected();
    void DeleteSelected();
    void SortBank();
    void SwitchBank(int step);

    CBitmapMemList& panel_;
    CDbUserMemFreqList& bank_;
};

}  // namespace ui::lists
