/*
 * Unit tests for the spectrum trace buffers, the marker list and marker drawing. Drawing goes into
 * an in-memory device context and is checked pixel by pixel. The marker list is checked for
 * capacity, readout text, log line format and file writing. Drawing checks that unmeasured markers
 * leave nothing and that waterfall markers become triangles at the top or bottom edge.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/gui/gui_font.h"
#include "platform/gui/mem_dc.h"
#include "ui/display/marker_draw.h"
#include "ui/display/marker_list.h"
#include "ui/display/spectrum_trace.h"

namespace {

using namespace platform::gui;

TEST(SpectrumTrace, ResizeToTheSameCountOnlyResets) {
    SpectrumTrace t;
    EXPECT_EQ(t.Count(), 0);
    EXPECT_EQ(t.state, SpectrumTrace::kHidden);
    t.Resize(16);
    t.values[5] = -80.0;
    t.points[5] = {5, 42};
    const double* values = t.values.data();
    const Point* points = t.points.data();
    // Resizing to the current count keeps both buffers in place but resets every value to -500 and
    // every point to its own column at row 500.
    t.Resize(16);
    EXPECT_EQ(t.values.data(), values);
    EXPECT_EQ(t.points.data(), points);
    EXPECT_EQ(t.values[5], -500.0);
    EXPECT_EQ(t.points[5], (Point{5, 500}));
    t.Resize(0);
    EXPECT_EQ(t.Count(), 0);
    EXPECT_TRUE(t.values.empty());
}

// Counts pixels that are not zero; the tests expect a new device context to count zero.
int LitPixels(const MemDC& dc) {
    int lit = 0;
    for (int y = 0; y < dc.Height(); ++y)
        for (int x = 0; x < dc.Width(); ++x) lit += dc.GetPixel(x, y) != 0;
    return lit;
}

TEST(SpectrumTrace, DrawsOnlyWhenShownAndTheRangeHoldsPoints) {
    MemDC dc(20, 20);
    SpectrumTrace empty;
    empty.state = SpectrumTrace::kDrawn;
    empty.Draw(dc, Pen{false, 0xFFFFFF}, 0, 10);
    EXPECT_EQ(LitPixels(dc), 0);

    SpectrumTrace t;
    t.Resize(10);
    for (int i = 0; i < 10; ++i) t.points[static_cast<size_t>(i)] = {i, 5};
    t.Draw(dc, Pen{false, 0xFFFFFF}, 0, 9);  // hidden
    EXPECT_EQ(LitPixels(dc), 0);
    t.state = SpectrumTrace::kDrawn;
    t.Draw(dc, Pen{false, 0xFFFFFF}, 5, 4);  // empty range
    EXPECT_EQ(LitPixels(dc), 0);
    t.Draw(dc, Pen{false, 0xFFFFFF}, 2, 7);
    // The trace is a polyline of horizontal segments at row 5, and each segment leaves out its end
    // point, so points 2..7 light columns 2..6.
    EXPECT_EQ(LitPixels(dc), 5);  // columns 2..6: the last point is not drawn
    EXPECT_EQ(dc.GetPixel(2, 5), 0xFFFFFFu);
    t.Draw(dc, Pen{false, 0xFFFFFF}, -4, 40);  // cut to the trace
    // A range past both ends is cut to points 0..9, which light columns 0..8.
    EXPECT_EQ(LitPixels(dc), 9);
}

TEST(MarkerList, RefusesANinthAndClearKeepsTheDeltaFlag) {
    MarkerList m;
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(m.Add(10 * i));
    // The list holds eight markers; a ninth is refused and the count stays 8.
    EXPECT_FALSE(m.Add(99));
    EXPECT_EQ(m.Count(), 8);
    EXPECT_EQ(m.Column(7), 70);
    EXPECT_EQ(m.State(3), MarkerList::kNotMeasured);
    EXPECT_EQ(m.Frequency(3), -1.0);
    m.SetDelta(1);
    // Clear removes the markers but keeps the delta choice for the next ones.
    m.Clear();
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(m.Delta(), 1);
    EXPECT_TRUE(m.Add(5));
}

MarkerList ThreeMarkers(int delta) {
    MarkerList m;
    m.Add(100);
    m.Add(200);
    m.Add(300);
    m.SetDelta(delta);
    m.SetMeasurement(0, 40, 7100.5, -73.25);
    // Marker 2 stays unmeasured, so readouts and log lines skip it.
    m.SetMeasurement(1, MarkerList::kNotMeasured, -1.0, 0.0);
    m.SetMeasurement(2, 60, 12.25, -20.0);
    return m;
}

struct ReadoutCase {
    int delta;
    int units;
    std::vector<std::string> lines;
};
const ReadoutCase kReadouts[] = {
    {0, 0, {"Mkr1  : 7100.500  kHz", "        -73.2     dBm", "Mkr3  : 12.250    kHz", "        -20.0     dBm"}},
    {0, 1, {"Mkr1  : 7100.500  kHz", "        33.8      dBuV", "Mkr3  : 12.250    kHz", "        87.0      dBuV"}},
    // Delta readouts are differences in dB whatever the units.
    {1, 1, {"Mkr1  : 7100.500  kHz", "        33.8      dBuV", "Mkr3-1: 12.250    kHz", "        -20.0     dB"}},
};

TEST(MarkerList, ReadoutsInDbmDbuvAndDelta) {
    for (const auto& c : kReadouts) EXPECT_EQ(ThreeMarkers(c.delta).ReadoutLines(c.units), c.lines) << c.delta << c.units;
}

TEST(MarkerList, LogLineHoldsTheTimeAndEveryMeasuredMarker) {
    const std::int64_t noon = 1765627200;  // 2025-12-13 12:00:00 UTC
    MarkerList none;
    // Time of day is the clock's seconds plus the elapsed milliseconds, so 3725 ms reads
    // 12:00:03.725; with no measured marker only the time is written.
    EXPECT_EQ(none.LogLine(noon, 3725, 0), "12:00:03.725   \n");
    none.Add(10);  // not measured yet
    EXPECT_EQ(none.LogLine(noon, 3725, 0), "12:00:03.725   \n");
    const MarkerList m = ThreeMarkers(0);
    // Each value is left-aligned in a 12-character column, frequency with three decimals and level
    // with two.
    EXPECT_EQ(m.LogLine(noon, 61042, 0), "12:01:01.042   7100.500    -73.25      12.250      -20.00      \n");
    EXPECT_EQ(m.LogLine(noon, 0, 1), "12:00:00.000   7100.500    33.75       12.250      87.00       \n");

    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(m.WriteLogLine(f, noon, 0, 0));
    // WriteLogLine writes exactly the LogLine text, so the file position equals its length.
    EXPECT_EQ(std::ftell(f), static_cast<long>(m.LogLine(noon, 0, 0).size()));
    std::fclose(f);
}

TEST(MarkerDraw, UnmeasuredMarkersAreNotDrawnAndWaterfallGlyphsSitAtTheEdges) {
    const GuiFont font = GuiFont::CreatePoint(68, "Verdana");
    auto draw = [&](const MarkerList& m) {
        MemDC dc(200, 100);
        display::DrawMarkers(m, 0xE8FFE8, Pen{false, 0xE8FFE8}, font, 9, {0, 0, 200, 100}, 0, dc);
        return dc;
    };
    MarkerList unmeasured;
    unmeasured.Add(50);
    EXPECT_EQ(LitPixels(draw(unmeasured)), 0);

    MarkerList top;
    top.Add(20);
    top.SetMeasurement(0, MarkerList::kWaterfallTop, 1.0, -1.0);
    const MemDC a = draw(top);
    // A top waterfall marker is a triangle whose base lies on row 0 and whose tip is 6 rows down
    // at the marker's column.
    EXPECT_EQ(a.GetPixel(20, 6), 0xE8FFE8u);  // tip of the triangle pointing down
    EXPECT_EQ(a.GetPixel(16, 0), 0xE8FFE8u);

    MarkerList bottom;
    bottom.Add(20);
    bottom.SetMeasurement(0, MarkerList::kWaterfallBottom, 1.0, -1.0);
    const MemDC b = draw(bottom);
    EXPECT_EQ(b.GetPixel(20, 93), 0xE8FFE8u);  // tip at B - 7
    EXPECT_EQ(b.GetPixel(16, 99), 0xE8FFE8u);
    // The bottom glyph leaves the top glyph's tip unlit.
    EXPECT_NE(b.GetPixel(20, 6), 0xE8FFE8u);
}

}  // namespace
