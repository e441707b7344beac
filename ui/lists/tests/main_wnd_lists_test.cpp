// The main window's list buttons, "ALL" button and network messages over the panel.
#include <gtest/gtest.h>

#include "platform/gui/gui_thread.h"
#include "ui/lists/netmsg_dlg.h"
#include "ui/lists/tests/lists_fixture.h"

namespace ui::lists::testing {
namespace {

// Fixture that builds MainWndLists over four one-line schedule lists and the bank, so the first
// drawn line tells which list the panel shows.
class ListButtons : public PanelTest {
protected:
    void SetUp() override {
        // Each list holds one station on 9999 kHz from 0000 to 2400, named after its list, so its
        // line shows at any clock.
        hfcc_ = SkedList({SkedLine("9999", "0000", "2400", "Hfcc Station")});
        sked_ = SkedList({SkedLine("9999", "0000", "2400", "Sked Station")});
        user1_ = SkedList({SkedLine("9999", "0000", "2400", "User One")});
        user2_ = SkedList({SkedLine("9999", "0000", "2400", "User Two")});
        ASSERT_EQ(panel_.Create(10, 10, "List", &host_), 1);
        ASSERT_TRUE(netmsg_.Create(&host_));
        bank_.LoadBank();
        // 9999000 Hz tunes the panel to 9999 kHz, the frequency of every station above; on any
        // other kilohertz the schedule views would draw nothing.
        panel_.SetFrequency(9999000);
        // The order in FreqLists fixes the button numbers: 0 to 3 are the four schedule lists, and
        // 4 is the bank.
        lists_ = std::make_unique<MainWndLists>(
            owner_, panel_, netmsg_,
            FreqLists{hfcc_.get(), sked_.get(), user1_.get(), user2_.get(), &bank_}, settings_);
    }
    std::string FirstLine() const {
        const auto lines = panel_.DrawnLines();
        // Gives "" when nothing is drawn, so a failed case reports text instead of indexing an
        // empty vector.
        return lines.empty() ? "" : lines[0].text;
    }

    std::unique_ptr<CDbSkedFreqList> hfcc_, sked_, user1_, user2_;
    CDlgNetmsg netmsg_;
    // Declared after netmsg_ and the lists, so it is destroyed first while the objects it refers
    // to still exist.
    std::unique_ptr<MainWndLists> lists_;
};

TEST_F(ListButtons, EachButtonShowsItsListAndLeavingTheBankSavesIt) {
    const struct {
        int button;
        const char* firstLine;
    } cases[] = {
        {0, "0000 2400 Hfcc Station  - GBR (E)   rem"},
        {1, "0000 2400 Sked Station  - GBR (E)   rem"},
        {2, "0000 2400 User One  - GBR (E)   rem"},
        {3, "0000 2400 User Two  - GBR (E)   rem"},
        {4, "B1-001 Empty"},
    };
    // Each press must give the owner exactly one "ListButtons n" call and store n in
    // settings_.MemListIdx; only button 4 turns on the bank view.
    for (const auto& c : cases) {
        owner_.calls.clear();
        lists_->OnListButton(c.button);
        EXPECT_EQ(owner_.calls,
                  std::vector<std::string>{"ListButtons " + std::to_string(c.button)});
        EXPECT_EQ(FirstLine(), c.firstLine);
        EXPECT_EQ(settings_.MemListIdx, c.button);
        EXPECT_EQ(panel_.IsBankView(), c.button == 4);
    }
    // A memory stored by a double-click waits in memory; leaving the bank view saves it.
    bank_.SetRecord(0, UsedRecord(5000000, 0, 2, "WWV"));
    EXPECT_FALSE(std::filesystem::exists(BankFile(1)));  // only looked at so far: no file
    // The last case left the bank shown (button 4), so moving to list 1 is what writes bank 1's
    // file with record 0 in it.
    lists_->SelectFreqList(1);
    EXPECT_EQ(FileRecords(1)[0].Description(), "WWV");
}

TEST_F(ListButtons, BankPressedAgainSavesTheBankShownAndMovesToTheNext) {
    WriteBank(1, {{0, UsedRecord(5000000, 0, 2, "WWV")}});
    WriteBank(2, {{0, UsedRecord(198000, 0, 3, "Longwave")}});
    ASSERT_TRUE(bank_.LoadBank());
    lists_->OnListButton(4);
    EXPECT_EQ(FirstLine(), "B1-001 05000.0 kHz  AM  WWV");
    // A memory stored by a double-click waits in memory until the switch.
    bank_.SetRecord(1, UsedRecord(9500000, 0, 2, "stored"));
    panel_.SelectLine(3);
    for (int i = 0; i < 4; ++i) bench::Wheel(panel_, -gui::kWheelDelta, LinePoint(0));
    ASSERT_EQ(panel_.FirstLine(), 4);

    // Pressed while the bank is shown, the button saves bank 1, including the record held only in
    // memory, then loads bank 2 scrolled to the top with no selection.
    lists_->OnListButton(4);
    EXPECT_EQ(bank_.BankIndex(), 1);
    EXPECT_EQ(FirstLine(), "B2-001 00198.0 kHz  AM  Longwave");
    EXPECT_EQ(panel_.FirstLine(), 0);
    EXPECT_EQ(panel_.SelectedLine(), -1);
    EXPECT_EQ(FileRecords(1)[0].Description(), "WWV");
    EXPECT_EQ(FileRecords(1)[1].Description(), "stored");
    EXPECT_EQ(settings_.MemListIdx, 4);

    // Indexes start at 0, so 5 is bank 6; the next press wraps to index 0, which is bank 1.
    bank_.SetBankIndex(5);
    lists_->OnListButton(4);
    EXPECT_EQ(bank_.BankIndex(), 0);  // after 6 comes 1
}

TEST_F(ListButtons, AllButtonAndNetworkMessages) {
    lists_->SelectFreqList(0);
    panel_.UpdateClock(kNow);
    // One call both tells the owner "AllButton n" and passes n to the panel.
    lists_->SetShowAllStations(0);
    EXPECT_EQ(owner_.calls.back(), "AllButton 0");
    EXPECT_EQ(panel_.ShowAll(), 0);
    lists_->SetShowAllStations(1);
    EXPECT_EQ(owner_.calls.back(), "AllButton 1");
    EXPECT_EQ(panel_.ShowAll(), 1);

    // Messages are posted: they show once the GUI thread has run its queue.
    lists_->AddNetMessage("Connecting");
    // Nothing is drawn yet because AddNetMessage only posts the message.
    EXPECT_TRUE(netmsg_.Panel().DrawnLines().empty());
    platform::gui::DrainGuiQueue();
    ASSERT_EQ(netmsg_.Panel().DrawnLines().size(), 1u);
    EXPECT_EQ(netmsg_.Panel().DrawnLines()[0].text, "Connecting");

    // One that arrives after the window is gone is dropped.
    lists_->AddNetMessage("late");
    netmsg_.Destroy();
    platform::gui::DrainGuiQueue();
}

}  // namespace
}  // namespace ui::lists::testing
