// The frequency readout: its texts, the digit under the pointer, the wheel, the keypad and the
// look at three frequencies.
#include <gtest/gtest.h>

#include "platform/gui/gui_system.h"
#include "platform/gui/testbench/golden.h"
#include "ui/controls/bitmap_freq.h"
#include "ui/controls/forwarded_wheel.h"
#include "ui/controls/tests/owner_fake.h"

namespace ui::controls::testing {
namespace {

using platform::gui::MakeWheelWParam;
using platform::gui::MemDC;
using platform::gui::Point;

// One frequency in Hz and its two expected texts. For example, 14150000 gives " 14.150" (sign
// column, MHz, dot, kHz) and "000" (the Hz digits). Below 1 MHz there is no dot, as in 7050 giving
// " 7" and "050".
struct TextCase {
    std::int32_t hz;
    const char* large;
    const char* small;
};
// Non-negative values lead with a space and negative ones with '-'. INT32_MIN has no positive
// counterpart in 32 bits, so its row checks that formatting still splits -2147483648 into
// "-2147.483" and "648".
const TextCase kTexts[] = {
    {0, " 0", "000"},
    {7050, " 7", "050"},
    {999999, " 999", "999"},
    {1000000, " 1.000", "000"},
    {14150000, " 14.150", "000"},
    {39999999, " 39.999", "999"},
    {-7050, "-7", "050"},
    {-14150001, "-14.150", "001"},
    {INT32_MIN, "-2147.483", "648"},
};

TEST(FrequencyReadout, FormatsMhzKhzAndHz) {
    for (const auto& c : kTexts) {
        const FreqTexts t = FormatFrequency(c.hz);
        EXPECT_EQ(t.large, c.large) << c.hz;
        EXPECT_EQ(t.small, c.small) << c.hz;
    }
}

// Every x of the 162-pixel readout, as ranges of one digit each.
struct DigitRange {
    int firstX;
    int lastX;
    int digit;
};
// Eight digits, from index 7 at the left edge to 0 at the right. The ranges touch end to end and
// grow narrower toward the right: 37 pixels for index 7, 13 for index 0.
const DigitRange kDigits[] = {
    {0, 36, 7}, {37, 66, 6}, {67, 84, 5}, {85, 102, 4},
    {103, 122, 3}, {123, 136, 2}, {137, 148, 1}, {149, 161, 0},
};

TEST(FrequencyReadout, WheelStepsTheDigitUnderThePointer) {
    int covered = 0;
    for (const auto& r : kDigits) {
        for (int x = r.firstX; x <= r.lastX; ++x, ++covered) EXPECT_EQ(DigitIndexAt(x, 162), r.digit) << x;
    }
    // covered counts every x checked, so reaching 162 proves the ranges leave no pixel out.
    EXPECT_EQ(covered, 162);
    // Outside the window (a wheel forwarded with the pointer just off an edge) stays in range.
    EXPECT_EQ(DigitIndexAt(-50, 162), 7);
    EXPECT_EQ(DigitIndexAt(400, 162), 0);
}

TEST(FrequencyReadout, ForwardedWheelReachesTheOwnerWithItsDelta) {
    MessageHost host;
    RecordingOwner owner;
    CBitmapFreq freq;
    ASSERT_EQ(freq.Create(&host, &owner), 1);
    // kDigits assumes this 162-pixel width; the height of 40 places the pointer row used below in
    // the middle.
    ASSERT_EQ(freq.ClientRect().Width(), 162);
    ASSERT_EQ(freq.ClientRect().Height(), 40);
    const struct {
        int x;
        int delta;
        int digit;
    } turns[] = {{0, 120, 7}, {161, -120, 0}, {110, 360, 3}, {60, -240, 6}};
    for (const auto& t : turns) {
        // The forwarded wheel carries screen coordinates, so the readout must map them back to its
        // own client x to find the digit.
        const Point screen = freq.ClientToScreen(Point{t.x, 20});
        EXPECT_EQ(freq.SendMessage(kWmForwardedWheel, MakeWheelWParam(t.delta, 0), MakeWheelLParam(screen)), 1);
    }
    using Call = RecordingOwner::Call;
    // The owner receives the digit and the delta unchanged; 360 arrives as 360 and is not split
    // into three notches of 120.
    EXPECT_EQ(owner.calls, (std::vector<Call>{{"StepFrequencyDigit", 7, 120},
                                              {"StepFrequencyDigit", 0, -120},
                                              {"StepFrequencyDigit", 3, 360},
                                              {"StepFrequencyDigit", 6, -240}}));
}

TEST(FrequencyReadout, PointerEntryTakesTheFocusAndDoubleClickShowsTheKeypad) {
    MessageHost host;
    RecordingOwner owner;
    CBitmapFreq freq;
    ASSERT_EQ(freq.Create(&host, &owner), 1);
    platform::gui::Wnd keypad;
    ASSERT_TRUE(keypad.Create(&host, platform::gui::Rect{0, 0, 50, 50}, 0, "keypad",
                              platform::gui::WndStyle::kPopup));
    freq.SetKeypad(&keypad);

    // Setting 0 and reading back gives the value the test takes as standard. Merely moving the
    // pointer over the readout must restore it after it has been set to 50.
    platform::gui::SetDoubleClickTimeMs(0);
    const int standard = platform::gui::DoubleClickTimeMs();
    platform::gui::SetDoubleClickTimeMs(50);  // as a focused button leaves it
    platform::gui::bench::Move(freq, Point{30, 10});
    // Pump runs the queued events, so focus and the double-click time are read only after the
    // readout has handled the move.
    platform::gui::bench::Pump();
    EXPECT_TRUE(freq.HasFocus());
    EXPECT_EQ(platform::gui::DoubleClickTimeMs(), standard);

    EXPECT_FALSE(keypad.IsVisible());
    // The keypad attached by SetKeypad stays hidden until a double click on the readout.
    platform::gui::bench::DoubleClick(freq, platform::gui::bench::Button::kLeft, Point{30, 10});
    EXPECT_TRUE(keypad.IsVisible());
}

TEST(FrequencyReadout, LooksRightAtThreeFrequencies) {
    MessageHost host;
    RecordingOwner owner;
    CBitmapFreq freq;
    ASSERT_EQ(freq.Create(&host, &owner), 1);
    const std::int32_t shown[] = {14150000, 7050, -999999};
    // Three 40-row shots with 2-row gaps between them: 3 * 40 + 2 * 2 = 124 rows.
    MemDC strip(162, 3 * 40 + 2 * 2);
    strip.FillRect(platform::gui::Rect{0, 0, 162, strip.Height()}, 0x00FFFFFF);
    for (int i = 0; i < 3; ++i) {
        freq.SetFrequency(shown[i]);
        EXPECT_EQ(freq.Frequency(), shown[i]);
        const MemDC& shot = freq.PaintNow();
        // Shot i starts at row i * 42 (0, 42, 84), leaving rows 40-41 and 82-83 showing the fill
        // made before the loop.
        strip.BitBlt(0, i * 42, 162, 40, shot, 0, 0);
    }
    // The strip is compared with the stored "readout" image, so any change to the sizes or offsets
    // above changes the result.
    EXPECT_MATCHES_GOLDEN(strip.Image(), "readout");
}

}  // namespace
}  // namespace ui::controls::testing
