// The memory dialog: what it shows, and what Save and Cancel leave in the record.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "ui/lists/tests/lists_fixture.h"

namespace ui::lists::testing {
namespace {

using D = CDlgUserMemory;

TEST(MemoryDialog, ShowsTheMemoryWithItsDescriptionSelected) {
    bench::FakeGui fake;
    MemoryRecord record = UsedRecord(9999260, 4, 6, "Radio Test");
    // 3723 seconds is 1 h 2 min 3 s past kNow, so each field of the stamped time differs from
    // kNow's own.
    record.modified = static_cast<std::int32_t>(kNow + 3723);  // 09:02:03
    std::string title, frequency, modified, text;
    std::pair<int, int> selection;
    bool focused = false;
    // The fake modal loop reads what OnInitDialog put into the controls and returns Cancel, so
    // nothing reaches the record.
    fake.runModal = [&](gui::Dialog& d) {
        title = d.Title();
        frequency = d.ItemText(D::kIdFrequency);
        modified = d.ItemText(D::kIdModified);
        text = d.ItemText(D::kIdDescription);
        selection = d.EditSelection(D::kIdDescription);
        // Either the edit has the focus itself or it is the dialog's focus widget; both count as
        // focused.
        focused = d.Item(D::kIdDescription)->hasFocus() ||
                  d.Widget()->focusWidget() == d.Item(D::kIdDescription);
        return gui::kIdCancel;
    };
    D dialog("User Memory Bank 03, memory #042", record, [] { return kNow; });
    EXPECT_EQ(dialog.DoModal(nullptr), gui::kIdCancel);
    EXPECT_EQ(title, "User Memory Bank 03, memory #042");
    // 9999260 Hz / 1000 is 9999.26 kHz, which "%5.1f" rounds to 9999.3.
    EXPECT_EQ(frequency, "Freq. 9999.3 kHz - USB");
    EXPECT_EQ(modified, "Last modified at 09:02:03, Fri 15-Jan-2027");
    EXPECT_EQ(text, "Radio Test");
    // {0, 10} spans all ten bytes of "Radio Test", as SelectAllText leaves it.
    EXPECT_EQ(selection, (std::pair<int, int>{0, 10}));
    EXPECT_TRUE(focused);
    // After Cancel the description and the time stamp are exactly as they were.
    EXPECT_EQ(record.Description(), "Radio Test");
    EXPECT_EQ(record.modified, kNow + 3723);
}

// What Save keeps of the typed text: at most 62 bytes, never half a character.
struct SaveCase {
    std::string typed;
    std::string kept;
};

TEST(MemoryDialog, SaveKeepsAtMostSixtyTwoBytesAndStampsTheTime) {
    const SaveCase cases[] = {
        {"Coastal weather", "Coastal weather"},
        {"", ""},
        {std::string(70, 'a'), std::string(62, 'a')},
        {std::string(61, 'b') + "\xC3\xA9", std::string(61, 'b')},  // e-acute would end at 63
    };
    for (const auto& c : cases) {
        bench::FakeGui fake;
        MemoryRecord record = UsedRecord(5000000, 0, 2, "old");
        // The OK click runs OnOK, which ends the dialog; the expectation below shows DoModal
        // reports kIdOk, not the lambda's Cancel.
        fake.runModal = [&](gui::Dialog& d) {
            d.SetItemText(D::kIdDescription, c.typed);
            d.ClickItem(gui::kIdOk);
            return gui::kIdCancel;
        };
        D dialog("t", record, [] { return kNow + 60; });
        EXPECT_EQ(dialog.DoModal(nullptr), gui::kIdOk);
        EXPECT_EQ(record.Description(), c.kept) << c.typed;
        // Byte 63 is the last of the 64-byte field and stays a terminator in every case.
        EXPECT_EQ(record.description[63], '\0');
        // The stamp comes from the dialog's clock, kNow + 60, not from the record.
        EXPECT_EQ(record.modified, kNow + 60);
    }
}

}  // namespace
}  // namespace ui::lists::testing
