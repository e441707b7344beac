// The list panel: the message ring, the station view with its clock and "ALL", the bank view's
// scroll, wheel, double-click and context menu, and its look.
#include <gtest/gtest.h>

#include "platform/gui/testbench/golden.h"
#include "ui/controls/forwarded_wheel.h"
#include "ui/lists/mem_browser_dlg.h"
#include "ui/lists/netmsg_dlg.h"
#include "ui/lists/tests/lists_fixture.h"

namespace ui::lists {

void PrintTo(const CBitmapMemList::DrawnLine& line, std::ostream* os) {
    *os << (line.highlighted ? "[lit] " : "") << '"' << line.text << '"';
}

namespace testing {
namespace {

using Line = CBitmapMemList::DrawnLine;

TEST(NetworkMessages, TheSeventhMessageReplacesTheFirst) {
    Host host;
    CDlgNetmsg netmsg;
    ASSERT_TRUE(netmsg.Create(&host));
    EXPECT_FALSE(netmsg.IsVisible());
    EXPECT_EQ(netmsg.ClientRect().Width(), 349);
    EXPECT_EQ(netmsg.ClientRect().Height(), 78);
    const char* messages[] = {"Connecting to 127.0.0.1:50000",
                              "Connected",
                              "Server hello received",
                              "Authenticated",
                              "Session started",
                              "Audio: 16-bit PCM",
                              "Spectrum stream on"};
    for (const char* m : messages) netmsg.AddMessage(m);
    std::vector<Line> expected;
    for (int i = 1; i < 7; ++i) expected.push_back({messages[i], false});
    EXPECT_EQ(netmsg.Panel().DrawnLines(), expected);

    // A long line keeps 255 bytes.
    netmsg.AddMessage(std::string(300, 'x'));
    EXPECT_EQ(netmsg.Panel().DrawnLines().back().text, std::string(255, 'x'));
    netmsg.Show(gui::ShowCmd::kShowNoActivate);
    EXPECT_MATCHES_GOLDEN(netmsg.Panel().PaintNow().Image(), "netmsg");
}

// Stations on 9999 and 10000 kHz: one on air all day, one from 2300 to 0100.
class StationPanel : public PanelTest {
protected:
    void SetUp() override {
        list_ = SkedList({
            SkedLine("9999", "0000", "2400", "Allday Radio"),
            SkedLine("9999", "2300", "0100", "Night Service"),
            SkedLine("9999", "1200", "1300", "Noon News"),
            SkedLine("10000", "0000", "0000", "Time Signal"),
            SkedLine("10000", "0600", "0700", "Morning Show"),
        });
        ASSERT_EQ(panel_.Create(10, 10, "List", &host_), 1);
        panel_.SetList(list_.get());
    }
    std::unique_ptr<CDbSkedFreqList> list_;
};

TEST_F(StationPanel, TuningFromNinetyNinetyNinePointFourToPointSixShowsTheNextKhzFromTheTop) {
    panel_.UpdateClock(kNow);  // 08:00
    panel_.SetFrequency(9999400);
    EXPECT_EQ(panel_.TunedKhz(), 9999);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"1200 1300 Noon News  - GBR (E)   rem",
                                                 "2300 0100 Night Service  - GBR (E)   rem",
                                                 "0000 2400 Allday Radio  - GBR (E)   rem"}));
    bench::Wheel(panel_, -gui::kWheelDelta, LinePoint(0));
    EXPECT_EQ(panel_.FirstLine(), 1);
    panel_.SetFrequency(9999600);
    EXPECT_EQ(panel_.TunedKhz(), 10000);
    EXPECT_EQ(panel_.FirstLine(), 0);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"0600 0700 Morning Show  - GBR (E)   rem",
                                                 "0000 0000 Time Signal  - GBR (E)   rem"}));
}

// Which stations the panel lists at a clock, with "ALL" on and off.
struct OnAirCase {
    std::int64_t clock;
    int showAll;
    std::vector<Line> lines;
};

TEST_F(StationPanel, ListsStationsOnAirHighlightedAndOthersOnlyWithAll) {
    const Line noon{"1200 1300 Noon News  - GBR (E)   rem", false};
    const Line night{"2300 0100 Night Service  - GBR (E)   rem", false};
    const Line allday{"0000 2400 Allday Radio  - GBR (E)   rem", true};
    const std::int64_t midnight = kNow - 8 * 3600;
    const OnAirCase cases[] = {
        {kNow, 1, {noon, night, allday}},
        {kNow, 0, {allday}},
        {midnight + 30 * 60, 0, {{night.text, true}, allday}},
        {midnight + 12 * 3600 + 59 * 60, 0, {{noon.text, true}, allday}},
        {midnight + 13 * 3600, 0, {allday}},
    };
    panel_.SetFrequency(9999000);
    for (const auto& c : cases) {
        panel_.UpdateClock(c.clock);
        panel_.SetShowAll(c.showAll);
        EXPECT_EQ(panel_.DrawnLines(), c.lines) << c.clock << " all " << c.showAll;
    }
    // "ALL" off on a frequency whose stations are all off air: an empty panel.
    panel_.SetFrequency(10000000);
    EXPECT_TRUE(panel_.DrawnLines().empty());
    panel_.SetFrequency(12345000);  // not in the list
    panel_.SetShowAll(1);
    EXPECT_TRUE(panel_.DrawnLines().empty());
}

TEST_F(StationPanel, TheLiveClockFollowsTheWallClockUntilTheCallerSetsIt) {
    panel_.SetFrequency(9999000);
    panel_.SetShowAll(0);
    EXPECT_EQ(panel_.ClockHhmm(), 800);
    EXPECT_EQ(panel_.ClockWeekday(), '6');  // Friday
    EXPECT_EQ(panel_.TimerPeriodMs(CBitmapMemList::kClockTimer), 1000);

    wallClock_ = kNow + 4 * 3600 + 30 * 60;  // 12:30
    ASSERT_TRUE(bench::FireTimer(panel_, CBitmapMemList::kClockTimer));
    EXPECT_EQ(panel_.ClockHhmm(), 1230);
    EXPECT_EQ(panel_.DrawnLines().size(), 2u);  // the noon news are on air

    // Playback sets the clock from the recording: the wall clock no longer moves it.
    panel_.SetLiveClock(0);
    panel_.UpdateClock(kNow - 8 * 3600 + 23 * 3600 + 15 * 60);  // 23:15 of the day before
    wallClock_ = kNow;
    ASSERT_TRUE(bench::FireTimer(panel_, CBitmapMemList::kClockTimer));
    EXPECT_EQ(panel_.ClockHhmm(), 2315);
    EXPECT_EQ(panel_.DrawnLines().front(),
              (Line{"2300 0100 Night Service  - GBR (E)   rem", true}));

    panel_.SetLiveClock(1);
    ASSERT_TRUE(bench::FireTimer(panel_, CBitmapMemList::kClockTimer));
    EXPECT_EQ(panel_.ClockHhmm(), 800);
}

TEST_F(StationPanel, LooksAsDrawnWithStationsOnAirHighlighted) {
    panel_.UpdateClock(kNow - 8 * 3600 + 30 * 60);  // 00:30: two of three on air
    panel_.SetFrequency(9999000);
    EXPECT_MATCHES_GOLDEN(panel_.PaintNow().Image(), "panel-stations");
}

TEST_F(PanelTest, BankViewScrollsBetweenTheFirstAndTheLastMemory) {
    CreatePanel();
    ASSERT_TRUE(panel_.IsBankView());
    bench::Wheel(panel_, gui::kWheelDelta, LinePoint(0));
    EXPECT_EQ(panel_.FirstLine(), 0);
    for (int i = 0; i < 30; ++i) {
        bench::Wheel(panel_, -gui::kWheelDelta, LinePoint(0), gui::kMkControl);
    }
    EXPECT_EQ(panel_.FirstLine(), 99);
    EXPECT_EQ(Texts(), std::vector<std::string>{"B1-100 Empty"});
    bench::Wheel(panel_, -gui::kWheelDelta, LinePoint(0));
    EXPECT_EQ(panel_.FirstLine(), 99);
    // Forwarded by the main window: the delta in the high word, the keys in the low word.
    panel_.SendMessage(ui::controls::kWmForwardedWheel, gui::MakeWheelWParam(120, gui::kMkControl),
                       0);
    EXPECT_EQ(panel_.FirstLine(), 94);
    panel_.SendMessage(ui::controls::kWmForwardedWheel, gui::MakeWheelWParam(120, 0), 0);
    EXPECT_EQ(panel_.FirstLine(), 93);

    // Lines past memory 100 stay empty, and clicks there do nothing.
    for (int i = 0; i < 10; ++i) bench::Wheel(panel_, -gui::kWheelDelta, LinePoint(0));
    bench::FakeGui fake;
    bench::DoubleClick(panel_, bench::Button::kLeft, LinePoint(3));
    bench::Press(panel_, bench::Button::kRight, LinePoint(3));
    EXPECT_TRUE(fake.menus.empty());
    EXPECT_TRUE(owner_.calls.empty());
    EXPECT_FALSE(bank_.Records()[99].used);
}

TEST_F(PanelTest, ShiftWheelSavesTheBankAndSwitchesWithWrapAround) {
    WriteBank(1, {{0, UsedRecord(5000000, 0, 2, "WWV")}});
    bank_.SetBankIndex(5);
    CreatePanel();
    bank_.SetRecord(2, UsedRecord(6000000, 0, 2, "changed on bank 6"));
    bench::Wheel(panel_, -gui::kWheelDelta, LinePoint(0), gui::kMkShift);  // backward: next
    EXPECT_EQ(bank_.BankIndex(), 0);
    EXPECT_EQ(FileRecords(6)[2].Description(), "changed on bank 6");
    EXPECT_EQ(Texts().front(), "B1-001 05000.0 kHz  AM  WWV");
    bench::Wheel(panel_, gui::kWheelDelta, LinePoint(0), gui::kMkShift);  // forward: previous
    EXPECT_EQ(bank_.BankIndex(), 5);
    EXPECT_EQ(Texts()[2], "B6-003 06000.0 kHz  AM  changed on bank 6");
    EXPECT_EQ(panel_.FirstLine(), 0);
}

TEST_F(PanelTest, DoubleClickRecallsAMemoryOrStoresTheReceiverInAnEmptyOne) {
    WriteBank(
        1, {{0, UsedRecord(9999260, 4, 6, "Radio Test")}, {1, UsedRecord(45000000, 0, 1, "far")}});
    CreatePanel();
    const CStatus initial = settings_;
    bench::DoubleClick(panel_, bench::Button::kLeft, LinePoint(0));
    EXPECT_EQ(owner_.calls,
              (std::vector<std::string>{"TuneTo 9999260", "SetDemodMode 4", "RefreshDisplays"}));
    EXPECT_EQ(settings_.DemIdx, 4);
    EXPECT_EQ(settings_.DemBwIdx[3], 6);
    EXPECT_EQ(settings_.FltBw[3][6], 2400);
    EXPECT_EQ(settings_.FltFc[3][6], 1500);
    EXPECT_EQ(panel_.SelectedLine(), 0);

    // 45 MHz without a down-converter: a beep, nothing else.
    owner_.calls.clear();
    const CStatus before = settings_;
    bench::DoubleClick(panel_, bench::Button::kLeft, LinePoint(1));
    EXPECT_EQ(owner_.calls, (std::vector<std::string>{"TuneTo 45000000", "MessageBeep"}));
    EXPECT_EQ(settings_.DemIdx, before.DemIdx);
    EXPECT_EQ(settings_.DemBwIdx, before.DemBwIdx);

    // An empty line: the memory dialog stores the receiver's state; the file waits.
    settings_ = initial;
    const std::string fileBefore = ui::testing::ReadFile(BankFile(1));
    bench::FakeGui fake;
    std::string title;
    fake.runModal = AnswerMemoryDialog(&title, "Coastal weather", true);
    bench::DoubleClick(panel_, bench::Button::kLeft, LinePoint(4));
    EXPECT_EQ(title, "User Memory Bank 01, memory #005");
    const MemoryRecord& stored = bank_.Records()[4];
    EXPECT_EQ(stored.used, 1);
    EXPECT_EQ(stored.frequency, 7050000u);
    EXPECT_EQ(stored.demodulator, 5);
    EXPECT_EQ(stored.bandwidthIndex, 4);
    EXPECT_EQ(stored.filterBw, 2700);
    EXPECT_EQ(stored.filterFc, -1450);
    EXPECT_EQ(stored.modified, kNow);
    EXPECT_EQ(stored.Description(), "Coastal weather");
    EXPECT_EQ(ui::testing::ReadFile(BankFile(1)), fileBefore);
    EXPECT_EQ(Texts()[4], "B1-005 07050.0 kHz LSB  Coastal weather");
}

// Each command of the context menu on line 1 (a memory) or line 2 (empty), with the dialog's
// answer, and what the bank holds afterwards, in memory and in its file.
struct MenuCase {
    const char* name;
    int line;
    int command;
    const char* typed;               // the dialog saves this; nullptr: the dialog is cancelled
    std::vector<std::string> lines;  // the first three lines afterwards
    int selected;
};

TEST_F(PanelTest, ContextMenuCommandsChangeTheBankAndSaveIt) {
    const std::string m1 = "B1-001 05000.0 kHz  AM  WWV";
    const std::string m2 = "B1-002 03330.0 kHz USB  CHU";
    const std::string stored = "B1-003 07050.0 kHz LSB  ";
    constexpr int kStore = CBitmapMemList::kCmdStore;
    constexpr int kRename = CBitmapMemList::kCmdRename;
    const std::string empty3 = "B1-003 Empty";
    // clang-format off
    const MenuCase cases[] = {
        {"store over a memory", 0, kStore, "Here", {"B1-001 07050.0 kHz LSB  Here", m2, empty3}, 0},
        {"store cancelled on a memory", 0, kStore, nullptr, {m1, m2, empty3}, 0},
        {"store cancelled on an empty line", 2, kStore, nullptr, {m1, m2, empty3}, 2},
        {"store on an empty line", 2, kStore, "", {m1, m2, stored + "<no name>"}, 2},
        {"rename", 1, kRename, "Canada", {m1, "B1-002 03330.0 kHz USB  Canada", empty3}, 1},
        {"rename an empty line stores", 2, kRename, "New", {m1, m2, stored + "New"}, 2},
        {"delete", 0, CBitmapMemList::kCmdDelete, nullptr, {"B1-001 Empty", m2, empty3}, -1},
        {"sort", 2, CBitmapMemList::kCmdSort, nullptr,
         {"B1-001 03330.0 kHz USB  CHU", "B1-002 05000.0 kHz  AM  WWV", empty3}, -1},
    };
    // clang-format on
    CreatePanel();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBank(1,
                  {{0, UsedRecord(5000000, 0, 2, "WWV")}, {1, UsedRecord(3330000, 4, 3, "CHU")}});
        ASSERT_TRUE(bank_.LoadBank());
        bench::FakeGui fake;
        fake.menuAnswers.push_back(c.command);
        fake.runModal = AnswerMemoryDialog(nullptr, c.typed, c.typed != nullptr);
        bench::Press(panel_, bench::Button::kRight, LinePoint(c.line));
        ASSERT_EQ(fake.menus.size(), 1u);
        EXPECT_EQ(fake.menus[0].items.size(), 6u);
        EXPECT_EQ(fake.menus[0].screen, panel_.ClientToScreen(LinePoint(c.line)));
        const std::vector<std::string> texts = Texts();
        EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 3), c.lines);
        EXPECT_EQ(panel_.SelectedLine(), c.selected);
        // Saved: the file holds what the panel shows.
        const std::vector<MemoryRecord> file = FileRecords(1);
        ASSERT_EQ(file.size(), 100u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(CDbUserMemFreqList::FormatLine(1, file[static_cast<std::size_t>(i)], i + 1),
                      c.lines[static_cast<std::size_t>(i)]);
        }
        EXPECT_TRUE(fake.boxes.empty());
    }
}

TEST_F(PanelTest, MenuRecallsAndOpensTheBrowserOnThisBank) {
    WriteBank(2, {{0, UsedRecord(5000000, 0, 2, "WWV")}});
    bank_.SetBankIndex(1);
    CreatePanel();
    bench::FakeGui fake;
    fake.menuAnswers = {CBitmapMemList::kCmdRecall, CBitmapMemList::kCmdRecall,
                        CBitmapMemList::kCmdBrowser};
    bench::Press(panel_, bench::Button::kRight, LinePoint(1));  // empty: nothing to recall
    EXPECT_TRUE(owner_.calls.empty());
    bench::Press(panel_, bench::Button::kRight, LinePoint(0));
    EXPECT_EQ(owner_.calls.front(), "TuneTo 5000000");
    bench::Press(panel_, bench::Button::kRight, LinePoint(0));
    ASSERT_TRUE(panel_.Browser()->IsVisible());
    EXPECT_EQ(panel_.Browser()->Title(), "User Memory Browser - Bank 2");
    EXPECT_EQ(panel_.SelectedLine(), -1);  // the browser clears it when shown
}

TEST_F(PanelTest, AFailedSaveWarnsTheUser) {
    // The sort moves the memory to the first line: a change to write.
    WriteBank(1, {{1, UsedRecord(5000000, 0, 2, "WWV")}});
    CreatePanel();
    std::filesystem::remove_all(folder_.Path() / "data");
    ui::testing::WriteFile(folder_.Path() / "data", "a file where the folder was");
    bench::FakeGui fake;
    fake.menuAnswers.push_back(CBitmapMemList::kCmdSort);
    bench::Press(panel_, bench::Button::kRight, LinePoint(0));
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].text, "Cannot save user memory banks.\n\ncannot make the folder " +
                                      (folder_.Path() / "data").string() + ": Not a directory");
    EXPECT_EQ(fake.boxes[0].caption, "Warning");
}

// A bank whose file cannot be read is never written (it would replace memories no one has
// seen), so it takes no new memory either: one stored there would hold up every switch, or
// be lost at it.
TEST_F(PanelTest, ABankThatCannotBeReadTakesNoMemoryAndLetsTheUserMoveOn) {
    std::filesystem::create_directories(BankFile(1));  // a folder where the file should be
    bench::FakeGui fake;
    int dialogs = 0;
    fake.runModal = [&dialogs](gui::Dialog& d) {
        ++dialogs;
        return AnswerMemoryDialog(nullptr, "nowhere to go", true)(d);
    };
    CreatePanel();
    ASSERT_FALSE(bank_.IsLoaded());
    fake.boxes.clear();
    bench::DoubleClick(panel_, bench::Button::kLeft, LinePoint(0));
    EXPECT_EQ(dialogs, 0);
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].text, "Cannot save user memory banks.\n\n" + BankFile(1).string() +
                                      " is not a regular file (a folder)");
    EXPECT_FALSE(bank_.Records()[0].IsUsable());

    bench::Wheel(panel_, -gui::kWheelDelta, LinePoint(0), gui::kMkShift);
    EXPECT_EQ(bank_.BankIndex(), 1);
    EXPECT_EQ(fake.boxes.size(), 1u);
}

TEST_F(PanelTest, LooksAsDrawnWithTheSelectedMemoryHighlighted) {
    WriteBank(1, {{0, UsedRecord(5000000, 0, 2, "WWV")},
                  {1, UsedRecord(9999260, 4, 6, "Radio Test")},
                  {3, UsedRecord(198000, 0, 3, "BBC Radio 4 LW")}});
    CreatePanel();
    bench::Move(panel_, LinePoint(1));
    EXPECT_EQ(panel_.SelectedLine(), 1);
    EXPECT_TRUE(panel_.HasFocus());  // so that the wheel reaches it
    EXPECT_MATCHES_GOLDEN(panel_.PaintNow().Image(), "panel-bank");
}

}  // namespace
}  // namespace testing
}  // namespace ui::lists
