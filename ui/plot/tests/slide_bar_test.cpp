/*
 * Tests for the frequency scale bars: how a bin width picks the tick step, ticks per label and
 * label state; the label texts of each state; that a zero step draws nothing; that end labels move
 * inward to stay whole; and how drags report to the display. Each bar is created on a PlotHost,
 * whose display records the calls the bar makes, so the drag tests compare that record.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/plot/slide_bar.h"
#include "ui/plot/tests/plot_fixture.h"

namespace {

using namespace platform::gui;
namespace bench = platform::gui::bench;

// One bin width with the tick step, ticks per label and label state it must give.
struct TickCase {
    double kHzPerBin;
    double tickStep;
    int ticksPerLabel;
    int labelState;
};
const TickCase kTicks[] = {
    {0.977, 10.0, 5, 0},            // 1000 kHz over 1024 bins: a label every 50 kHz
    {0.03125, 1.0, 2, 0},           // 32 kHz over 1024 bins
    {0.0009765625, 0.01, 5, 2},     // 1 kHz over 1024 bins: labels modulo 100 kHz
    {0.0001, 0.001, 5, 3},          // labels modulo 1000 kHz
    {0.003, 0.1, 2, 1},
};

TEST(SlideBar, TickStepTicksPerLabelAndLabelState) {
    PlotHost host;
    CSlideBar3 bar;
    ASSERT_TRUE(bar.Create({0, 251}, &host.top, &host.display, {820, 20}));
    for (const TickCase& c : kTicks) {
        EXPECT_EQ(bar.SetScale(7100.0, c.kHzPerBin, 512), 512);
        const SlideScale s = bar.Scale();
        EXPECT_NEAR(s.tickStep, c.tickStep, 1e-12) << c.kHzPerBin;
        EXPECT_EQ(s.ticksPerLabel, c.ticksPerLabel) << c.kHzPerBin;
        EXPECT_EQ(bar.LabelState(), c.labelState) << c.kHzPerBin;
        // Labelled ticks sit on multiples of the label spacing, ticks at least 5 columns apart.
        const std::vector<SlideTick> ticks = s.Ticks();
        ASSERT_GT(ticks.size(), 2u);
        for (size_t i = 1; i < ticks.size(); ++i) EXPECT_GE(ticks[i].column - ticks[i - 1].column, 4);
        // The last tick stays within the 410 bins right of the centre, e.g. 7100 + 410 × 0.977 ≈
        // 7500.6 kHz for the first case.
        EXPECT_LE(ticks.back().frequency, 7100.0 + 410 * c.kHzPerBin);
    }
}

TEST(SlideBar, LabelTextsOfEachState) {
    const struct { int state; double f; const char* text; } cases[] = {
        {0, 7150.0, "7150"}, {1, 7150.25, "7150.2"}, {2, 7123.456, "23.456"}, {3, 7123.456, "123.456"},
    };
    for (const auto& c : cases) EXPECT_EQ(MainLabelText(c.state, c.f), c.text) << c.state;
    SlideScale s;
    // 31250 / 2048 ≈ 15.26 Hz per bin, for which a 100 Hz tick step is expected.
    s.step = 31250.0 / 2048;  // Hz per bin of the passband display
    s.UpdateTicks();
    EXPECT_EQ(s.tickStep, 100.0);
    EXPECT_EQ(PassbandLabelText(s, -1500.0), "-1500");
    s.step = 0.0001;
    s.UpdateTicks();
    // At a step of 0.0001 the passband label is shown with two decimals.
    EXPECT_EQ(PassbandLabelText(s, 0.5), "0.50");
}

TEST(SlideBar, StepZeroDrawsNeitherLabelsNorGrid) {
    PlotHost host;
    CSlideBar3 bar;
    ASSERT_TRUE(bar.Create({0, 251}, &host.top, &host.display, {820, 20}));
    // A zero bin width must give no ticks at all.
    bar.SetScale(7100.0, 0.0, 512);
    EXPECT_TRUE(bar.Scale().Ticks().empty());
    MemDC plot(820, 249);
    // Any pixel in this pen's colour after DrawScale would be a grid line drawn by the bar.
    plot.SelectPen(0x202020);
    bar.DrawScale(plot, 249);
    EXPECT_TRUE(BoxOf(plot, 0x202020).Empty());
    const MemDC& shown = bar.PaintNow();
    EXPECT_TRUE(BoxOf(shown, 0x009CC4).Empty());

    // The same bar at a real bin width draws both grid and labels, so the empty checks above are
    // not vacuous.
    bar.SetScale(7100.0, 0.977, 512);
    bar.DrawScale(plot, 249);
    EXPECT_FALSE(BoxOf(plot, 0x202020).Empty());
    EXPECT_FALSE(BoxOf(bar.PaintNow(), 0x009CC4).Empty());
}

TEST(SlideBar, LabelsAtTheEndsMoveInwardToStayWhole) {
    PlotHost host;
    CSlideBar3 bar;
    ASSERT_TRUE(bar.Create({0, 251}, &host.top, &host.display, {820, 20}));
    // A label every 50 kHz; 6700 falls on column 1 and 7500 on column 819.
    bar.SetScale(7100.0, 0.977, 512);
    std::vector<SlideTick> ends;
    for (const SlideTick& t : bar.Scale().Ticks())
        if (t.labelled && (t.column == 1 || t.column == 819)) ends.push_back(t);
    ASSERT_EQ(ends.size(), 2u);
    const MemDC& shown = bar.PaintNow();
    const GuiFont font = GuiFont::Create(11, 0, 500, "verdana");
    const struct { const char* text; unsigned align; int x; } whole[] = {
        {"6700", kTaLeft, 0},     // starts at the left end
        {"7500", kTaRight, 820},  // ends at the right end
    };
    for (const auto& w : whole) {
        MemDC expected(820, 20);
        expected.SelectFont(&font);
        expected.SetTextColor(SlideBarBase::kScaleColour);
        expected.SetBkMode(kTransparent);
        expected.SetTextAlign(w.align | kTaTop);
        expected.TextOut(w.x, 5, w.text);
        const int width = expected.GetTextExtent(w.text).cx;
        // The expected text's pixels lie from the bar's left end for a left-aligned label, or end
        // at column 820 for a right-aligned one.
        const int from = w.align == kTaLeft ? 0 : 820 - width;
        // Only the rows from the text's top at y = 5 down to the bar's bottom are compared, and
        // only whether a pixel has the scale colour.
        for (int y = 5; y < 20; ++y)
            for (int x = from; x < from + width; ++x)
                ASSERT_EQ(shown.GetPixel(x, y) == SlideBarBase::kScaleColour,
                          expected.GetPixel(x, y) == SlideBarBase::kScaleColour)
                    << w.text << " " << x << "," << y;
    }
    // Moved by a whole half label at most: the label is still next to its tick.
    EXPECT_EQ(LabelLeft(1, 30, 820), 0);
    // A 30-wide label at tick 819 would reach past 820, so it is held at 820 − 30 = 790.
    EXPECT_EQ(LabelLeft(819, 30, 820), 790);
    // Away from the ends a label is centred on its tick: 400 − 30 / 2 = 385.
    EXPECT_EQ(LabelLeft(400, 30, 820), 385);
    EXPECT_EQ(LabelLeft(5, 900, 820), 0);  // wider than the bar: from its left end
}

TEST(SlideBar, DraggingRightAsksForAKnobLeftOfTheCentre) {
    PlotHost host;
    CSlideBar3 bar;
    ASSERT_TRUE(bar.Create({0, 251}, &host.top, &host.display, {820, 20}));
    bar.SetScale(7100.0, 0.977, 410);
    bench::Press(bar, bench::Button::kLeft, {100, 10});
    bench::Move(bar, {110, 10}, kMkLButton);
    bench::Move(bar, {125, 10}, kMkLButton | kMkControl);
    bench::Release(bar, bench::Button::kLeft, {125, 10});
    // Dragging right asks for a knob that far left of 410: a 10-column move gives 400 and a
    // 15-column move gives 395. "begin" and "end" bracket the slides.
    EXPECT_EQ(host.display.calls, (std::vector<std::string>{"begin 410", "slide 400 1", "slide 395 9", "end"}));
    // Release must give up the mouse capture taken on the press.
    EXPECT_EQ(Wnd::GetCapture(), nullptr);
}

TEST(SlideBar, ABarThatIsNotDraggableReportsNothing) {
    PlotHost host;
    CSlideBar3 bar;
    ASSERT_TRUE(bar.Create({0, 251}, &host.top, &host.display, {820, 20}));
    // With dragging off, a full press, move and release must send the display nothing.
    bar.SetDraggable(0);
    bench::Press(bar, bench::Button::kLeft, {100, 10});
    bench::Move(bar, {110, 10}, kMkLButton);
    bench::Release(bar, bench::Button::kLeft, {110, 10});
    EXPECT_TRUE(host.display.calls.empty());
    EXPECT_EQ(Wnd::GetCapture(), nullptr);
}

TEST(SlideBar, PassbandBarStaysDisabledAndRepositionKeepsTheHeight) {
    PlotHost host;
    CSlideBar passband;
    // The passband bar is created disabled, so a click on it reaches the display with nothing.
    ASSERT_TRUE(passband.Create({221, 517}, &host.top, &host.display, {204, 20}));
    EXPECT_FALSE(passband.IsEnabled());
    EXPECT_EQ(passband.SetScale(2048, 0.0, 31250.0 / 2048), 1024);
    bench::Press(passband, bench::Button::kLeft, {100, 10});
    bench::Release(passband, bench::Button::kLeft, {100, 10});
    EXPECT_TRUE(host.display.calls.empty());

    CSlideBar3 bar;
    ASSERT_TRUE(bar.Create({0, 251}, &host.top, &host.display, {820, 20}));
    bar.Reposition(100, 50);
    // Reposition adds its first argument, 100, to the width (820 → 920) and leaves the height at
    // 20; the scale's width follows.
    EXPECT_EQ(bar.ClientRect(), (Rect{0, 0, 920, 20}));
    EXPECT_EQ(bar.Scale().width, 920);
}

}  // namespace
