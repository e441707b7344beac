#pragma once
// CDlgUserMemory: the modal dialog that shows one memory (frequency, mode, time of its last
// change) and edits its description.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/gui/dialog.h"
#include "ui/db/user_mem.h"

namespace ui::lists {

class CDlgUserMemory : public platform::gui::Dialog {
public:
    static constexpr int kIdDescription = 1038;
    static constexpr int kIdFrequency = 1039;
    static constexpr int kIdModified = 1040;
    // The description field holds 64 bytes; the dialog takes at most 62 of them.
    static constexpr std::size_t kMaxDescriptionBytes = 62;

    // Works on record, which must outlive the dialog; now() stamps a saved change.
    CDlgUserMemory(std::string title, MemoryRecord& record, CDbUserMemFreqList::Clock now);

    // "Freq. 9999.3 kHz - USB" and "Last modified at 08:00:00, Fri 15-Jan-2027".
    static std::string FrequencyText(const MemoryRecord& record);
    static std::string ModifiedText(const MemoryRecord& record);

protected:
    bool OnInitDialog() override;
    // Save: the edited description (cut to 62 bytes), the time of the change, OK.
    void OnOK() override;

private:
    std::string title_;
    MemoryRecord& record_;
    CDbUserMemFreqList::Clock now_;
};

// The bank's memory dialog: runs CDlgUserMemory modally over parent with the bank's clock.
CDbUserMemFreqList::EditDialog MemoryDialogOf(platform::gui::Wnd* parent,
                                              const CDbUserMemFreqList& bank);

}  // namespace ui::lists
