// The markers log from the main window's MkrLog button when the disk refuses a line (here the
// file-size limit, "ulimit -f", as a full disk would), and when its name is taken from it
// while it logs.
#include <sys/resource.h>
#include <sys/stat.h>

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

// The name swapped while MkrLog runs: the next tick (or the stop) finds that markers.log no
// longer names the file being written, stops the logging (the button goes up) and says where
// the lines went, instead of writing on into a file nobody finds and saying "Markers saved to
// file markers.log". Whatever took the name is left as it is.
TEST_F(MainWndTest, AMarkersLogSwappedWhileLoggingStopsAndSaysWhereTheLinesWent) {
    namespace fs = std::filesystem;
    const fs::path file = w->MarkersLog().Path();
    const fs::path moved = file.parent_path() / "markers.old";
    const std::string lost =
        "The lines logged went to a file that no longer has a name: they are lost.";
    const std::string kept = "The lines logged are in " + moved.string() + ".";
    const struct {
        const char* shape;
        void (*swap)(const fs::path& file, const fs::path& moved);
        fs::file_type after;  // at the name
        const std::string& where;
        bool byButton;  // the stop's press finds it, before any tick
    } kCases[] = {
        {"removed", [](const fs::path& f, const fs::path&) { fs::remove(f); },
         fs::file_type::not_found, lost, false},
        {"another file renamed over it",
         [](const fs::path& f, const fs::path& m) {
             std::ofstream(m) << "someone else's\n";
             fs::rename(m, f);
         },
         fs::file_type::regular, lost, false},
        {"a FIFO",
         [](const fs::path& f, const fs::path&) {
             fs::remove(f);
             ASSERT_EQ(mkfifo(f.c_str(), 0600), 0);
         },
         fs::file_type::fifo, lost, false},
        {"a folder",
         [](const fs::path& f, const fs::path&) {
             fs::remove(f);
             fs::create_directory(f);
         },
         fs::file_type::directory, lost, true},
        {"moved away", [](const fs::path& f, const fs::path& m) { fs::rename(f, m); },
         fs::file_type::not_found, kept, false},
        {"moved away, a new file under the name",
         [](const fs::path& f, const fs::path& m) {
             fs::rename(f, m);
             std::ofstream(f) << "someone else's\n";
         },
         fs::file_type::regular, kept, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.shape);
        bench::FakeGui gui;
        w->SendCommand(1112, platform::gui::kBnClicked);
        ASSERT_TRUE(w->MarkersLog().IsLogging());
        ASSERT_TRUE(bench::FireTimer(*w, CMarkersLog::kTimerId));
        const std::string written = MarkersFile(file);
        ASSERT_TRUE(written.starts_with("# TOLVANE RECEIVER - MARKERS LOG FILE\n")) << written;
        c.swap(file, moved);
        std::error_code error;
        const fs::file_type taken = fs::symlink_status(file, error).type();
        const std::string other = taken == fs::file_type::regular ? MarkersFile(file) : "";

        if (c.byButton) {
            w->SendCommand(1112, platform::gui::kBnClicked);
        } else {
            ASSERT_TRUE(bench::FireTimer(*w, CMarkersLog::kTimerId));
        }
        EXPECT_FALSE(w->MarkersLog().IsLogging());
        EXPECT_FALSE(w->Check(1112)->GetCheck());
        EXPECT_FALSE(w->TimerPeriodMs(CMarkersLog::kTimerId).has_value());
        ASSERT_EQ(gui.boxes.size(), 2u);
        EXPECT_EQ(gui.boxes[1].text, std::string(CMarkersLog::kSwappedText) + "\n\n" + c.where);
        EXPECT_EQ(gui.boxes[1].caption, "Markers Log");
        // What took the name is untouched, and the lines are whole where the box says.
        EXPECT_EQ(fs::symlink_status(file, error).type(), c.after);
        if (taken == fs::file_type::regular) {
            EXPECT_EQ(MarkersFile(file), other);
        }
        if (c.where == kept) {
            EXPECT_EQ(MarkersFile(moved), written);
        }
        fs::remove_all(file, error);
        fs::remove(moved, error);
    }
}

}  // namespace
}  // namespace ui::mainwnd::testing
