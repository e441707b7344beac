// The frequency keypad and down-converter dialog against a recording owner, and once on the
// main window itself.
#include "ui/main/tests/tuning_fixture.h"

#include <QImage>
#include <QWidget>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gui/testbench/golden.h"
#include "ui/main/dlg_freq.h"
#include "ui/main/tests/person_clicks.h"

namespace ui::mainwnd::testing {
namespace {

using platform::gui::kBnClicked;
using platform::gui::kEnSetFocus;

// An owner that records each tuning request in kHz and each converter index selected, counts
// beeps, and answers TuneTo with accept.
struct RecordingOwner : FreqDialogOwner {
    std::vector<double> tuned;  // kHz
    std::vector<int> converters;
    int beeps = 0;
    bool accept = true;
    bool TuneTo(double kHz) override {
        tuned.push_back(kHz);
        return accept;
    }
    void SelectDownConverter(int index) override { converters.push_back(index); }
    void MessageBeep() override { ++beeps; }
};

// s and owner are declared before dlg, so both exist when the dialog is constructed with them.
struct FreqDialogTest : ::testing::Test {
    CStatus s{};
    RecordingOwner owner;
    CDlgFreq dlg{owner, s};

    void SetUp() override {
        // Input source 0 with converter 1 selected; converter 1's LO is 100 MHz, converter 2's is
        // stored as -116 MHz, the sign marking RF below LO, and gains are in thousandths of a dB,
        // so -12500 shows as -12.50.
        s.InputSource = 0;
        s.ExtDCOffsetIdx = 1;
        s.ExtDCOffset = {100000000, -116000000, 0, 0};
        s.ExtDCGain = {-12500, 3000, 0, 0};
        ASSERT_TRUE(dlg.Create(nullptr));
        dlg.Show(platform::gui::ShowCmd::kShow);
        platform::gui::bench::Pump();
    }
    void TearDown() override { dlg.Destroy(); }
    // Click sends the command straight to OnCommand, whatever the control's state; Press goes
    // through the control's widget.
    void Click(int id) { dlg.OnCommand(id, kBnClicked); }
    // A click on a control of the dialog as a person's reaches it.
    void Press(int id) { ClickAsAPerson(dlg.Item(id)); }
    bool Enabled(int id) { return dlg.Item(id)->isEnabled(); }
};

// Each LO is shown in MHz with six decimals and without its sign, which goes to the RF<LO box
// instead: -116000000 appears as 116.000000 with RF<LO checked. Only the selected converter's row
// is enabled, Save stays disabled until an edit, and the keypad starts on the entry.
TEST_F(FreqDialogTest, ShowingFillsTheReceiversConvertersAndTargetsTheEntry) {
    EXPECT_TRUE(dlg.IsItemChecked(CDlgFreq::kIdNone + 1));
    EXPECT_EQ(dlg.ItemText(CDlgFreq::kIdLo1), "100.000000");
    EXPECT_EQ(dlg.ItemText(CDlgFreq::kIdLo1 + 1), "116.000000");
    EXPECT_FALSE(dlg.IsItemChecked(CDlgFreq::kIdRfLo1));
    EXPECT_TRUE(dlg.IsItemChecked(CDlgFreq::kIdRfLo1 + 1));
    EXPECT_EQ(dlg.ItemText(CDlgFreq::kIdGain1), "-12.50");
    EXPECT_EQ(dlg.ItemText(CDlgFreq::kIdGain1 + 1), "3.00");
    EXPECT_FALSE(dlg.IsModified());
    EXPECT_FALSE(Enabled(CDlgFreq::kIdSave));
    EXPECT_TRUE(Enabled(CDlgFreq::kIdLo1));
    EXPECT_FALSE(Enabled(CDlgFreq::kIdLo1 + 1));
    EXPECT_EQ(dlg.KeypadTarget(), CDlgFreq::kIdEntry);
}

// One keypad press: the entry's text, the selection before the key, the key's control id, and the
// text and beep count expected afterwards.
struct KeyCase {
    const char* what;
    const char* text;
    int start, end;  // selection before the key
    int key;
    const char* want;
    int wantBeeps;
};
const KeyCase kKeyCases[] = {
    {"a 10th character beeps", "123456789", 9, 9, 4, "123456789", 1},
    {"typing over a selection is allowed", "123456789", 0, 3, 8, "5456789", 0},
    {"a 9th character is allowed", "12345678", 8, 8, CDlgFreq::kIdDigit0, "123456780", 0},
    {"the point", "7", 1, 1, CDlgFreq::kIdPoint, "7.", 0},
    {"inserts at the caret", "1234", 2, 2, 12, "12934", 0},
    {"<- at the start removes nothing", "12", 0, 0, CDlgFreq::kIdBack, "12", 0},
    {"<- removes the character before the caret", "123", 2, 2, CDlgFreq::kIdBack, "13", 0},
    {"<- on a full entry", "123456789", 9, 9, CDlgFreq::kIdBack, "12345678", 0},
    {"<- removes the selection", "7050", 1, 3, CDlgFreq::kIdBack, "70", 0},
};

TEST_F(FreqDialogTest, KeypadEditsTheTargetAndLimitsItToNineCharacters) {
    // The person clicks into the entry, selects part of its text and clicks a key.
    Press(CDlgFreq::kIdEntry);
    // The entry is pressed once before the loop, so it is the keypad's target for every case.
    for (const auto& c : kKeyCases) {
        dlg.SetItemText(CDlgFreq::kIdEntry, c.text);
        dlg.SetEditSelection(CDlgFreq::kIdEntry, c.start, c.end);
        owner.beeps = 0;
        Press(c.key);
        EXPECT_EQ(dlg.ItemText(CDlgFreq::kIdEntry), c.want) << c.what;
        EXPECT_EQ(owner.beeps, c.wantBeeps) << c.what;
    }
    // At the end the caret stays at the end.
    dlg.SetItemText(CDlgFreq::kIdEntry, "7");
    // A key at the end of the text leaves the caret after it: 7, then the point and 0, ends with
    // the caret at 3 of 7.0.
    dlg.SetEditSelection(CDlgFreq::kIdEntry, 1, 1);
    Press(CDlgFreq::kIdPoint);
    Press(CDlgFreq::kIdDigit0);
    EXPECT_EQ(dlg.ItemText(CDlgFreq::kIdEntry), "7.0");
    EXPECT_EQ(dlg.EditSelection(CDlgFreq::kIdEntry), (std::pair<int, int>{3, 3}));
}

TEST_F(FreqDialogTest, KeysTypeOverWhatIsSelectedAsAPersonUsesThem) {
    // Typed on the keyboard, selected with Ctrl+A, typed over by a key.
    Press(CDlgFreq::kIdEntry);
    // Keyboard typing and Ctrl+A go to the widget directly, so the keypad's next key replaces the
    // whole of abc.
    QTest::keyClicks(dlg.Item(CDlgFreq::kIdEntry), "abc");
    QTest::keyClick(dlg.Item(CDlgFreq::kIdEntry), Qt::Key_A, Qt::ControlModifier);
    Press(5);  // "2"
    Press(CDlgFreq::kIdPoint);
    Press(CDlgFreq::kIdDigit0);
    EXPECT_EQ(dlg.ItemText(CDlgFreq::kIdEntry), "2.0");
    // A letter-typed entry that "kHz" refuses stays selected for correction: the next key
    // replaces it.
    dlg.SetItemText(CDlgFreq::kIdEntry, "x");
    // x is not a number, so kHz beeps once and leaves x selected; key 12 then types 9 over it.
    Press(CDlgFreq::kIdKhz);
    EXPECT_EQ(owner.beeps, 1);
    Press(12);  // "9"
    EXPECT_EQ(dlg.ItemText(CDlgFreq::kIdEntry), "9");
    // Converter 2's radio selects its LO "116.000000"; the keypad types a new LO over it and
    // "Save" stores it (RF<LO stays checked: the LO above the signal).
    owner.beeps = 0;
    // Pressing converter 2's radio moves the keypad to its LO edit with all of 116.000000
    // selected, so 8, point, 5 replace it; Save stores 8.5 MHz in hertz with the row's sign:
    // -8500000.
    Press(CDlgFreq::kIdNone + 2);
    ASSERT_EQ(dlg.KeypadTarget(), CDlgFreq::kIdLo1 + 1);
    for (int key : {11, CDlgFreq::kIdPoint, 8})  // "8" "." "5"
        Press(key);
    EXPECT_EQ(dlg.ItemText(CDlgFreq::kIdLo1 + 1), "8.5");
    EXPECT_EQ(owner.beeps, 0);
    Press(CDlgFreq::kIdSave);
    EXPECT_EQ(s.ExtDCOffset[1], -8500000);
}

// A wantKhz of 0 means TuneTo must not be called at all.
struct TuneCase {
    const char* what;
    const char* text;
    int button;
    bool accept;
    double wantKhz;  // 0: TuneTo not called
    const char* wantText;
    int wantBeeps;
};
// MHz multiplies by 1000 and kHz is taken as typed; the test compares with ==, so 8.11 MHz must
// give exactly 8110.0. A value TuneTo refuses still reaches TuneTo once, then beeps and stays in
// the entry; only a successful tune clears it.
const TuneCase kTuneCases[] = {
    {"7.05 MHz tunes 7050 kHz and clears", "7.05", CDlgFreq::kIdMhz, true, 7050.0, "", 0},
    {"8.11 MHz is 8 110 kHz exactly", "8.11", CDlgFreq::kIdMhz, true, 8110.0, "", 0},
    {"kHz as typed", "4096.003", CDlgFreq::kIdKhz, true, 4096.003, "", 0},
    {"letters beep", "abc", CDlgFreq::kIdKhz, true, 0.0, "abc", 1},
    {"not a finite number beeps", "nan", CDlgFreq::kIdKhz, true, 0.0, "nan", 1},
    {"refused by the input beeps", "45000", CDlgFreq::kIdKhz, false, 45000.0, "45000", 1},
    {"an empty entry does nothing", "", CDlgFreq::kIdMhz, true, 0.0, "", 0},
};

// Each case resets the entry, the records and the owner's answer; whenever a beep is expected, the
// whole entry text must be left selected, from 0 to its length.
TEST_F(FreqDialogTest, KhzAndMhzTuneTheEntryOrSelectItWithABeep) {
    for (const auto& c : kTuneCases) {
        dlg.SetItemText(CDlgFreq::kIdEntry, c.text);
        owner.tuned.clear();
        owner.beeps = 0;
        owner.accept = c.accept;
        Click(c.button);
        if (c.wantKhz == 0.0) {
            EXPECT_TRUE(owner.tuned.empty()) << c.what;
        } else {
            ASSERT_EQ(owner.tuned.size(), 1u) << c.what;
            EXPECT_EQ(owner.tuned[0], c.wantKhz) << c.what;
        }
        EXPECT_EQ(dlg.ItemText(CDlgFreq::kIdEntry), c.wantText) << c.what;
        EXPECT_EQ(owner.beeps, c.wantBeeps) << c.what;
        if (c.wantBeeps > 0) {
            const int n = static_cast<int>(std::string(c.text).size());
            EXPECT_EQ(dlg.EditSelection(CDlgFreq::kIdEntry), (std::pair<int, int>{0, n})) << c.what;
        }
    }
}

TEST_F(FreqDialogTest, AnLoEditThatGetsTheFocusIsSelectedAndBecomesTheTarget) {
    // Focus on an LO edit makes it the target and selects all ten characters of 100.000000, so the
    // next key replaces them.
    dlg.OnCommand(CDlgFreq::kIdLo1, kEnSetFocus);
    EXPECT_EQ(dlg.KeypadTarget(), CDlgFreq::kIdLo1);
    EXPECT_EQ(dlg.EditSelection(CDlgFreq::kIdLo1), (std::pair<int, int>{0, 10}));
    Click(12);  // "9" over the whole text
    EXPECT_EQ(dlg.ItemText(CDlgFreq::kIdLo1), "9");
    // Focus coming back to the target keeps its caret.
    dlg.OnCommand(CDlgFreq::kIdLo1, kEnSetFocus);
    // The second focus event leaves the caret after 9, so 0 appends to give 90, and the row now
    // counts as modified.
    Click(CDlgFreq::kIdDigit0);
    EXPECT_EQ(dlg.ItemText(CDlgFreq::kIdLo1), "90");
    EXPECT_TRUE(dlg.IsModified());
    EXPECT_TRUE(Enabled(CDlgFreq::kIdSave));
    dlg.OnCommand(CDlgFreq::kIdEntry, kEnSetFocus);
    EXPECT_EQ(dlg.KeypadTarget(), CDlgFreq::kIdEntry);
}

// One Save of converter 1's row: LO and gain text, whether RF<LO is checked, and the offset in Hz
// and gain in thousandths of a dB expected in the status afterwards.
struct SaveCase {
    const char* what;
    const char* lo;
    bool rfBelowLo;
    const char* gain;
    int wantOffset;
    int wantGain;
};
// Accepted LOs run from 0 to 960 MHz inclusive; a refused LO leaves both stored values at
// 100000000 and -12500. Gains round to thousandths: 0.0015 dB becomes 2. In the last case the LO
// is stored but the bad gain is not, and the row is not applied.
const SaveCase kSaveCases[] = {
    {"960 MHz is saved", "960", false, "1.5", 960000000, 1500},
    {"960.000001 is not", "960.000001", false, "1.5", 100000000, -12500},
    {"-1 is not", "-1", false, "1.5", 100000000, -12500},
    {"letters are not", "abc", false, "1.5", 100000000, -12500},
    {"NaN is not", "nan", false, "1.5", 100000000, -12500},
    {"RF<LO stores a negative LO", "116", true, "-2", -116000000, -2000},
    {"an LO in whole hertz and a gain in thousandths, rounded", "8.11", false, "0.0015", 8110000, 2},
    {"a bad gain keeps the LO already stored", "10.5", false, "x", 10500000, -12500},
};

TEST_F(FreqDialogTest, SaveStoresTheChosenRowWithinTheLimits) {
    for (const auto& c : kSaveCases) {
        // Each case restarts from the same stored row and reloads the fields from it, so no case
        // sees another's save.
        s.ExtDCOffset[0] = 100000000;
        s.ExtDCGain[0] = -12500;
        dlg.FillConverterFields();
        owner.converters.clear();
        dlg.SetItemText(CDlgFreq::kIdLo1, c.lo);
        // The RF<LO box is clicked through the command path and then set explicitly, so it ends
        // checked exactly when rfBelowLo is.
        if (c.rfBelowLo) Click(CDlgFreq::kIdRfLo1);
        dlg.CheckItem(CDlgFreq::kIdRfLo1, c.rfBelowLo);
        dlg.SetItemText(CDlgFreq::kIdGain1, c.gain);
        // Changing the LO text has marked the row modified, which enables Save.
        ASSERT_TRUE(Enabled(CDlgFreq::kIdSave)) << c.what;
        Click(CDlgFreq::kIdSave);
        EXPECT_EQ(s.ExtDCOffset[0], c.wantOffset) << c.what;
        EXPECT_EQ(s.ExtDCGain[0], c.wantGain) << c.what;
        // Only a complete row is applied.
        const bool applied = c.wantGain != -12500;
        EXPECT_EQ(owner.converters, applied ? std::vector<int>{1} : std::vector<int>{}) << c.what;
        if (applied) {
            EXPECT_FALSE(dlg.IsModified()) << c.what;
        }
    }
}

TEST_F(FreqDialogTest, ARadioWithUnsavedEditsReloadsTheRowsAndApplies) {
    // An unsaved LO edit on row 1, then converter 2's radio: the edit is dropped, row 1 reloads
    // 100.000000 from the status, converter 2 is selected and applied, and only its row is
    // enabled.
    dlg.SetItemText(CDlgFreq::kIdLo1, "55");
    ASSERT_TRUE(dlg.IsModified());
    dlg.ClickItem(CDlgFreq::kIdNone + 2);
    EXPECT_EQ(s.ExtDCOffsetIdx, 2);
    EXPECT_EQ(dlg.ItemText(CDlgFreq::kIdLo1), "100.000000");
    EXPECT_FALSE(dlg.IsModified());
    EXPECT_EQ(owner.converters, std::vector<int>{2});
    EXPECT_FALSE(Enabled(CDlgFreq::kIdLo1));
    EXPECT_TRUE(Enabled(CDlgFreq::kIdLo1 + 1));
    EXPECT_TRUE(Enabled(CDlgFreq::kIdRfLo1 + 1));
    EXPECT_TRUE(Enabled(CDlgFreq::kIdGain1 + 1));
    // The converter's LO edit takes the focus, wholly selected, as the keypad's target.
    EXPECT_EQ(dlg.KeypadTarget(), CDlgFreq::kIdLo1 + 1);
    EXPECT_EQ(dlg.EditSelection(CDlgFreq::kIdLo1 + 1), (std::pair<int, int>{0, 10}));
    // The none radio stores index 0, disables every LO edit and applies converter 0.
    dlg.ClickItem(CDlgFreq::kIdNone);
    EXPECT_EQ(s.ExtDCOffsetIdx, 0);
    for (int k = 0; k < CStatus::kDownConverters; ++k) EXPECT_FALSE(Enabled(CDlgFreq::kIdLo1 + k));
    EXPECT_EQ(owner.converters, (std::vector<int>{2, 0}));
}

TEST_F(FreqDialogTest, WhileRecordingTheRadiosAndSaveAreDisabledButTheRowStaysEditable) {
    // With converter controls disabled (0), every radio from none up to the last converter is
    // disabled, and so is Save even after an edit, but the selected converter 1's row stays
    // editable; re-enabling brings Save back because the edit is still unsaved.
    dlg.EnableConverterControls(0);
    for (int k = 0; k <= CStatus::kDownConverters; ++k) EXPECT_FALSE(Enabled(CDlgFreq::kIdNone + k));
    EXPECT_TRUE(Enabled(CDlgFreq::kIdLo1));
    EXPECT_TRUE(Enabled(CDlgFreq::kIdGain1));
    EXPECT_TRUE(Enabled(CDlgFreq::kIdRfLo1));
    EXPECT_FALSE(Enabled(CDlgFreq::kIdLo1 + 1));
    dlg.SetItemText(CDlgFreq::kIdLo1, "12");
    EXPECT_FALSE(Enabled(CDlgFreq::kIdSave));
    dlg.EnableConverterControls(1);
    EXPECT_TRUE(Enabled(CDlgFreq::kIdNone + 3));
    EXPECT_TRUE(Enabled(CDlgFreq::kIdSave));  // the edit is still unsaved
}

TEST_F(FreqDialogTest, AFilesOrServersConverterShowsInRowOne) {
    // With input source 1, the single ConverterOffset and ConverterGain fill row 1: -5 MHz shows
    // as 5.000000 with RF<LO checked, 3.5 as 3.50, and the other rows hold a single space.
    s.InputSource = 1;
    s.ConverterOffset = -5000000;
    s.ConverterGain = 3.5;
    dlg.Refresh();
    EXPECT_TRUE(dlg.IsItemChecked(CDlgFreq::kIdNone + 1));
    EXPECT_EQ(dlg.ItemText(CDlgFreq::kIdLo1), "5.000000");
    EXPECT_TRUE(dlg.IsItemChecked(CDlgFreq::kIdRfLo1));
    EXPECT_EQ(dlg.ItemText(CDlgFreq::kIdGain1), "3.50");
    for (int k = 1; k < CStatus::kDownConverters; ++k) {
        EXPECT_EQ(dlg.ItemText(CDlgFreq::kIdLo1 + k), " ");
        EXPECT_EQ(dlg.ItemText(CDlgFreq::kIdGain1 + k), " ");
    }
    // Source 2 with a zero offset checks the none radio and clears every row, and the refresh
    // itself marks nothing modified.
    s.InputSource = 2;
    s.ConverterOffset = 0;
    s.ConverterGain = 0.0;
    dlg.Refresh();
    EXPECT_TRUE(dlg.IsItemChecked(CDlgFreq::kIdNone));
    for (int k = 0; k < CStatus::kDownConverters; ++k) {
        EXPECT_EQ(dlg.ItemText(CDlgFreq::kIdLo1 + k), " ");
        EXPECT_FALSE(dlg.IsItemChecked(CDlgFreq::kIdRfLo1 + k));
    }
    EXPECT_FALSE(dlg.IsModified());
}

TEST_F(FreqDialogTest, LooksRight) {
    dlg.SetItemText(CDlgFreq::kIdEntry, "7.05");
    platform::gui::bench::Pump();
    // The grab is converted to RGB32 before the comparison; when TOLVANE_MAIN_WND_PNG_DIR is set,
    // the image is also written there as keypad.png.
    QImage image = dlg.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (const char* dir = std::getenv("TOLVANE_MAIN_WND_PNG_DIR"))
        image.save(QString::fromStdString(std::string(dir) + "/keypad.png"));
    EXPECT_MATCHES_GOLDEN(image, "freq-dialog");
}

// The readout's double-click shows the window's own dialog, whose "8.11" MHz tunes the
// receiver to 8 110 000 Hz.
TEST_F(TuningTest, TheReadoutsKeypadTunesToTheWholeHertz) {
    // The window's dialog exists, hidden, from the start; the double-click at (30, 10) on the
    // readout shows it.
    CDlgFreq* dlg = w->FreqDialog();
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(dlg->IsVisible());
    platform::gui::bench::DoubleClick(w->FreqReadout(), platform::gui::bench::Button::kLeft,
                                      platform::gui::Point{30, 10});
    ASSERT_TRUE(dlg->IsVisible());
    dlg->SetItemText(CDlgFreq::kIdEntry, "8.11");
    dlg->OnCommand(CDlgFreq::kIdMhz, kBnClicked);
    // The tuned frequency and the readout are both in hertz here, and the entry is cleared after
    // the tune; Cancel then hides the dialog.
    EXPECT_EQ(Tuned(), 8110000);
    EXPECT_EQ(w->FreqReadout().Frequency(), 8110000);
    EXPECT_EQ(dlg->ItemText(CDlgFreq::kIdEntry), "");
    dlg->ClickItem(platform::gui::kIdCancel);
    EXPECT_FALSE(dlg->IsVisible());
}

}  // namespace
}  // namespace ui::mainwnd::testing
