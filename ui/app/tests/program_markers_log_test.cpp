// The markers log of two copies of the receiver program on one data folder: one copy at a
// time writes markers.log, so no copy's lines are lost or written over, and a stop says
// "saved" only when they all are in the file.
#include <regex>
#include <string>
#include <vector>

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

// The lines of a markers log, each without its '\n'; a last line without one is left out.
std::vector<std::string> WholeLines(const std::string& log) {
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(log.substr(at, end - at));
    return lines;
}

// The window's own timer 7 writes a line too whenever the events run, once a second by
// default, and the second copy's start takes seconds on a busy disk: the file is checked for
// what this copy wrote, in its order, and for lines that are whole, never for a number of them.
TEST_F(AppTest, TwoCopiesNeverWriteOverEachOthersMarkersLog) {
    CTolvaneApp app(Services());
    ASSERT_EQ(app.InitInstance(), 1);
    CMainWnd& w = *app.MainWnd();
    ASSERT_EQ(w.Title(), "Tolvane #1");
    Click(w, kMarkersLogButton);
    ASSERT_TRUE(w.MarkersLog().IsLogging());
    constexpr int kTicksBefore = 3;
    for (int i = 0; i < kTicksBefore; ++i) ASSERT_TRUE(bench::FireTimer(w, CMarkersLog::kTimerId));
    const std::string before = ReadAll(w.MarkersLog().Path());

    testsupport::ChildTest second("AppTest.DISABLED_SecondCopyPressesMkrLog", SharedFolders());
    ASSERT_TRUE(second.Start());
    ASSERT_TRUE(
        bench::PumpUntil([&] { return second.Ended(); },
                         static_cast<int>(testsupport::Scaled(std::chrono::seconds(120)).count())));
    EXPECT_TRUE(second.Passed()) << second.Output();

    // This copy logs on into the same file, and its stop finds every line there.
    constexpr int kTicksAfter = 2;
    for (int i = 0; i < kTicksAfter; ++i) ASSERT_TRUE(bench::FireTimer(w, CMarkersLog::kTimerId));
    const std::string beforeStop = ReadAll(w.MarkersLog().Path());
    const std::size_t boxes = gui.boxes.size();
    Click(w, kMarkersLogButton);
    ASSERT_EQ(gui.boxes.size(), boxes + 1);
    EXPECT_EQ(gui.boxes.back().text, "Markers saved to file markers.log");

    const std::string log = ReadAll(w.MarkersLog().Path());
    EXPECT_EQ(log.find('\0'), std::string::npos);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '\n');
    // Every line this copy wrote is there, in its order: nothing written anew or over it.
    EXPECT_TRUE(beforeStop.starts_with(before)) << before << "\n--\n" << beforeStop;
    EXPECT_TRUE(log.starts_with(beforeStop)) << beforeStop << "\n--\n" << log;
    const std::vector<std::string> lines = WholeLines(log);
    ASSERT_GE(WholeLines(before).size(), 7u + kTicksBefore) << before;
    EXPECT_GE(WholeLines(beforeStop).size(), WholeLines(before).size() + kTicksAfter) << beforeStop;
    // One header, this copy's, then one line a tick: the time alone, as no marker is set.
    EXPECT_TRUE(log.starts_with("# TOLVANE RECEIVER - MARKERS LOG FILE\n")) << log;
    const std::regex tick(R"(\d\d:\d\d:\d\d\.\d\d\d   )");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(i < 7 ? lines[i].starts_with('#') : std::regex_match(lines[i], tick))
            << i << ": " << lines[i];
    }
}

}  // namespace
}  // namespace ui::app::testing
