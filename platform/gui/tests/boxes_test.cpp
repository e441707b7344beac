/*
 * Tests the message box, file dialog, popup menu and URL helpers in two settings. With a
 * bench::FakeGui alive, each call is recorded in one of the fake's lists and answered from the
 * answers queued on it, in order. With no fake, on the offscreen platform, a box prints its
 * caption and text to standard error and returns at once. The pure helpers that turn
 * pipe-separated filter pairs into name filters and that add a default extension are checked on
 * their own.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/gui/boxes.h"
#include "platform/gui/testbench/fake_gui.h"

namespace {

using namespace platform::gui;
namespace bench = platform::gui::bench;

TEST(Boxes, FakesRecordEachCallAndAnswerInOrder) {
    bench::FakeGui fake;
    // The queued answers are used first to last: the first box gets kIdRetry and the second
    // kIdCancel. The third box finds the queue empty and still answers kIdOk for its OK-only
    // buttons.
    fake.boxAnswers = {kIdRetry, kIdCancel};
    EXPECT_EQ(ShowMessageBox(nullptr, "Tolvane receiver not found", "Tolvane", BoxButtons::kRetryCancel,
                             BoxIcon::kExclamation),
              kIdRetry);
    EXPECT_EQ(ShowMessageBox(nullptr, "again", "Tolvane", BoxButtons::kRetryCancel), kIdCancel);
    EXPECT_EQ(ShowMessageBox(nullptr, "Firmware download error", "Error", BoxButtons::kOk, BoxIcon::kError), kIdOk);
    ASSERT_EQ(fake.boxes.size(), 3u);
    EXPECT_EQ(fake.boxes[0].text, "Tolvane receiver not found");
    EXPECT_EQ(fake.boxes[0].icon, BoxIcon::kExclamation);
    EXPECT_EQ(fake.boxes[2].buttons, BoxButtons::kOk);

    // The working directory is noted so the test can show that a file dialog given a start folder
    // leaves the process's current directory as it was.
    const auto cwd = std::filesystem::current_path();
    // An empty optional among the answers makes that call of ShowFileDialog return std::nullopt,
    // which is what the second call checks.
    fake.fileAnswers = {std::string("/tmp/rec_001.wav"), std::nullopt};
    FileDialogCall open{false, "Wav Files (*.wav)|*.wav||", "wav", "", "/tmp", true};
    EXPECT_EQ(ShowFileDialog(nullptr, open), "/tmp/rec_001.wav");
    EXPECT_EQ(ShowFileDialog(nullptr, open), std::nullopt);
    ASSERT_EQ(fake.fileDialogs.size(), 2u);
    EXPECT_EQ(fake.fileDialogs[0].filter, "Wav Files (*.wav)|*.wav||");
    EXPECT_EQ(fake.fileDialogs[0].startFolder, "/tmp");
    EXPECT_EQ(std::filesystem::current_path(), cwd);

    // Only one menu answer is queued, so the second TrackPopupMenu finds the queue empty and
    // returns 0 rather than the id of any item.
    fake.menuAnswers = {1117};
    // The item with id 0 and an empty label is still recorded, so "FFT" stays at index 2 of the
    // recorded items.
    EXPECT_EQ(TrackPopupMenu(nullptr, {{1116, "Fn"}, {0, ""}, {1117, "FFT"}}, {10, 20}), 1117);
    EXPECT_EQ(TrackPopupMenu(nullptr, {{1, "x"}}, {0, 0}), 0);
    ASSERT_EQ(fake.menus.size(), 2u);
    EXPECT_EQ(fake.menus[0].items[2].label, "FFT");
    EXPECT_EQ(fake.menus[0].screen, (Point{10, 20}));
}

// The tests run on the offscreen platform, where no one can answer a real box: it writes its
// text on standard error and answers as its Escape would, at once.
TEST(Boxes, WithoutAScreenABoxSaysItsTextOnStandardErrorAndAnswersAtOnce) {
    ASSERT_TRUE(NoOneToAnswer());
    // These are the expected answers for each set of buttons: kIdOk when OK is the only button,
    // and kIdCancel whenever a Cancel button exists.
    const struct {
        BoxButtons buttons;
        int answer;
    } kCases[] = {{BoxButtons::kOk, kIdOk}, {BoxButtons::kOkCancel, kIdCancel}, {BoxButtons::kRetryCancel, kIdCancel}};
    for (const auto& c : kCases) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(ShowMessageBox(nullptr, "Tolvane drivers not detected.", "Tolvanesvr", c.buttons, BoxIcon::kWarning),
                  c.answer);
        // The caption comes first, then a colon, a space and the text, ending in one newline for
        // each box.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Tolvanesvr: Tolvane drivers not detected.\n");
    }
}

// Accepted addresses return true and are recorded in the fake's url list in call order. File URLs,
// bare paths and javascript: addresses return false and leave no record.
TEST(Boxes, OnlyWebAndMailAddressesAreOpened) {
    bench::FakeGui fake;
    EXPECT_TRUE(OpenUrl("https://example.org/receivers"));
    EXPECT_TRUE(OpenUrl("mailto:someone@example.org"));
    EXPECT_FALSE(OpenUrl("file:///etc/passwd"));
    EXPECT_FALSE(OpenUrl("/usr/bin/xterm"));
    EXPECT_FALSE(OpenUrl("javascript:alert(1)"));
    EXPECT_EQ(fake.urls, (std::vector<std::string>{"https://example.org/receivers", "mailto:someone@example.org"}));
}

// The pairs alternate a display name and a pattern list, and the string ends with "||". A name
// that already ends in its patterns in parentheses is kept as given. Otherwise the patterns are
// appended in parentheses with ';' turned into a space, so "Text" with "*.txt;*.log" becomes "Text
// (*.txt *.log)". An empty string gives no filters.
TEST(Boxes, PairFiltersBecomeNameFilters) {
    struct Case { const char* pairs; std::vector<std::string> filters; };
    const Case kCases[] = {
        {"Wav Files (*.wav)|*.wav||", {"Wav Files (*.wav)"}},
        {"Text|*.txt;*.log|All Files (*.*)|*.*||", {"Text (*.txt *.log)", "All Files (*.*)"}},
        {"", {}},
    };
    for (const Case& c : kCases) EXPECT_EQ(NameFiltersOf(c.pairs), c.filters) << c.pairs;
    // The extension is added only when the last path component has none. The dot in "data.d"
    // belongs to a folder, so "rec" still gets ".wav". An existing extension is kept whatever its
    // case, and an empty default adds nothing.
    EXPECT_EQ(WithDefaultExtension("/data/rec", "wav"), "/data/rec.wav");
    EXPECT_EQ(WithDefaultExtension("/data/rec.WAV", "wav"), "/data/rec.WAV");
    EXPECT_EQ(WithDefaultExtension("/data.d/rec", "wav"), "/data.d/rec.wav");
    EXPECT_EQ(WithDefaultExtension("/data/rec", ""), "/data/rec");
}

}  // namespace
