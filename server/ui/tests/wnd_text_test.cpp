// The log pane: how many lines it shows, which ones, and in which colour.
#include <gtest/gtest.h>

#include <QImage>

#include <set>
#include <string>

#include "platform/gui/testbench/golden.h"
#include "platform/gui/testbench/gui_bench.h"
#include "platform/gui/wnd.h"
#include "server/ui/wnd_text.h"

namespace server::testing {
namespace {

using platform::gui::ColorRef;
using platform::gui::Rect;

class Host : public platform::gui::Wnd {
public:
    Host() {
        Create(nullptr, Rect{100, 100, 560, 300}, 0, "host", platform::gui::WndStyle::kTopLevel);
        Show(platform::gui::ShowCmd::kShow);
    }
};

QRgb Qt(ColorRef c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The colours drawn in one 13-pixel line of the pane.
std::set<QRgb> ColoursOfLine(const QImage& img, int line) {
    std::set<QRgb> found;
    for (int y = line * CWndText::kLineHeight; y < (line + 1) * CWndText::kLineHeight && y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) found.insert(img.pixel(x, y) | 0xFF000000u);
    return found;
}

// Lines are added with the log's flags 0, 1 and 2 in turn; only flag 1 highlights.
void AddNumberedLines(CLogRing& ring, int from, int to) {
    for (int i = from; i <= to; ++i) ring.Add("Line " + std::to_string(i) + " of the server log", i % 3 == 1);
}

TEST(LogPane, ShowsTheNewestLinesThatFitOldestAtTheTopInTheirColours) {
    CLogRing ring;
    Host host;
    CWndText pane;
    ASSERT_EQ(pane.Create(&host, Rect{5, 30, 545, 163}, &ring), 1);  // 133 pixels high
    EXPECT_EQ(pane.VisibleLines(), 10);

    AddNumberedLines(ring, 1, 165);  // the ring keeps 6..165; the pane shows 156..165
    pane.Refresh();
    const QImage shot = pane.PaintNow().Image();
    EXPECT_MATCHES_GOLDEN(shot, "log-pane");

    const QRgb black = Qt(CWndText::kBackground);
    const QRgb normal = Qt(CWndText::kNormalText);
    const QRgb bright = Qt(CWndText::kHighlightText);
    for (int line = 0; line < 10; ++line) {
        const bool highlighted = (156 + line) % 3 == 1;
        const std::set<QRgb> c = ColoursOfLine(shot, line);
        EXPECT_TRUE(c.count(black)) << line;
        EXPECT_EQ(c.count(bright), highlighted ? 1u : 0u) << line;
        EXPECT_EQ(c.count(normal), highlighted ? 0u : 1u) << line;
    }
    // Below the tenth line nothing is drawn.
    EXPECT_EQ(ColoursOfLine(shot, 10), std::set<QRgb>{black});
}

TEST(LogPane, ShowsAShortLogFromTheTop) {
    CLogRing ring;
    Host host;
    CWndText pane;
    ASSERT_EQ(pane.Create(&host, Rect{5, 30, 545, 60}, &ring), 1);  // 30 pixels: two lines
    EXPECT_EQ(pane.VisibleLines(), 2);
    ring.Add("only line", false);
    pane.Refresh();
    QImage shot = pane.PaintNow().Image();
    EXPECT_TRUE(ColoursOfLine(shot, 0).count(Qt(CWndText::kNormalText)));
    EXPECT_EQ(ColoursOfLine(shot, 1), std::set<QRgb>{Qt(CWndText::kBackground)});

    // A line longer than the ring keeps is drawn cut, without harm.
    ring.Add(std::string(300, 'W'), true);
    pane.Refresh();
    shot = pane.PaintNow().Image();
    EXPECT_TRUE(ColoursOfLine(shot, 1).count(Qt(CWndText::kHighlightText)));
}

}  // namespace
}  // namespace server::testing
