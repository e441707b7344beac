// The bank browser: what showing it does, each button (saved or reloaded), the double-click
// recall, and the export with its file dialog and messages.
#include "ui/lists/mem_browser_dlg.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "testsupport/file_size_limit.h"
#include "ui/db/mem_export.h"
#include "ui/lists/tests/lists_fixture.h"

namespace ui::lists::testing {
namespace {

using B = CDlgUserMemBrowser;

// Fixture that opens the browser on bank 1, with WWV in record 0 and CHU in record 1; it is shown
// and activated so that clicks reach it.
class Browser : public PanelTest {
protected:
    void SetUp() override {
        WriteBank(1,
                  {{0, UsedRecord(5000000, 0, 2, "WWV")}, {1, UsedRecord(3330000, 4, 3, "CHU")}});
        CreatePanel();
        browser_ = panel_.Browser();
        ASSERT_NE(browser_, nullptr);
        // The browser exists hidden until ShowDialog is called.
        ASSERT_FALSE(browser_->IsVisible());
        browser_->ShowDialog(true);
        bench::Activate(browser_->Widget());
    }
    bool Enabled(int id) const { return browser_->Item(id)->isEnabled(); }
    // A user's click or double-click on a line of the list.
    void ClickLine(int line, bool twice = false) {
        // Clicks go to the list's viewport at the row's centre, as a user's would; scrollToItem
        // comes first so the row's rectangle lies on screen.
        auto* list = static_cast<QListWidget*>(browser_->Item(B::kIdList));
        list->scrollToItem(list->item(line));
        const QRect row = list->visualItemRect(list->item(line));
        const gui::Point p{row.center().x(), row.center().y()};
        bench::ClickWidget(list->viewport(), p);
        // The plain click comes before the double-click event, the order a real mouse gives.
        if (twice) bench::DoubleClickWidget(list->viewport(), p);
    }
    std::string FileBytes(int bank) const { return ui::testing::ReadFile(BankFile(bank)); }

    CDlgUserMemBrowser* browser_ = nullptr;
};

TEST_F(Browser, ShowsTheBankWithTheRecordButtonsOffUntilAMemoryIsSelected) {
    EXPECT_EQ(browser_->Title(), "User Memory Browser - Bank 1");
    // There are always 100 lines, one per memory; unused ones read "Empty".
    ASSERT_EQ(browser_->ListCount(B::kIdList), 100);
    EXPECT_EQ(browser_->ListText(B::kIdList, 0), "001 - 05000.0 kHz  AM  WWV");
    EXPECT_EQ(browser_->ListText(B::kIdList, 1), "002 - 03330.0 kHz USB  CHU");
    EXPECT_EQ(browser_->ListText(B::kIdList, 99), "100 - Empty");
    EXPECT_FALSE(Enabled(B::kIdEdit));
    EXPECT_FALSE(Enabled(B::kIdDelete));

    ClickLine(1);
    EXPECT_TRUE(Enabled(B::kIdEdit));
    EXPECT_TRUE(Enabled(B::kIdDelete));
    ClickLine(2);
    EXPECT_EQ(browser_->ListSelection(B::kIdList), 2);
    EXPECT_FALSE(Enabled(B::kIdEdit));
    EXPECT_FALSE(Enabled(B::kIdDelete));

    // Shown again (after Close) it clears the panel's selection.
    browser_->ClickItem(B::kIdClose);
    EXPECT_FALSE(browser_->IsVisible());
    panel_.SelectLine(4);
    browser_->ShowDialog(true);
    EXPECT_EQ(panel_.SelectedLine(), -1);
}

TEST_F(Browser, DoubleClickRecallsAMemoryAndSelectsItInThePanel) {
    // Double-clicking CHU tunes to its 3330000 Hz and selects the same line in the panel.
    ClickLine(1, true);
    EXPECT_EQ(owner_.calls.front(), "TuneTo 3330000");
    EXPECT_EQ(panel_.SelectedLine(), 1);
    owner_.calls.clear();
    ClickLine(5, true);  // empty
    EXPECT_TRUE(owner_.calls.empty());
    EXPECT_EQ(panel_.SelectedLine(), 1);
}

TEST_F(Browser, EditDeleteAndSortSaveTheBank) {
    bench::FakeGui fake;
    std::string title;
    // The fake answers the memory dialog with "Canada" and OK and records its title: bank with two
    // digits, memory number one-based with three.
    fake.runModal = AnswerMemoryDialog(&title, "Canada", true);
    ClickLine(1);
    browser_->ClickItem(B::kIdEdit);
    EXPECT_EQ(title, "User Memory Bank 01, memory #002");
    EXPECT_EQ(browser_->ListText(B::kIdList, 1), "002 - 03330.0 kHz USB  Canada");
    // The edit is written to bank 1's file at once, not at the next bank switch.
    EXPECT_EQ(FileRecords(1)[1].Description(), "Canada");
    EXPECT_TRUE(Enabled(B::kIdEdit));  // still on the edited memory

    // A cancelled edit changes and saves nothing.
    const std::string saved = FileBytes(1);
    // A cancelled dialog leaves the line as it was.
    fake.runModal = AnswerMemoryDialog(nullptr, "not kept", false);
    browser_->ClickItem(B::kIdEdit);
    EXPECT_EQ(browser_->ListText(B::kIdList, 1), "002 - 03330.0 kHz USB  Canada");

    ClickLine(0);
    // Deleting record 0 clears its used flag in the file; Delete turns off because the selected
    // line is now empty.
    browser_->ClickItem(B::kIdDelete);
    EXPECT_EQ(browser_->ListText(B::kIdList, 0), "001 - Empty");
    EXPECT_EQ(FileRecords(1)[0].used, 0);
    EXPECT_FALSE(Enabled(B::kIdDelete));

    // Sort moves the only memory left from record 1 to record 0, saves the bank, drops the
    // selection and redraws the panel, all without a message box.
    browser_->ClickItem(B::kIdSort);
    EXPECT_EQ(browser_->ListText(B::kIdList, 0), "001 - 03330.0 kHz USB  Canada");
    EXPECT_EQ(FileRecords(1)[0].Description(), "Canada");
    EXPECT_FALSE(Enabled(B::kIdEdit));
    EXPECT_EQ(panel_.DrawnLines()[0].text, "B1-001 03330.0 kHz USB  Canada");
    EXPECT_TRUE(fake.boxes.empty());
}

TEST_F(Browser, NextAndPrevSaveTheBankShownThenLoadTheOtherAndWrapAround) {
    WriteBank(6, {{0, UsedRecord(198000, 0, 3, "Longwave")}});
    // A memory stored by a double-click on the panel waits in memory until the switch.
    bank_.SetRecord(2, UsedRecord(9500000, 0, 2, "stored"));
    // Prev from bank 1 wraps to bank 6; before loading bank 6 it saves bank 1 with record 2, which
    // was held only in memory.
    browser_->ClickItem(B::kIdPrev);
    EXPECT_EQ(browser_->Title(), "User Memory Browser - Bank 6");
    EXPECT_EQ(browser_->ListText(B::kIdList, 0), "001 - 00198.0 kHz  AM  Longwave");
    EXPECT_EQ(panel_.DrawnLines()[0].text, "B6-001 00198.0 kHz  AM  Longwave");
    EXPECT_EQ(FileRecords(1)[2].Description(), "stored");

    // Next wraps from 6 back to 1 and drops the selection, so Edit is off again.
    ClickLine(0);
    browser_->ClickItem(B::kIdNext);  // 6 -> 1
    EXPECT_EQ(browser_->Title(), "User Memory Browser - Bank 1");
    EXPECT_EQ(browser_->ListText(B::kIdList, 0), "001 - 05000.0 kHz  AM  WWV");
    EXPECT_FALSE(Enabled(B::kIdEdit));
    browser_->ClickItem(B::kIdNext);  // bank 2 does not exist: empty, and left so
    EXPECT_EQ(browser_->ListText(B::kIdList, 0), "001 - Empty");
    // Only showing bank 2 does not create a file for it.
    EXPECT_FALSE(std::filesystem::exists(BankFile(2)));
}

TEST_F(Browser, ExportsTheBankToTheChosenFileAndReportsIt) {
    bench::FakeGui fake;
    const std::filesystem::path file = folder_.Path() / "bank1.txt";
    // Each export takes one queued answer as the name the save dialog returns.
    fake.fileAnswers.push_back(file.string());
    browser_->ClickItem(B::kIdExport);
    ASSERT_EQ(fake.fileDialogs.size(), 1u);
    const gui::FileDialogCall& call = fake.fileDialogs[0];
    EXPECT_EQ(call.filter, "Textual Files (*.txt)|*.txt||");
    EXPECT_EQ(call.defaultExt, "txt");
    EXPECT_EQ(call.initialName, "*.txt");
    // The export has a header line with its time, a blank line, the column titles, then one line
    // per used memory in record order, with the frequency in kHz to three decimals, the mode, the
    // memory's date and its description; empty memories are left out.
    EXPECT_EQ(ui::testing::ReadFile(file),
              "Tolvane user memory bank export - Fri 15-Jan-2027 08:00\n\n"
              "Frequency  Mode  Date and time          Description\n"
              "  [kHz]\n"
              " 5000.000   AM   Thu 14-Jan-2027 08:00  WWV\n"
              " 3330.000  USB   Thu 14-Jan-2027 08:00  CHU\n");
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].text, "Memory bank 1 exported to\n\n" + file.string());
    EXPECT_EQ(fake.boxes[0].caption, "Export completed successfully");

    // A folder that cannot be written (a plain file stands where it should be).
    ui::testing::WriteFile(folder_.Path() / "plain", "x");
    // Because "plain" is a file, nothing can be created under it, and the box text ends with the
    // system's reason.
    const std::string bad = (folder_.Path() / "plain" / "bank1.txt").string();
    fake.fileAnswers.push_back(bad);
    browser_->ClickItem(B::kIdExport);
    ASSERT_EQ(fake.boxes.size(), 2u);
    EXPECT_EQ(fake.boxes[1].text, "Error exporting memory bank to " + bad +
                                      "\n\ncannot create a file in " +
                                      (folder_.Path() / "plain").string() + ": Not a directory");
    EXPECT_EQ(fake.boxes[1].caption, "Export error");

    // Cancelled: nothing written, nothing shown.
    browser_->ClickItem(B::kIdExport);
    EXPECT_EQ(fake.fileDialogs.size(), 3u);
    EXPECT_EQ(fake.boxes.size(), 2u);
}

// An export to a link writes the file the link leads to, one that does not exist yet too,
// and the link stays a link; a link whose folder is missing or a loop of links is refused
// with the reason, and left as it is.
TEST_F(Browser, AnExportToALinkWritesWhereTheLinkLeadsAndKeepsTheLink) {
    namespace fs = std::filesystem;
    const fs::path folder = folder_.Path();
    const std::string header = "Tolvane user memory bank export - Fri 15-Jan-2027 08:00\n";
    // For each kind of link: its target, the file that should be written (empty when the export is
    // refused) and the reason given.
    const struct {
        const char* shape;
        fs::path to;     // where the link leads
        fs::path wrote;  // the file written, empty when refused
        std::string why;
    } kCases[] = {
        {"a link to a file", "old.txt", folder / "old.txt", ""},
        {"a link to nothing yet", "new.txt", folder / "new.txt", ""},
        {"a link to nothing, two links on", "hop.txt", folder / "far.txt", ""},
        {"a link into a missing folder", folder / "gone" / "bank.txt", "",
         "cannot create a file in " + (folder / "gone").string() + ": No such file or directory"},
        {"a loop of links", "export.txt", "",
         (folder / "export.txt").string() + " leads through more than 40 links: a loop"},
    };
    ui::testing::WriteFile(folder / "old.txt", "an older export\n");
    // hop.txt points at far.txt, which does not exist, so in the "two links on" case export.txt
    // leads through hop.txt and the export creates far.txt.
    fs::create_symlink("far.txt", folder / "hop.txt");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.shape);
        bench::FakeGui fake;
        const fs::path link = folder / "export.txt";
        // export.txt is made again for each case and removed at the end of the loop; in the loop
        // case it points at itself.
        fs::create_symlink(c.to, link);
        fake.fileAnswers.push_back(link.string());
        browser_->ClickItem(B::kIdExport);
        ASSERT_EQ(fake.boxes.size(), 1u);
        if (c.wrote.empty()) {
            EXPECT_EQ(fake.boxes[0].text,
                      "Error exporting memory bank to " + link.string() + "\n\n" + c.why);
            EXPECT_EQ(fake.boxes[0].caption, "Export error");
        } else {
            EXPECT_EQ(fake.boxes[0].text, "Memory bank 1 exported to\n\n" + link.string());
            EXPECT_TRUE(ui::testing::ReadFile(c.wrote).starts_with(header));
        }
        // The link keeps both its kind and its target, so the export wrote through it and did not
        // replace it.
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
        EXPECT_EQ(fs::read_symlink(link), c.to);
        fs::remove(link);
    }
    // The refused missing-folder case did not create the folder "gone".
    EXPECT_FALSE(fs::exists(folder / "gone"));
}

// On a full disk (the file-size limit stands in for it) the box says why, and no part of the
// export is left: a new name stays missing, an earlier export under the name stays whole.
TEST_F(Browser, AnExportToAFullDiskSaysWhyAndLeavesNoPartOfIt) {
    bench::FakeGui fake;
    const std::filesystem::path earlier = folder_.Path() / "earlier.txt";
    ui::testing::WriteFile(earlier, "an earlier export\n");
    // Lists the folder's entries in sorted order, so comparing it with the earlier listing catches
    // any part file or temporary file left behind.
    const auto names = [this] {
        std::vector<std::string> all;
        for (const auto& e : std::filesystem::directory_iterator(folder_.Path()))
            all.push_back(e.path().filename());
        std::sort(all.begin(), all.end());
        return all;
    };
    const std::vector<std::string> before = names();
    // The file-size limit signal is ignored, so going past the limit makes the write fail with
    // "File too large" instead of stopping the process.
    platform::IgnoreFileSizeLimitSignal();
    // Two cases: a name not yet in use, and the name of an earlier export.
    for (const auto& file : {folder_.Path() / "bank1.txt", earlier}) {
        SCOPED_TRACE(file);
        fake.boxes.clear();
        fake.fileAnswers.push_back(file.string());
        {
            // The 64-byte limit holds only around the click, well short of the export's text, so
            // the test's own reads and writes are not limited.
            testsupport::ScopedFileSizeLimit full(64);
            browser_->ClickItem(B::kIdExport);
        }
        ASSERT_EQ(fake.boxes.size(), 1u);
        EXPECT_EQ(fake.boxes[0].text, "Error exporting memory bank to " + file.string() +
                                          "\n\ncannot write " + file.string() + ": File too large");
        EXPECT_EQ(fake.boxes[0].caption, "Export error");
        EXPECT_EQ(fake.boxes[0].icon, platform::gui::BoxIcon::kError);
        // After the failure the folder holds the same names, and the earlier export keeps its old
        // contents.
        EXPECT_EQ(names(), before);
        EXPECT_EQ(ui::testing::ReadFile(earlier), "an earlier export\n");
    }
}

}  // namespace
}  // namespace ui::lists::testing
