/*
 * Shows and edits one MemoryRecord held by reference, built from a fixed control template.
 * OnInitDialog writes the frequency with mode and the last-change time into two static items, then
 * limits, fills, focuses and selects the description edit. OnOK writes the edited text back, cut
 * to whole UTF-8 characters within 62 bytes, terminates the field, stamps the record with the
 * clock given to the constructor, and closes. Cancel leaves the record untouched. MemoryDialogOf
 * wraps the dialog as the bank's edit callback, using the bank's Now() as the clock.
 */
#include "ui/lists/user_memory_dlg.h"

#include <QLineEdit>

#include "ui/db/db_text.h"
#include "ui/db/utc_time.h"

namespace ui::lists {

namespace {

using platform::gui::DialogTemplate;
using platform::gui::DlgKind;

DialogTemplate MemoryTemplate() {
    return {"User Memory",
            {330, 112},
            {
                {CDlgUserMemory::kIdFrequency, DlgKind::kStatic, "", {10, 8, 320, 26}},
                {CDlgUserMemory::kIdModified, DlgKind::kStatic, "", {10, 28, 320, 46}},
                {CDlgUserMemory::kIdDescription, DlgKind::kEdit, "", {10, 50, 320, 74}},
                {platform::gui::kIdOk,
                 DlgKind::kPush,
                 "Save",
                 {160, 80, 236, 104},
                 platform::gui::kDlgDefault},
                {platform::gui::kIdCancel, DlgKind::kPush, "Cancel", {244, 80, 320, 104}},
            }};
}

// The first `limit` bytes of text, without a UTF-8 sequence cut in two.
std::string CutUtf8(const std::string& text, std::size_t limit) {
    // text[n] below is read only when size exceeds limit, so index limit is always in range.
    if (text.size() <= limit) return text;
    std::size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

}  // namespace

CDlgUserMemory::CDlgUserMemory(std::string title, MemoryRecord& record,
                               CDbUserMemFreqList::Clock now)
    : Dialog(MemoryTemplate()), title_(std::move(title)), record_(record), now_(std::move(now)) {}

std::string CDlgUserMemory::FrequencyText(const MemoryRecord& record) {
    // A record that is not usable shows "---" instead of a mode.
    const char* mode = record.IsUsable() ? ModeAbbreviation(record.demodulator) : "---";
    return Format("Freq. %5.1f kHz - %s", record.frequency / 1000.0, mode);
}

std::string CDlgUserMemory::ModifiedText(const MemoryRecord& record) {
    const UtcTime t = BreakDownUtc(record.modified);
    return Format("Last modified at %02d:%02d:%02d, %s %02d-%s-%04d", t.hour, t.minute, t.second,
                  WeekdayName(t.weekday), t.day, MonthName(t.month), t.year);
}

bool CDlgUserMemory::OnInitDialog() {
    SetTitle(title_);
    SetItemText(kIdFrequency, FrequencyText(record_));
    SetItemText(kIdModified, ModifiedText(record_));
    if (auto* edit = qobject_cast<QLineEdit*>(Item(kIdDescription))) {
        // QLineEdit counts characters, not bytes, so multi-byte text can still exceed 62 bytes;
        // OnOK cuts it again.
        edit->setMaxLength(static_cast<int>(kMaxDescriptionBytes));
    }
    SetItemText(kIdDescription, std::string(record_.Description()));
    FocusItem(kIdDescription);
    // Selecting everything lets the first keystroke replace the old description.
    SelectAllText(kIdDescription);
    ScrollToCaret(kIdDescription);
    return true;
}

void CDlgUserMemory::OnOK() {
    record_.SetDescription(CutUtf8(ItemText(kIdDescription), kMaxDescriptionBytes));
    // Forces the field's last byte to a terminator whatever SetDescription left there.
    record_.description.back() = '\0';
    // The clock's value is narrowed to the record's 32-bit field.
    record_.modified = static_cast<std::int32_t>(now_());
    Dialog::OnOK();
}

CDbUserMemFreqList::EditDialog MemoryDialogOf(platform::gui::Wnd* parent,
                                              const CDbUserMemFreqList& bank) {
    return [parent, &bank](std::string_view title, MemoryRecord& record) {
        // The bank is captured by reference and must outlive the returned callback.
        CDlgUserMemory dialog(std::string(title), record, [&bank] { return bank.Now(); });
        return dialog.DoModal(parent);
    };
}

}  // namespace ui::lists
