/*
 * Drives the markers log through a fake GUI and a scratch folder. It checks the header for each
 * interval and unit, and a start that asks in a box and arms a timer. Each tick appends one
 * timestamped line, and a second call stops with another box. Clock and millisecond tick are
 * injected, so line times are the start time plus the ticks elapsed since the start. The failure
 * cases check that a cancelled or unwritable file leaves the disk as it was, and that the error
 * names the path and the reason.
 */
#include "ui/display/markers_log.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/gui/boxes.h"
#include "platform/gui/testbench/fake_gui.h"
#include "testsupport/scratch_folder.h"
#include "ui/display/tests/display_fixture.h"

namespace {

using namespace platform::gui;

constexpr std::int64_t kNoon = 1765627200;  // 2025-12-13 12:00:00 UTC

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct MarkersLog : ::testing::Test {
    testsupport::ScratchFolder scratch{"tolvane-mkrlog"};
    // Not there yet: the log makes it.
    std::filesystem::path folder = scratch.Path() / "log";
    // Millisecond counter read by the log; tests advance it to move time on.
    std::int64_t tick = 1000;
    bench::FakeGui gui;
    MainDisplayHost host;
    CMarkersLog MakeLog() {
        // Wall-clock seconds stay fixed; only the tick lambda moves, reading the fixture's current
        // tick through this.
        return CMarkersLog(folder, [] { return kNoon; }, [this] { return tick; });
    }
};

std::string Header(const char* interval, const char* units) {
    return std::string("# TOLVANE RECEIVER - MARKERS LOG FILE\n"
                       "# \n"
                       "# Creation date  : 13-12-2025 12:00:00 UTC\n"
                       "# Log interval   : ") +
           interval + " s\n# Frequency units: kHz\n# Amplitude units: " + units +
           "\n# Data format    : UTC   Frequency Amplitude  Frequency Amplitude ...\n";
}

TEST(MarkersLogHeader, SevenLinesForEveryIntervalAndBothUnits) {
    const char* intervals[] = {"0.1", "0.2", "0.5", "1.0", "2.0", "5.0"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(CMarkersLog::Header(kNoon, i, 0), Header(intervals[i], "dBm"));
        EXPECT_EQ(CMarkersLog::Header(kNoon, i, 1), Header(intervals[i], "dBuV"));
    }
    // Index 9 is outside the six intervals, so the header falls back to the 1.0 s entry.
    EXPECT_EQ(CMarkersLog::Header(kNoon, 9, 0), Header("1.0", "dBm"));  // out of range: 3
}

TEST_F(MarkersLog, StartWritesTheHeaderTicksAddLinesAndStopCloses) {
    CMarkersLog log = MakeLog();
    host.status.MkrLogInterval = 0;
    host.status.MkrUnits = 1;
    // Starting returns true after the question box and arms the timer at the first interval's 100
    // ms.
    EXPECT_TRUE(log.OnMarkerLog(host.top, host.status));
    ASSERT_EQ(gui.boxes.size(), 1u);
    EXPECT_EQ(gui.boxes[0].text, "Save markers to file markers.log?");
    EXPECT_EQ(gui.boxes[0].caption, "Markers Log");
    EXPECT_EQ(gui.boxes[0].buttons, BoxButtons::kOkCancel);
    EXPECT_EQ(host.top.TimerPeriodMs(CMarkersLog::kTimerId), 100);
    EXPECT_EQ(log.Path(), folder / "markers.log");

    // 3725 ms after the start tick, so the line's time reads 12:00:03.725.
    tick += 3725;
    log.Tick(host.top, host.display);  // no marker: the time alone
    host.display.AddMarker(300);
    std::vector<double> s(1024, -90.0);
    // Feeding one spectrum measures the new marker, so the next tick's line carries its frequency
    // and level.
    CDisplay2::SpectrumCallback(s.data(), 1024, 125.0, static_cast<CDisplay2View*>(&host.display));
    tick += 100;
    log.Tick(host.top, host.display);
    const double f = host.display.Markers().Frequency(0);
    char line[64];
    // Units 1 writes dBuV, which is the stored dBm level plus 107.
    std::snprintf(line, sizeof line, "12:00:03.825   %-11.3f %-11.2f \n", f, host.display.Markers().Level(0) + 107.0);
    EXPECT_EQ(ReadFile(log.Path()), Header("0.1", "dBuV") + "12:00:03.725   \n" + line);

    // A second call stops logging and returns false.
    EXPECT_FALSE(log.OnMarkerLog(host.top, host.status));
    EXPECT_FALSE(log.IsLogging());
    EXPECT_FALSE(host.top.TimerPeriodMs(CMarkersLog::kTimerId).has_value());
    ASSERT_EQ(gui.boxes.size(), 2u);
    EXPECT_EQ(gui.boxes[1].text, "Markers saved to file markers.log");
    EXPECT_EQ(gui.boxes[1].caption, "Markers Log");
    log.Tick(host.top, host.display);  // a late tick after the stop writes nothing
    EXPECT_EQ(ReadFile(log.Path()), Header("0.1", "dBuV") + "12:00:03.725   \n" + line);
}

TEST_F(MarkersLog, CancelNeitherCreatesNorTruncates) {
    CMarkersLog log = MakeLog();
    gui.boxAnswers.push_back(kIdCancel);
    EXPECT_FALSE(log.OnMarkerLog(host.top, host.status));
    EXPECT_FALSE(std::filesystem::exists(log.Path()));
    std::filesystem::create_directories(folder);
    // A file left from an earlier run, to show that cancelling does not truncate it.
    std::ofstream(log.Path()) << "earlier log\n";
    gui.boxAnswers.push_back(kIdCancel);
    EXPECT_FALSE(log.OnMarkerLog(host.top, host.status));
    EXPECT_EQ(ReadFile(log.Path()), "earlier log\n");
    EXPECT_FALSE(host.top.TimerPeriodMs(CMarkersLog::kTimerId).has_value());
}

// A folder that cannot be made, and a FIFO or a folder named markers.log (never waited on),
// are named in the box with the reason; the FIFO and the folder stay as they are.
TEST_F(MarkersLog, AFileThatCannotBeWrittenIsReportedWithWhy) {
    std::filesystem::create_directories(folder);
    // A plain file where a folder is needed makes creation fail even with full privileges.
    std::ofstream(folder / "plain") << "x";  // a folder below it cannot be made, whoever runs
    std::filesystem::create_directories(folder / "fifo");
    ASSERT_EQ(mkfifo((folder / "fifo" / "markers.log").c_str(), 0600), 0);
    std::filesystem::create_directories(folder / "folder" / "markers.log");
    const struct {
        std::filesystem::path dataFolder;
        const char* why;
    } kCases[] = {
        {folder / "plain" / "data", "Not a directory"},
        {folder / "fifo", "not a regular file (a FIFO)"},
        {folder / "folder", "not a regular file (a folder)"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        gui.boxes.clear();
        CMarkersLog log(
            c.dataFolder, [] { return kNoon; }, [this] { return tick; });
        EXPECT_FALSE(log.OnMarkerLog(host.top, host.status));
        ASSERT_EQ(gui.boxes.size(), 2u);
        // The error box names the file, then, after a blank line, the full path and the reason.
        EXPECT_EQ(gui.boxes[1].text,
                  "Can't create file markers.log\n\n" + log.Path().string() + ": " + c.why);
        EXPECT_EQ(gui.boxes[1].caption, "Markers Log");
        EXPECT_EQ(gui.boxes[1].icon, BoxIcon::kError);
        EXPECT_FALSE(log.IsLogging());
        EXPECT_FALSE(host.top.TimerPeriodMs(CMarkersLog::kTimerId).has_value());
    }
    // The FIFO is still a FIFO afterwards, so the log did not replace it.
    EXPECT_EQ(std::filesystem::status(folder / "fifo" / "markers.log").type(),
              std::filesystem::file_type::fifo);
}

}  // namespace
