// The markers log from the main window's MkrLog button when the disk refuses a line (here the
// file-size limit, "ulimit -f", as a full disk would).
#include <sys/resource.h>

#include <fstream>
#include <iterator>

#include "platform/gui/testbench/fake_gui.h"
#include "platform/process.h"
#include "ui/display/markers_log.h"
#include "ui/main/tests/main_wnd_fixture.h"

namespace ui::mainwnd::testing {
namespace {

namespace bench = platform::gui::bench;

std::string MarkersFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The tick whose line the disk takes only in part stops the logging: the button goes up,
// the file ends on its last whole line, and the box says why instead of "Markers saved to
// file markers.log".
TEST_F(MainWndTest, AMarkersLineTheDiskRefusesStopsTheLogWithItsWholeLinesAndSaysWhy) {
    bench::FakeGui gui;
    platform::IgnoreFileSizeLimitSignal();
    w->SendCommand(1112, platform::gui::kBnClicked);
    ASSERT_TRUE(w->MarkersLog().IsLogging());
    ASSERT_TRUE(w->Check(1112)->GetCheck());
    ASSERT_TRUE(bench::FireTimer(*w, CMarkersLog::kTimerId));
    const std::filesystem::path file = w->MarkersLog().Path();
    const std::string whole = MarkersFile(file);
    ASSERT_EQ(whole.back(), '\n');
    {
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        // Room for a part of the next line only.
        const rlimit tight{static_cast<rlim_t>(whole.size() + 5), saved.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
        const bool fired = bench::FireTimer(*w, CMarkersLog::kTimerId);
        setrlimit(RLIMIT_FSIZE, &saved);
        ASSERT_TRUE(fired);
    }
    EXPECT_FALSE(w->MarkersLog().IsLogging());
    EXPECT_FALSE(w->Check(1112)->GetCheck());
    EXPECT_FALSE(w->TimerPeriodMs(CMarkersLog::kTimerId).has_value());
    ASSERT_EQ(gui.boxes.size(), 2u);
    EXPECT_EQ(gui.boxes[1].text,
              "Can't write file markers.log: File too large. Logging stopped; the file keeps the "
              "lines written "
              "before.");
    EXPECT_EQ(gui.boxes[1].caption, "Markers Log");
    EXPECT_EQ(MarkersFile(file), whole);
}

}  // namespace
}  // namespace ui::mainwnd::testing
