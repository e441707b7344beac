// The markers log of two copies of the receiver program on one data folder: one copy at a
// time writes markers.log, so no copy's lines are lost or written over, and a stop says
// "saved" only when they all are in the file.
#include <algorithm>

#include "testsupport/time_scale.h"
#include "ui/app/tests/app_fixture.h"

namespace ui::app::testing {
namespace {

namespace bench = platform::gui::bench;

constexpr int kMarkersLogButton = 1112;

// The second copy, run by the test below in a process of its own on the first copy's data and
// runtime folders while the first logs: its MkrLog press is refused with a box, and it exits.
TEST_F(AppTest, DISABLED_SecondCopyPressesMkrLog) {
    std::optional<AppServices> services = SecondCopyServices();
    ASSERT_TRUE(services.has_value());
    CTolvaneApp app(std::move(*services));
    ASSERT_EQ(app.InitInstance(), 1);
    CMainWnd& w = *app.MainWnd();
    EXPECT_EQ(w.Title(), "Tolvane #2");
    Click(w, kMarkersLogButton);
    ASSERT_EQ(gui.boxes.size(), 2u);
    EXPECT_EQ(gui.boxes[0].text, "Save markers to file markers.log?");
    EXPECT_EQ(gui.boxes[1].text, CMarkersLog::kBusyText);
    EXPECT_EQ(gui.boxes[1].caption, "Markers Log");
    EXPECT_FALSE(w.MarkersLog().IsLogging());
    EXPECT_FALSE(w.Check(kMarkersLogButton)->GetCheck());
    Click(w, kExitButton);
    ASSERT_TRUE(bench::PumpUntil([&] { return quits == 1; }));
}

TEST_F(AppTest, TwoCopiesNeverWriteOverEachOthersMarkersLog) {
    CTolvaneApp app(Services());
    ASSERT_EQ(app.InitInstance(), 1);
    CMainWnd& w = *app.MainWnd();
    ASSERT_EQ(w.Title(), "Tolvane #1");
    Click(w, kMarkersLogButton);
    ASSERT_TRUE(w.MarkersLog().IsLogging());
    constexpr int kTicksBefore = 3;
    for (int i = 0; i < kTicksBefore; ++i) ASSERT_TRUE(bench::FireTimer(w, CMarkersLog::kTimerId));

    testsupport::ChildTest second("AppTest.DISABLED_SecondCopyPressesMkrLog", SharedFolders());
    ASSERT_TRUE(second.Start());
    ASSERT_TRUE(
        bench::PumpUntil([&] { return second.Ended(); },
                         static_cast<int>(testsupport::Scaled(std::chrono::seconds(120)).count())));
    EXPECT_TRUE(second.Passed()) << second.Output();

    // This copy logs on into the same file, and its stop finds every line there.
    constexpr int kTicksAfter = 2;
    for (int i = 0; i < kTicksAfter; ++i) ASSERT_TRUE(bench::FireTimer(w, CMarkersLog::kTimerId));
    const std::size_t boxes = gui.boxes.size();
    Click(w, kMarkersLogButton);
    ASSERT_EQ(gui.boxes.size(), boxes + 1);
    EXPECT_EQ(gui.boxes.back().text, "Markers saved to file markers.log");

    const std::string log = ReadAll(w.MarkersLog().Path());
    EXPECT_EQ(log.find('\0'), std::string::npos);
    EXPECT_TRUE(log.starts_with("# TOLVANE RECEIVER - MARKERS LOG FILE\n")) << log;
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '\n');
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 7 + kTicksBefore + kTicksAfter) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '#'), 7) << log;  // one header, this copy's
}

}  // namespace
}  // namespace ui::app::testing
