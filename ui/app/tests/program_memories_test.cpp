// The receiver program's memory banks as a user meets them: the bank kept on disk is the one
// listed after a start and survives every save, two copies sharing the bank files keep each
// other's memories, and a recalled memory brings its bandwidth to the passband display.
#include <QApplication>
#include <QPushButton>

#include <cstdlib>
#include <limits>
#include <mutex>

#include "testsupport/child_test.h"
#include "testsupport/file_size_limit.h"
#include "testsupport/time_scale.h"
#include "ui/app/tests/app_fixture.h"
#include "ui/db/memory_record.h"
#include "ui/db/user_mem.h"
#include "ui/display/spectrum_trace.h"

namespace ui::app::testing {
namespace {

namespace bench = platform::gui::bench;
using platform::gui::kBnClicked;

constexpr int kBankButton = 404;
constexpr int kHfccButton = 400;
// The description field of the memory dialog.
constexpr int kMemoryDescription = 1038;

MemoryRecord StoredMemory(std::uint32_t hz, int demodulator, int bandwidthIndex, const char* text) {
    MemoryRecord r;
    r.used = 1;
    r.frequency = hz;
    r.demodulator = demodulator;
    r.bandwidthIndex = bandwidthIndex;
    r.filterBw = 2400;
    r.filterFc = 1500;
    r.modified = 1700000000;
    r.formatMarker = 1;
    r.SetDescription(text);
    return r;
}

// A bank file of 100 records whose first is `first`, the others empty.
void WriteBankFile(const fs::path& file, const MemoryRecord& first) {
    std::vector<std::uint8_t> bytes(100 * MemoryRecord::kBytes, 0);
    first.Encode(bytes.data());
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

MemoryRecord FirstRecordOf(const fs::path& file) {
    const std::string bytes = ReadAll(file);
    if (bytes.size() < MemoryRecord::kBytes) return {};
    return MemoryRecord::Decode(reinterpret_cast<const std::uint8_t*>(bytes.data()));
}

TEST_F(AppTest, TheStoredBankIsListedAfterTheStartAndKeptByEverySave) {
    const fs::path file = home.DataFolder() / "membank1.dat";
    WriteBankFile(file, StoredMemory(9500000, 0, 2, "KEEP"));
    {
        CTolvaneApp app(Services());
        ASSERT_EQ(app.InitInstance(), 1);
        CMainWnd& w = *app.MainWnd();
        w.SendCommand(kBankButton, kBnClicked);
        const auto lines = w.ListPanel().DrawnLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].text, "B1-001 09500.0 kHz  AM  KEEP");
        // Leaving the bank view saves it.
        w.SendCommand(kHfccButton, kBnClicked);
        EXPECT_EQ(FirstRecordOf(file).Description(), "KEEP");
        // So does the exit, from the bank view.
        w.SendCommand(kBankButton, kBnClicked);
        w.SendCommand(kExitButton, kBnClicked);
        ASSERT_TRUE(bench::PumpUntil([&] { return quits == 1; }));
    }
    const MemoryRecord kept = FirstRecordOf(file);
    EXPECT_EQ(kept.used, 1);
    EXPECT_EQ(kept.frequency, 9500000u);
    EXPECT_EQ(kept.Description(), "KEEP");
    EXPECT_EQ(fs::file_size(file), 10000u);
    for (const auto& b : gui.boxes) ADD_FAILURE() << b.caption << ": " << b.text;
}

std::vector<MemoryRecord> RecordsOf(const fs::path& file) {
    const std::string bytes = ReadAll(file);
    std::vector<MemoryRecord> records;
    for (std::size_t at = 0; at + MemoryRecord::kBytes <= bytes.size(); at += MemoryRecord::kBytes) {
        records.push_back(MemoryRecord::Decode(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at));
    }
    return records;
}

std::vector<std::string> PanelLines(CMainWnd& w) {
    std::vector<std::string> lines;
    for (const auto& l : w.ListPanel().DrawnLines()) lines.push_back(l.text);
    return lines;
}

// A double-click on an empty line (0..5 of the panel) in the bank view stores the receiver's
// state there, under the description typed into the memory dialog.
void StoreByDoubleClick(platform::gui::bench::FakeGui& gui, CMainWnd& w, int line, const char* text) {
    gui.runModal = [text](platform::gui::Dialog& d) {
        d.SetItemText(kMemoryDescription, text);
        d.ClickItem(platform::gui::kIdOk);
        return platform::gui::kIdOk;
    };
    bench::DoubleClick(w.ListPanel(), bench::Button::kLeft, {60, 13 * line + 6});
    gui.runModal = nullptr;
}

// The second copy, run by the test below in a process of its own on the first copy's data and
// runtime folders: it stores memory 003 and leaves the bank view, which writes it, and exits.
TEST_F(AppTest, DISABLED_SecondCopyStoresMemory003) {
    std::optional<AppServices> services = SecondCopyServices();
    ASSERT_TRUE(services.has_value());
    CTolvaneApp app(std::move(*services));
    ASSERT_EQ(app.InitInstance(), 1);
    CMainWnd& w = *app.MainWnd();
    EXPECT_EQ(w.Title(), "Tolvane #2");
    Click(w, kBankButton);
    StoreByDoubleClick(gui, w, 2, "stored by #2");
    Click(w, kHfccButton);
    Click(w, kExitButton);
    ASSERT_TRUE(bench::PumpUntil([&] { return quits == 1; }));
    for (const auto& b : gui.boxes) ADD_FAILURE() << b.caption << ": " << b.text;
}

// Two copies side by side on one bank file: each writes only the memories it changed, so a
// copy that loaded the bank before the other stored a memory never erases it, and a press on
// Bank writes a memory stored by a double-click before it moves to the next bank.
TEST_F(AppTest, TwoCopiesSharingABankFileKeepEachOthersMemories) {
    const fs::path file = home.DataFolder() / "membank1.dat";
    CTolvaneApp app(Services());
    ASSERT_EQ(app.InitInstance(), 1);
    CMainWnd& w = *app.MainWnd();
    ASSERT_EQ(w.Title(), "Tolvane #1");
    Click(w, kBankButton);

    testsupport::ChildTest second("AppTest.DISABLED_SecondCopyStoresMemory003", SharedFolders());
    ASSERT_TRUE(second.Start());
    ASSERT_TRUE(bench::PumpUntil([&] { return second.Ended(); },
                                 static_cast<int>(testsupport::Scaled(std::chrono::seconds(120)).count())));
    ASSERT_TRUE(second.Passed()) << second.Output();
    ASSERT_EQ(RecordsOf(file).at(2).Description(), std::string_view("stored by #2"));

    // This copy leaves its bank view with nothing changed: nothing is written.
    Click(w, kHfccButton);
    EXPECT_EQ(RecordsOf(file).at(2).Description(), std::string_view("stored by #2"));

    // A memory stored here, then Bank pressed again: the bank is written before bank 2 shows.
    Click(w, kBankButton);
    StoreByDoubleClick(gui, w, 3, "stored by #1");
    Click(w, kBankButton);
    ASSERT_EQ(PanelLines(w).at(0), "B2-001 Empty");
    const std::vector<MemoryRecord> records = RecordsOf(file);
    ASSERT_EQ(records.size(), 100u);
    EXPECT_EQ(records[2].Description(), std::string_view("stored by #2"));
    EXPECT_EQ(records[3].Description(), std::string_view("stored by #1"));

    // Round the six banks to bank 1 again, loaded from its file: both memories.
    for (int press = 0; press < 5; ++press) Click(w, kBankButton);
    const std::vector<std::string> lines = PanelLines(w);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "B1-001 Empty");
    EXPECT_NE(lines[2].find("stored by #2"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("stored by #1"), std::string::npos) << lines[3];
    for (const auto& b : gui.boxes) ADD_FAILURE() << b.caption << ": " << b.text;
}

// The data folder's bank files and bank-save temporaries, by name.
std::vector<std::string> BankFilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.starts_with("membank")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The visible bank browser, found as the user finds it: by its title.
QWidget* ShownBrowser() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->windowTitle().startsWith("User Memory Browser")) return top;
    }
    return nullptr;
}

// Clicks the shown browser's button of that label.
void ClickBrowserButton(const char* label) {
    QWidget* browser = ShownBrowser();
    ASSERT_NE(browser, nullptr);
    for (QPushButton* b : browser->findChildren<QPushButton*>()) {
        if (b->text() == label) return bench::ClickWidget(b, {b->width() / 2, b->height() / 2});
    }
    ADD_FAILURE() << "no button " << label;
}

// A memory stored on a disk that refuses the bank's file (here the file-size limit, which
// stops a write as a full disk does, whoever runs the test): every way of leaving the bank
// tries the save, says why it failed, and keeps the bank shown with the memory; no file is
// left behind. Once the disk takes it, the next switch writes it, and banks only looked at
// leave no file.
TEST_F(AppTest, ABankWhoseSaveFailsStaysShownWithItsMemoryAndSaysWhy) {
    const fs::path folder = home.DataFolder();
    CTolvaneApp app(Services());
    ASSERT_EQ(app.InitInstance(), 1);
    CMainWnd& w = *app.MainWnd();
    Click(w, kBankButton);
    StoreByDoubleClick(gui, w, 0, "kept");
    const std::string stored = PanelLines(w).at(0);
    ASSERT_NE(stored.find("kept"), std::string::npos) << stored;
    ui::lists::CBitmapMemList& panel = w.ListPanel();
    gui.menuAnswers.push_back(ui::lists::CBitmapMemList::kCmdBrowser);
    bench::Press(panel, bench::Button::kRight, {60, 6});
    ASSERT_NE(ShownBrowser(), nullptr);

    const struct {
        const char* path;
        std::function<void()> leave;
    } switches[] = {
        {"Bank pressed again", [&] { Click(w, kBankButton); }},
        {"another list", [&] { Click(w, kHfccButton); }},
        {"Shift+wheel",
         [&] {
             bench::Wheel(panel, -platform::gui::kWheelDelta, {60, 6}, platform::gui::kMkShift);
         }},
        {"browser Next", [] { ClickBrowserButton("Next"); }},
        {"browser Prev", [] { ClickBrowserButton("Prev"); }},
    };
    {
        testsupport::ScopedFileSizeLimit full(CDbUserMemFreqList::kFileBytes / 2);
        for (const auto& s : switches) {
            SCOPED_TRACE(s.path);
            const std::size_t boxes = gui.boxes.size();
            s.leave();
            ASSERT_EQ(gui.boxes.size(), boxes + 1);
            EXPECT_EQ(gui.boxes.back().text, "Cannot save user memory banks.\n\ncannot write " +
                                                 (folder / "membank1.dat").string() +
                                                 ": File too large");
            EXPECT_EQ(gui.boxes.back().caption, "Warning");
            EXPECT_TRUE(panel.IsBankView());
            EXPECT_TRUE(w.Check(kBankButton)->GetCheck());
            EXPECT_FALSE(w.Check(kHfccButton)->GetCheck());
            EXPECT_EQ(PanelLines(w).at(0), stored);
            EXPECT_EQ(ShownBrowser()->windowTitle().toStdString(), "User Memory Browser - Bank 1");
            EXPECT_EQ(BankFilesIn(folder), std::vector<std::string>{});
        }
    }
    EXPECT_EQ(w.Settings().MemListIdx, 4);

    // The disk takes it now: the same press writes it and moves on.
    const std::size_t boxes = gui.boxes.size();
    Click(w, kBankButton);
    EXPECT_EQ(PanelLines(w).at(0), "B2-001 Empty");
    EXPECT_EQ(RecordsOf(folder / "membank1.dat").at(0).Description(), std::string_view("kept"));
    // Round the banks with nothing changed: back on bank 1 with its memory, no other file made.
    for (int press = 0; press < 5; ++press) Click(w, kBankButton);
    EXPECT_EQ(PanelLines(w).at(0), stored);
    EXPECT_EQ(BankFilesIn(folder), std::vector<std::string>{"membank1.dat"});
    EXPECT_EQ(gui.boxes.size(), boxes);
}

// The rows the passband display draws its trace at now (under its plot's lock).
std::vector<platform::gui::Point> PassbandTrace(CMainWnd& w) {
    std::lock_guard hold(w.SecDisplay().Plot().PlotLock());
    return w.SecDisplay().Trace(0).points;
}

bool HasLevels(const std::vector<platform::gui::Point>& trace) {
    return std::any_of(trace.begin(), trace.end(),
                       [](platform::gui::Point p) { return p.y != SpectrumTrace::kNoRow; });
}

// The passband display shows the demodulator's IF, 62.5 / 2^t kS/s for bandwidth index t, in
// 256 bins.
double PassbandBinHz(int bandwidthIndex) { return 62500.0 / (1 << bandwidthIndex) / 256.0; }

TEST_F(ProgramTest, ARecalledMemoryRedrawsThePassbandDisplayAtItsBandwidth) {
    // USB at 14010 kHz, bandwidth index 2 on screen; the memory holds index 5.
    WriteBankFile(home.DataFolder() / "membank1.dat", StoredMemory(14010000, 4, 5, "NARROW"));
    CMainWnd* started = StartProgram();
    ASSERT_NE(started, nullptr);
    CMainWnd& w = *started;
    w.SendCommand(200, kBnClicked);  // 125 kS/s
    w.SendCommand(344, kBnClicked);  // USB
    w.SendCommand(219 + 2, kBnClicked);
    ASSERT_TRUE(w.TuneTo(14010.0));

    // A short recording, played back and stopped: the passband display keeps its last
    // spectrum and no new one comes.
    const fs::path take = fs::path(w.RecordingsFolder()) / "recall.wav";
    gui.fileAnswers.push_back(take.string());
    w.SendCommand(393, kBnClicked);
    ASSERT_TRUE(w.IsRecording());
    const std::size_t recordedFrom = audio.Size();
    ASSERT_TRUE(bench::PumpUntil(
        [&] { return audio.Size() > recordedFrom + CapturingSink::kRateHz; }, 20000));
    w.SendCommand(390, kBnClicked);
    w.SendCommand(211, kBnClicked);
    gui.fileAnswers.push_back((take.parent_path() / "recall_000.wav").string());
    w.SendCommand(213, kBnClicked);
    ASSERT_EQ(w.Settings().Playing, 1);
    ASSERT_TRUE(bench::PumpUntil([&] { return HasLevels(PassbandTrace(w)); }, 20000));
    w.SendCommand(390, kBnClicked);
    ASSERT_EQ(w.Settings().Playing, 0);
    EXPECT_DOUBLE_EQ(w.SecDisplay().PixelToFreq(1) - w.SecDisplay().PixelToFreq(0),
                     PassbandBinHz(2));

    // The recall from the bank view: the spectrum drawn at the old bandwidth goes, the scale
    // is the memory's.
    w.SendCommand(kBankButton, kBnClicked);
    bench::DoubleClick(w.ListPanel(), bench::Button::kLeft, {60, 6});
    EXPECT_EQ(w.Settings().DemBwIdx[3], 5);
    EXPECT_DOUBLE_EQ(w.SecDisplay().PixelToFreq(1) - w.SecDisplay().PixelToFreq(0),
                     PassbandBinHz(5));
    EXPECT_FALSE(HasLevels(PassbandTrace(w)));
    bench::Pump();
    EXPECT_FALSE(HasLevels(PassbandTrace(w)));
    // Played again, the display fills at the new bandwidth.
    w.SendCommand(392, kBnClicked);
    EXPECT_TRUE(bench::PumpUntil([&] { return HasLevels(PassbandTrace(w)); }, 20000));
    EXPECT_DOUBLE_EQ(w.SecDisplay().PixelToFreq(1) - w.SecDisplay().PixelToFreq(0),
                     PassbandBinHz(5));
}

// What the program makes of a passband at the ends of int, for USB at bandwidth index 4: the
// values it computes with and the width the passband display shows.
struct PassbandSeen {
    int width = 0;
    int centre = 0;
    std::string text;
};
PassbandSeen SeenPassband(CMainWnd& w) {
    return {w.Settings().FltBw[3][4], w.Settings().FltFc[3][4], w.SecDisplay().BandwidthText()};
}

// A hand-made bank record's passband is brought into the range the settings load brings the
// same values to (the width to the widest IF, 62.5 kHz, the centre within half of it), and
// then, as every stored passband, into the IF band of its class, both when recalled and in the
// settings the exit saves: the settings hold what the filter runs.
TEST_F(ProgramTest, ARecalledMemoryIsBroughtIntoRangeAsTheSettingsLoadBringsTheSameValues) {
    PassbandSeen loaded;
    {
        fs::create_directories(home.SettingsFile().parent_path());
        std::ofstream(home.SettingsFile())
            << "[" << CStatus::kSection << "]\nDemIdx=4\nDemBwIdx3=4\n"
            << "FltBw34=2147483647\nFltFc34=-2147483648\n";
        CMainWnd* started = StartProgram();
        ASSERT_NE(started, nullptr);
        loaded = SeenPassband(*started);
        app.reset();
        fs::remove(home.SettingsFile());
    }
    // 62.5 kHz centred on -31.25 kHz is -16..0 of index 4's IF, 3906.25 Hz: its low edge moves
    // to -0.5, leaving half the IF below the carrier (truncated to whole hertz, as stored).
    constexpr double kIfHz = 62500.0 / 16;
    const int halfIf = static_cast<int>(0.5 * kIfHz);
    EXPECT_EQ(loaded.width, halfIf);
    EXPECT_EQ(loaded.centre, static_cast<int>(-0.25 * kIfHz));
    EXPECT_EQ(loaded.text, "1.95 kHz");

    MemoryRecord hostile = StoredMemory(14010000, 4, 4, "HOSTILE");  // USB
    hostile.filterBw = std::numeric_limits<std::int32_t>::max();
    hostile.filterFc = std::numeric_limits<std::int32_t>::min();
    const fs::path bank = home.DataFolder() / "membank1.dat";
    WriteBankFile(bank, hostile);
    const std::string bankBytes = ReadAll(bank);
    CMainWnd* started = StartProgram();
    ASSERT_NE(started, nullptr);
    CMainWnd& w = *started;
    Click(w, kBankButton);
    bench::DoubleClick(w.ListPanel(), bench::Button::kLeft, {60, 6});
    ASSERT_EQ(w.Settings().DemIdx, 4);
    const PassbandSeen recalled = SeenPassband(w);
    EXPECT_EQ(recalled.width, loaded.width);
    EXPECT_EQ(recalled.centre, loaded.centre);
    EXPECT_EQ(recalled.text, loaded.text);

    const int ended = quits;  // the first start's end counts too
    Click(w, kExitButton);
    ASSERT_TRUE(bench::PumpUntil([&] { return quits > ended; }));
    const std::string saved = ReadAll(home.SettingsFile());
    EXPECT_NE(saved.find("\nFltBw34=" + std::to_string(loaded.width) + "\n"), std::string::npos)
        << saved;
    EXPECT_NE(saved.find("\nFltFc34=" + std::to_string(loaded.centre) + "\n"), std::string::npos)
        << saved;
    EXPECT_EQ(ReadAll(bank), bankBytes);  // the record itself is the file's, unchanged
}

}  // namespace
}  // namespace ui::app::testing
