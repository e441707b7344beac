/*
 * Drives Dialog through a subclass that records its hooks: every (id, code) pair that OnCommand
 * sees goes into notes, and the init, OK, show and paint hooks are counted or logged. Each dialog
 * is built from a DialogTemplate of controls, each with an id and a rectangle, and the tests then
 * work every control by id. They check that only user actions send list and combo notifications,
 * and that creation widens columns to fit their texts and the dialog to fit its title. DoModal is
 * run through FakeGui::runModal, so the modal loop is scripted.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>

#include <string>
#include <utility>
#include <vector>

#include "platform/gui/dialog.h"
#include "platform/gui/testbench/fake_gui.h"
#include "platform/gui/testbench/gui_bench.h"

namespace {

using namespace platform::gui;
namespace bench = platform::gui::bench;

enum { kIdHz = 100, kIdFreq = 101, kIdList = 102, kIdLink = 103, kIdLog = 104, kIdRadioA = 105,
       kIdRadioB = 106, kIdFrame = 107, kIdSwatch = 108 };

// Each control is given as id, kind, text and a rectangle as left, top, right, bottom with right
// and bottom exclusive, then optional flags and list strings; {260, 170} is the dialog size.
// kDlgNewGroup starts the radio group that holds A and B, and kDlgDefault makes OK the button that
// Enter presses.
DialogTemplate SampleTemplate() {
    return {"Frequency",
            {260, 170},
            {
                {kIdFrame, DlgKind::kGroup, "Entry", {4, 4, 130, 60}},
                {kIdFreq, DlgKind::kEdit, "", {10, 20, 90, 42}, kDlgDigitsOnly},
                {kIdHz, DlgKind::kStatic, "Hz", {94, 22, 120, 40}},
                {kIdOk, DlgKind::kPush, "OK", {180, 10, 250, 34}, kDlgDefault},
                {kIdCancel, DlgKind::kPush, "Cancel", {180, 40, 250, 64}},
                {kIdList, DlgKind::kListBox, "", {10, 70, 120, 160}, 0, {"HFCC", "Sked", "User1"}},
                {kIdLink, DlgKind::kDropList, "", {130, 70, 250, 94}, 0, {"LAN", "ADSL", "GPRS"}},
                {kIdLog, DlgKind::kCheck, "Log", {130, 100, 250, 120}},
                {kIdRadioA, DlgKind::kRadio, "A", {130, 124, 180, 144}, kDlgNewGroup},
                {kIdRadioB, DlgKind::kRadio, "B", {180, 124, 230, 144}},
                {kIdSwatch, DlgKind::kPainted, "", {130, 148, 160, 166}},
            }};
}

// Calls the base class from each overridden hook so that Dialog's own handling still happens, and
// keeps public counters that the tests read after driving the dialog.
class SampleDialog : public Dialog {
public:
    SampleDialog() : Dialog(SampleTemplate()) {}
    // These are the (id, notification code) pairs in the order OnCommand received them; Count
    // searches this list.
    std::vector<std::pair<int, int>> notes;
    int inits = 0;
    int oks = 0;
    int areaPaints = 0;
    std::vector<bool> shows;

protected:
    void OnShowWindow(bool shown) override { shows.push_back(shown); }
    // This runs once for each creation. Its SetItemText sends one kEnChange, but ListSelect on the
    // drop list sends no kCbnSelChange, as the first test checks.
    bool OnInitDialog() override {
        ++inits;
        SetItemText(kIdFreq, "7050");
        ListSelect(kIdLink, 1);
        return true;
    }
    // The pair is recorded before the base OnCommand runs, so the dialog's own handling of each
    // command is kept.
    bool OnCommand(int id, int code) override {
        notes.emplace_back(id, code);
        return Dialog::OnCommand(id, code);
    }
    void OnOK() override {
        ++oks;
        Dialog::OnOK();
    }
    // The fill covers 30 by 18 pixels in the area's own coordinates, which is the whole swatch
    // ({130,148,160,166}), so pixel (3, 3) reads 0x00FF00.
    void OnPaintArea(int, MemDC& dc) override {
        ++areaPaints;
        dc.FillRect({0, 0, 30, 18}, 0x00FF00);
    }
};

// sendEvent delivers the press and the release synchronously, so the key's effect can be checked
// as soon as this returns, without pumping.
void PressKey(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
}

// Counts how many times one exact (id, code) pair was recorded.
int Count(const std::vector<std::pair<int, int>>& v, int id, int code) {
    return static_cast<int>(std::count(v.begin(), v.end(), std::make_pair(id, code)));
}

TEST(Dialog, ModelessIsCreatedHiddenAndDrivenById) {
    SampleDialog d;
    // CreateModeless builds the controls and runs OnInitDialog, but the window stays hidden until
    // ShowDialog is called.
    ASSERT_TRUE(d.CreateModeless(nullptr));
    EXPECT_FALSE(d.IsVisible());
    EXPECT_EQ(d.inits, 1);
    EXPECT_EQ(d.ItemText(kIdFreq), "7050");
    EXPECT_EQ(d.ItemText(kIdHz), "Hz");
    EXPECT_EQ(d.ListSelection(kIdLink), 1);
    EXPECT_EQ(d.ItemText(kIdLink), "ADSL");
    EXPECT_EQ(Count(d.notes, kIdLink, kCbnSelChange), 0);  // set by code: no notification
    EXPECT_EQ(Count(d.notes, kIdFreq, kEnChange), 1);      // an edit reports every text change

    d.ShowDialog(true);
    // The window is activated so that keyboard focus can reach the edit; the kEnSetFocus
    // notification then arrives during the pump.
    bench::Activate(d.Widget());
    EXPECT_TRUE(d.IsVisible());

    // Digits only: the letters typed are refused.
    d.FocusItem(kIdFreq);
    bench::Pump();
    EXPECT_GE(Count(d.notes, kIdFreq, kEnSetFocus), 1);
    // Selecting all of "7050" gives the selection (0, 4), so the typing below replaces the old
    // text instead of adding to it.
    d.SelectAllText(kIdFreq);
    EXPECT_EQ(d.EditSelection(kIdFreq), (std::pair<int, int>{0, 4}));
    bench::TypeText(d.Item(kIdFreq), "14a1b5");
    EXPECT_EQ(d.ItemText(kIdFreq), "1415");

    // Replace the selection by code, which no typing filter limits.
    d.SetEditSelection(kIdFreq, 1, 3);
    // Characters 1 to 3 of "1415" are "41". Replacing them with "x0" gives "1x05", and the caret
    // lands after the inserted text, at 3.
    d.ReplaceEditSelection(kIdFreq, "x0");
    EXPECT_EQ(d.ItemText(kIdFreq), "1x05");
    EXPECT_EQ(d.EditSelection(kIdFreq), (std::pair<int, int>{3, 3}));

    // Check, radio and enable by id.
    d.ClickItem(kIdLog);
    EXPECT_TRUE(d.IsItemChecked(kIdLog));
    EXPECT_EQ(Count(d.notes, kIdLog, kBnClicked), 1);
    // A is checked by code. Clicking B then unchecks A, because kDlgNewGroup put both buttons in
    // one group.
    d.CheckItem(kIdRadioA, true);
    d.ClickItem(kIdRadioB);
    EXPECT_FALSE(d.IsItemChecked(kIdRadioA));
    EXPECT_TRUE(d.IsItemChecked(kIdRadioB));
    d.EnableItem(kIdLog, false);
    // A disabled check box takes no click, so the kBnClicked count stays at 1.
    d.ClickItem(kIdLog);
    EXPECT_EQ(Count(d.notes, kIdLog, kBnClicked), 1);

    // The painted area draws through the dialog.
    ASSERT_NE(d.Area(kIdSwatch), nullptr);
    // PaintNow paints the area at once through the subclass's OnPaintArea, and its result is read
    // back by pixel.
    EXPECT_EQ(d.Area(kIdSwatch)->PaintNow().GetPixel(3, 3), 0x00FF00u);

    d.HideDialog();
    EXPECT_FALSE(d.IsVisible());
    // OnShowWindow saw true at ShowDialog and false at HideDialog, and nothing during creation.
    EXPECT_EQ(d.shows, (std::vector<bool>{true, false}));
}

enum { kIdFitFrame = 200, kIdFitLabel, kIdFitEdit, kIdFitList, kIdFitUnit, kIdFitNote };

// A row whose label and drop list are too narrow for their texts, in a frame, beside a button
// wide enough, over a note that fits.
DialogTemplate NarrowRowTemplate(std::string title) {
    // In this row the label is 30 wide and the drop list is 20 wide. The gaps are 5 from label to
    // edit (40 to 45), from edit to list and from list to Hz, then 15 from Hz to OK (125 to 140).
    // The frame ends 5 past Hz, and the dialog ends 10 past OK (190 to 200).
    return {std::move(title),
            {200, 100},
            {
                {kIdFitFrame, DlgKind::kGroup, "Row", {4, 4, 130, 60}},
                {kIdFitLabel, DlgKind::kStatic, "Levels bar position", {10, 20, 40, 40}},
                {kIdFitEdit, DlgKind::kEdit, "", {45, 20, 80, 40}},
                {kIdFitList, DlgKind::kDropList, "", {85, 20, 105, 40}, 0, {"L", "Auto2"}},
                {kIdFitUnit, DlgKind::kStatic, "Hz", {110, 20, 125, 40}},
                {kIdOk, DlgKind::kPush, "OK", {140, 20, 190, 44}},
                {kIdFitNote, DlgKind::kStatic, "x", {10, 70, 30, 90}},
            }};
}

TEST(Dialog, FitsColumnsToTheirTextsAndMovesWhatLiesRightOfThem) {
    Dialog d(NarrowRowTemplate("T"));
    ASSERT_TRUE(d.CreateModeless(nullptr));
    auto at = [&](int id) { return d.Item(id)->geometry(); };
    auto right = [&](int id) { return at(id).left() + at(id).width(); };  // exclusive
    // Whole texts.
    EXPECT_GE(at(kIdFitLabel).width(), d.Item(kIdFitLabel)->sizeHint().width());
    EXPECT_GT(at(kIdFitLabel).width(), 30);
    EXPECT_GE(at(kIdFitList).width(), d.Item(kIdFitList)->sizeHint().width());
    // The gaps of the template, the sizes of what fitted, the rows.
    EXPECT_EQ(at(kIdFitEdit).left() - right(kIdFitLabel), 5);
    EXPECT_EQ(at(kIdFitEdit).width(), 35);
    EXPECT_EQ(at(kIdFitList).left() - right(kIdFitEdit), 5);
    EXPECT_EQ(at(kIdFitUnit).left() - right(kIdFitList), 5);
    // The 15 is the template gap from Hz (right 125) to OK (left 140), and the button keeps its
    // template width of 50.
    EXPECT_EQ(at(kIdOk).left() - right(kIdFitUnit), 15);
    EXPECT_EQ(at(kIdOk).width(), 50);
    for (int id : {int{kIdFitLabel}, int{kIdFitEdit}, int{kIdFitList}, int{kIdFitUnit}, kIdOk})
        EXPECT_EQ(at(id).top(), 20) << id;
    // The note lies in another row, below the widened one, so it keeps its template rectangle:
    // left 10, top 70, 20 by 20.
    EXPECT_EQ(at(kIdFitNote), QRect(10, 70, 20, 20));
    // The frame still holds its row, with its margin; the dialog its right margin.
    EXPECT_EQ(at(kIdFitFrame).left(), 4);
    // The frame grows with its row and keeps its template margin of 5, which is the frame's right
    // 130 minus the right of Hz at 125.
    EXPECT_EQ(right(kIdFitFrame) - right(kIdFitUnit), 5);
    // The right margin of 10 is the template width 200 minus OK's right of 190, and the height
    // stays at the template's 100.
    EXPECT_EQ(d.Widget()->width(), right(kIdOk) + 10);
    EXPECT_EQ(d.Widget()->height(), 100);
}

TEST(Dialog, WidensForItsTitleUnlessPainted) {
    // A long title: the dialog as wide as the title needs, its controls in the middle.
    const std::string title = "A title much longer than the controls of its dialog";
    Dialog wide(NarrowRowTemplate(title));
    ASSERT_TRUE(wide.CreateModeless(nullptr));
    Dialog plain(NarrowRowTemplate("T"));
    ASSERT_TRUE(plain.CreateModeless(nullptr));
    // DialogTitleWidth gives the width the title needs. The assertion makes sure it exceeds the
    // plain width, so widening really happens.
    const int w = DialogTitleWidth(title);
    ASSERT_GT(w, plain.Widget()->width());
    EXPECT_EQ(wide.Widget()->width(), w);
    // The controls shift right by half of the extra width, using integer division. For example, a
    // title needing 400 against a plain dialog 250 wide shifts every control by 75.
    const int dx = (w - plain.Widget()->width()) / 2;
    for (int id : {int{kIdFitFrame}, int{kIdFitLabel}, int{kIdFitList}, kIdOk, int{kIdFitNote}})
        EXPECT_EQ(wide.Item(id)->geometry(), plain.Item(id)->geometry().translated(dx, 0)) << id;
    // A painted dialog keeps the size of its picture.
    Dialog painted({title, {92, 168}, {{kIdSwatch, DlgKind::kPainted, "", {0, 0, 92, 168}}}});
    ASSERT_TRUE(painted.CreateModeless(nullptr));
    EXPECT_EQ(painted.Widget()->size(), QSize(92, 168));
}

TEST(Dialog, ListNotificationsComeFromTheUserOnly) {
    SampleDialog d;
    ASSERT_TRUE(d.CreateModeless(nullptr));
    d.ShowDialog(true);
    bench::Activate(d.Widget());
    auto* list = static_cast<QListWidget*>(d.Item(kIdList));

    // Selecting and adding by code send nothing. ListAdd returns the new row's index, which is 3
    // after the three rows from the template.
    d.ListSelect(kIdList, 0);
    EXPECT_EQ(d.ListAdd(kIdList, "User2"), 3);
    EXPECT_EQ(d.ListCount(kIdList), 4);
    EXPECT_EQ(d.ListText(kIdList, 3), "User2");
    EXPECT_EQ(Count(d.notes, kIdList, kLbnSelChange), 0);

    // The click goes to the viewport at the centre of row 2, since the viewport is where the list
    // takes mouse input.
    const QRect row = list->visualItemRect(list->item(2));
    bench::ClickWidget(list->viewport(), {row.center().x(), row.center().y()});
    EXPECT_EQ(d.ListSelection(kIdList), 2);
    EXPECT_EQ(Count(d.notes, kIdList, kLbnSelChange), 1);
    bench::DoubleClickWidget(list->viewport(), {row.center().x(), row.center().y()});
    EXPECT_EQ(Count(d.notes, kIdList, kLbnDblClk), 1);

    // ListReset empties the list and sets the selection to -1, yet it sends no notification, so
    // the count stays at the one from the click.
    d.ListReset(kIdList);
    EXPECT_EQ(d.ListCount(kIdList), 0);
    EXPECT_EQ(d.ListSelection(kIdList), -1);
    EXPECT_EQ(Count(d.notes, kIdList, kLbnSelChange), 1);

    auto* combo = static_cast<QComboBox*>(d.Item(kIdLink));
    combo->setFocus();
    // From "ADSL" at index 1, one Down key moves the drop list to "GPRS" at index 2, and this user
    // change sends one kCbnSelChange.
    PressKey(combo, Qt::Key_Down);
    EXPECT_EQ(d.ListSelection(kIdLink), 2);
    EXPECT_EQ(Count(d.notes, kIdLink, kCbnSelChange), 1);
}

TEST(Dialog, EnterClicksTheDefaultButtonAndEndsTheModalRun) {
    bench::FakeGui fake;
    SampleDialog d;
    std::string seen;
    // runModal is called with the created dialog in place of the modal event loop. Whatever ends
    // the dialog inside it decides DoModal's answer, not the lambda's return value.
    fake.runModal = [&](Dialog& dlg) {
        bench::Activate(dlg.Widget());
        dlg.FocusItem(kIdFreq);
        dlg.SelectAllText(kIdFreq);
        bench::TypeText(dlg.Item(kIdFreq), "3500");
        seen = dlg.ItemText(kIdFreq);
        // Return in the edit clicks the default button OK; that runs OnOK once, records kBnClicked
        // for kIdOk and ends the run.
        PressKey(dlg.Item(kIdFreq), Qt::Key_Return);
        return -1;  // what the loop would return had nothing ended it
    };
    EXPECT_EQ(d.DoModal(nullptr), kIdOk);
    EXPECT_EQ(seen, "3500");
    EXPECT_EQ(d.oks, 1);
    EXPECT_EQ(Count(d.notes, kIdOk, kBnClicked), 1);
    EXPECT_FALSE(d.IsCreated());  // a modal dialog is gone once it returned

    fake.runModal = [](Dialog& dlg) {
        dlg.ClickItem(kIdCancel);
        return -1;
    };
    EXPECT_EQ(d.DoModal(nullptr), kIdCancel);
    fake.runModal = nullptr;
    EXPECT_EQ(d.DoModal(nullptr), kIdCancel);  // an unanswered fake cancels
    // Each of the three DoModal calls created the dialog afresh, so OnInitDialog ran three times.
    EXPECT_EQ(d.inits, 3);
}

}  // namespace
