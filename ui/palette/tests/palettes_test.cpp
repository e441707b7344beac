// The twelve waterfall palettes as the waterfall reads them (0x00RRGGBB), and the user palette
// sampled from the colour picker's field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "platform/gui/mem_dc.h"
#include "ui/palette/user_palette.h"
#include "ui/palette/waterfall_palettes.h"

namespace ui::palette {
namespace {

struct Rgb3 {
    int r, g, b;
    friend bool operator==(const Rgb3&, const Rgb3&) = default;
};

Rgb3 Split(std::uint32_t c) {
    EXPECT_EQ(c >> 24, 0u);
    return {static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF),
            static_cast<int>(c & 0xFF)};
}

std::ostream& operator<<(std::ostream& os, const Rgb3& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

struct Row {
    int palette;
    int index;
    Rgb3 rgb;
};

// The colours every palette must show at its telling levels, red first; one palette a line.
// clang-format off
const Row kTellingRows[] = {
    {0, 0, {0, 0, 0}}, {0, 64, {0, 170, 118}}, {0, 96, {204, 255, 0}}, {0, 128, {255, 84, 135}}, {0, 192, {255, 255, 255}}, {0, 255, {255, 255, 255}},
    {1, 0, {0, 0, 0}}, {1, 1, {0, 0, 35}}, {1, 64, {0, 127, 255}}, {1, 128, {127, 255, 143}}, {1, 192, {255, 143, 0}}, {1, 255, {147, 0, 0}},
    {2, 0, {0, 0, 0}}, {2, 64, {53, 53, 74}}, {2, 128, {110, 120, 142}}, {2, 192, {167, 199, 199}}, {2, 255, {254, 255, 255}},
    {3, 255, {0, 0, 0}}, {3, 191, {53, 53, 74}}, {3, 127, {110, 120, 142}}, {3, 63, {167, 199, 199}}, {3, 0, {254, 255, 255}},
    {4, 0, {0, 0, 0}}, {4, 64, {170, 0, 0}}, {4, 96, {255, 0, 0}}, {4, 128, {255, 85, 0}}, {4, 192, {255, 255, 0}}, {4, 255, {255, 255, 251}},
    {5, 0, {0, 0, 0}}, {5, 1, {63, 0, 0}}, {5, 64, {151, 255, 0}}, {5, 128, {0, 255, 231}}, {5, 192, {103, 0, 255}}, {5, 255, {255, 0, 29}},
    {6, 0, {0, 0, 0}}, {6, 64, {158, 101, 101}}, {6, 128, {208, 169, 146}}, {6, 192, {233, 233, 180}}, {6, 255, {255, 255, 254}},
    {9, 0, {0, 4, 56}}, {9, 64, {27, 112, 162}}, {9, 128, {238, 58, 5}}, {9, 192, {252, 144, 42}}, {9, 255, {250, 255, 255}},
    {10, 0, {1, 1, 3}}, {10, 64, {1, 78, 114}}, {10, 128, {120, 157, 0}}, {10, 192, {231, 36, 0}}, {10, 255, {255, 250, 250}},
};
// clang-format on

TEST(WaterfallPalettes, ShowEveryTellingRowInTheWaterfallsOrder) {
    const WaterfallPalettes p;
    for (const Row& row : kTellingRows)
        EXPECT_EQ(Split(p.Table(row.palette)[static_cast<size_t>(row.index)]), row.rgb)
            << kPaletteNames[static_cast<size_t>(row.palette)] << " at " << row.index;
}

TEST(WaterfallPalettes, BuildersGiveTheirGreyAndHueRules) {
    const WaterfallPalettes p;
    struct Grey {
        int palette, index, level;
    };
    const Grey greys[] = {
        {7, 0, 0},   {7, 1, 3},    {7, 32, 127}, {7, 63, 251}, {7, 64, 255}, {7, 255, 255},
        {8, 0, 255}, {8, 32, 239}, {8, 64, 191}, {8, 127, 3},  {8, 128, 0},  {8, 255, 0},
    };
    for (const Grey& g : greys)
        EXPECT_EQ(Split(p.Table(g.palette)[static_cast<size_t>(g.index)]),
                  (Rgb3{g.level, g.level, g.level}))
            << g.palette << " at " << g.index;
    // "standard" between its telling rows: dark violet, orange, pink, and near white just
    // before 192.
    const Row standard[] = {{0, 32, {16, 0, 85}},
                            {0, 112, {255, 138, 42}},
                            {0, 160, {255, 170, 195}},
                            {0, 191, {255, 252, 253}}};
    for (const Row& row : standard)
        EXPECT_EQ(Split(p.Table(0)[static_cast<size_t>(row.index)]), row.rgb) << row.index;
}

TEST(WaterfallPalettes, StoredTablesRunSmoothlyAndXRayReversedMirrorsXRay) {
    const WaterfallPalettes p;
    for (int k = 1; k <= 10; ++k) {
        if (k == 7 || k == 8) continue;  // built
        for (size_t i = 2; i < 256; ++i) {
            const Rgb3 a = Split(p.Table(k)[i - 1]);
            const Rgb3 b = Split(p.Table(k)[i]);
            // No step larger than 5 levels a channel: straight stretches between the rows.
            EXPECT_LE(std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}), 5)
                << kPaletteNames[static_cast<size_t>(k)] << " at " << i;
        }
    }
    for (size_t i = 0; i < 256; ++i) EXPECT_EQ(p.Table(3)[i], p.Table(2)[255 - i]) << i;
}

TEST(WaterfallPalettes, ExchangeSwapsRedAndBlueOnly) {
    PaletteTable t{};
    t[0] = 0x00332211;
    t[255] = 0x000000FF;
    ExchangeRedBlue(t);
    EXPECT_EQ(t[0], 0x00112233u);
    EXPECT_EQ(t[255], 0x00FF0000u);
    EXPECT_EQ(t[1], 0u);
}

TEST(WaterfallPalettes, UserTableIsExchangedWholeUnderTheLock) {
    WaterfallPalettes p;
    std::recursive_mutex lock;
    p.UserBackTable().fill(0x123456);
    EXPECT_EQ(p.Table(kUserPalette)[7], 0u);  // not visible before the exchange
    p.SwapUserTable(&lock);
    EXPECT_EQ(p.Table(kUserPalette)[7], 0x123456u);
    p.UserBackTable().fill(0x654321);
    EXPECT_EQ(p.Table(kUserPalette)[255], 0x123456u);
    p.SwapUserTable(nullptr);
    EXPECT_EQ(p.Table(kUserPalette)[255], 0x654321u);
}

constexpr int kW = 324;
constexpr int kH = 240;

TEST(UserPalette, BothPointsOnTheTopRowGiveWhite) {
    PaletteTable t;
    for (int x2 : {0, 100, 323}) {
        ComputeUserPalette({50, 0}, {x2, 0}, kW, kH, t);
        for (size_t i = 0; i < 256; ++i)
            EXPECT_EQ(Split(t[i]), (Rgb3{255, 255, 255})) << x2 << " " << i;
    }
    // One row down is still near white.
    ComputeUserPalette({0, 1}, {323, 1}, kW, kH, t);
    for (size_t i = 0; i < 256; ++i) {
        const Rgb3 c = Split(t[i]);
        EXPECT_GE(std::min({c.r, c.g, c.b}), 252) << i;
    }
}

// The hue angle of a saturated colour, 0..360 degrees.
double HueDegrees(Rgb3 c) {
    const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
    return std::fmod(std::atan2(std::sqrt(3.0) * (g - b), 2 * r - g - b) * 180.0 / M_PI + 360.0,
                     360.0);
}

TEST(UserPalette, LeftToRightAcrossTheMiddleRowWalksThroughAllHuesAtFullSaturation) {
    PaletteTable t;
    ComputeUserPalette({0, kH / 2}, {kW - 1, kH / 2}, kW, kH, t);
    double previous = -1.0;
    std::vector<int> segmentsSeen(6, 0);
    for (size_t i = 0; i < 256; ++i) {
        const Rgb3 c = Split(t[i]);
        EXPECT_EQ(std::max({c.r, c.g, c.b}), 255) << i;
        EXPECT_EQ(std::min({c.r, c.g, c.b}), 0) << i;
        const double hue = HueDegrees(c);
        EXPECT_GE(hue, previous - 1e-9) << i;  // turning one way only
        previous = hue;
        ++segmentsSeen[static_cast<size_t>(std::min(5, static_cast<int>(hue / 60.0)))];
    }
    EXPECT_EQ(Split(t[0]), (Rgb3{255, 0, 0}));
    EXPECT_GT(previous, 350.0);  // back near red at the end
    for (int s = 0; s < 6; ++s) EXPECT_GT(segmentsSeen[static_cast<size_t>(s)], 30) << s;
}

TEST(UserPalette, FollowsTheFieldItIsSampledFrom) {
    // Entry i lies at p1 + i (p2 - p1) / 256; where that is a whole pixel the palette shows the
    // field's colour there, give or take the field's stepwise hue.
    platform::gui::MemDC field(kW, kH);
    DrawColourField(field, kW, kH);
    PaletteTable t;
    ComputeUserPalette({0, 0}, {256, 128}, kW, kH, t);  // entry i at (i, i / 2)
    for (int i = 0; i < 256; i += 8) {
        const platform::gui::ColorRef f = field.GetPixel(i, i / 2);
        const Rgb3 c = Split(t[static_cast<size_t>(i)]);
        EXPECT_NEAR(c.r, platform::gui::RedOf(f), 6) << i;
        EXPECT_NEAR(c.g, platform::gui::GreenOf(f), 6) << i;
        EXPECT_NEAR(c.b, platform::gui::BlueOf(f), 6) << i;
    }
}

TEST(UserPalette, PointsOutsideTheFieldWrapOrKeepTheLastHue) {
    PaletteTable t;
    const int mid = kH / 2;
    // Just beyond the right edge: red turning to yellow again.
    ComputeUserPalette({kW, mid}, {kW + kW / 6, mid}, kW, kH, t);
    EXPECT_EQ(Split(t[0]), (Rgb3{255, 0, 0}));
    EXPECT_EQ(Split(t[128]).r, 255);
    EXPECT_GT(Split(t[128]).g, 100);
    // From inside to far beyond: x = i W / 64, so entry 85 is in segment 7 (drawn as 1) and
    // every later entry, in segment 8 and beyond, keeps its hue.
    ComputeUserPalette({0, mid}, {4 * kW, mid}, kW, kH, t);
    EXPECT_EQ(Split(t[85]), (Rgb3{7, 255, 0}));
    for (size_t i = 86; i < 256; ++i) EXPECT_EQ(t[i], t[85]) << i;
    // Everything far out from the first entry: black.
    ComputeUserPalette({-1000, mid}, {-2000, mid}, kW, kH, t);
    for (size_t i = 0; i < 256; ++i) EXPECT_EQ(t[i], 0u) << i;
    // Below the field: black; a field of no size gives black too.
    ComputeUserPalette({0, kH * 2}, {kW, kH * 2}, kW, kH, t);
    EXPECT_EQ(t[10], 0u);
    ComputeUserPalette({0, 0}, {10, 10}, 0, 0, t);
    EXPECT_EQ(t[10], 0u);
}

}  // namespace
}  // namespace ui::palette
