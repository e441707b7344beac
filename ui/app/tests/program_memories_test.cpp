// The receiver program's memory banks as a user meets them: the bank kept on disk is the one
// listed after a start and survives every save, and a recalled memory brings its bandwidth
// to the passband display.
#include <mutex>

#include "ui/app/tests/app_fixture.h"
#include "ui/db/memory_record.h"
#include "ui/display/spectrum_trace.h"

namespace ui::app::testing {
namespace {

namespace bench = platform::gui::bench;
using platform::gui::kBnClicked;

constexpr int kBankButton = 404;
constexpr int kHfccButton = 400;
constexpr int kExitButton = 144;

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

}  // namespace
}  // namespace ui::app::testing
