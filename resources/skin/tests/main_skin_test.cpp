#include <gtest/gtest.h>

#include "resources/skin/skin_layout.h"
#include "resources/skin/skin_store.h"

namespace {

using platform::gui::MemDC;
using platform::gui::Rect;
using platform::gui::Rgb;
using namespace resources::skin;

// Counts pixels of r that differ from their neighbour along the given direction.
int Variations(const MemDC& skin, const Rect& r, bool alongX) {
    int count = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const bool first = alongX ? x == r.left : y == r.top;
            if (!first && skin.GetPixel(x, y) != (alongX ? skin.GetPixel(x - 1, y) : skin.GetPixel(x, y - 1)))
                ++count;
        }
    return count;
}

TEST(MainSkin, RegionsAreTheAnchorsDifferences) {
    // Spot checks of the derived sizes against the layout they come from.
    EXPECT_EQ(kRegion[0], (Size{177, 537}));
    EXPECT_EQ(kRegion[2], (Size{821, 271}));
    EXPECT_EQ(kRegion[6], (Size{367, 199}));
    EXPECT_EQ(kRegion[11], (Size{9, 199}));
    EXPECT_EQ(kRegion[13], (Size{8, 55}));
    EXPECT_EQ(kRegion[14], (Size{66, 29}));
}

TEST(MainSkin, StretchedRegionsAreUniformAlongTheirStretch) {
    const MemDC skin = LoadSkinBitmap(kMainSkin);
    ASSERT_EQ(skin.Width(), 1024);
    int checked = 0;
    for (int i = 0; i < 15; ++i) {
        const Stretch s = kRegionStretch[i];
        if (s == Stretch::kNone) continue;
        const Point o = kAnchor[kRegionOrigin[i]];
        const Rect r{o.x, o.y, o.x + kRegion[i].cx, o.y + kRegion[i].cy};
        if (s == Stretch::kAlongX || s == Stretch::kBoth) {
            EXPECT_EQ(Variations(skin, r, true), 0) << "S" << i << " varies along x";
        }
        if (s == Stretch::kAlongY || s == Stretch::kBoth) {
            EXPECT_EQ(Variations(skin, r, false), 0) << "S" << i << " varies along y";
        }
        ++checked;
    }
    EXPECT_EQ(checked, 8);
    // The right strip from P3 down to P6 is overpainted from the patch at P5 at every size, so
    // the skin's own pixels there match it.
    EXPECT_EQ(Variations(skin, Rect{998, 279, 1024, 323}, false), 0);
}

TEST(MainSkin, GroupCaptionsAreAmberOnTheDarkGround) {
    const MemDC skin = LoadSkinBitmap(kMainSkin);
    const auto amberIn = [&skin](const Rect& r) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += skin.GetPixel(x, y) == Rgb(196, 128, 0);
        return n;
    };
    // One box above each group of controls (attenuator, front end, reference level, scale,
    // span, steps, rate, source, bandwidth, averaging, blanker, AGC, detector, noise
    // reduction, volume, lists).
    const Rect boxes[] = {
        {5, 33, 90, 46},    {5, 79, 90, 92},    {5, 129, 90, 142},  {5, 169, 60, 182},
        {5, 270, 60, 283},  {5, 310, 60, 323},  {5, 350, 90, 363},  {5, 451, 90, 464},
        {5, 498, 60, 511},  {179, 372, 218, 385}, {437, 382, 490, 395}, {507, 382, 530, 395},
        {545, 437, 590, 450}, {907, 377, 946, 390}, {960, 382, 983, 395}, {992, 382, 1015, 395},
        {597, 442, 640, 455},
    };
    for (const Rect& r : boxes) EXPECT_GT(amberIn(r), 8) << r.left << "," << r.top;
    // The ground itself is dark.
    const auto ground = skin.GetPixel(600, 500);
    EXPECT_LT(platform::gui::RedOf(ground) + platform::gui::GreenOf(ground) + platform::gui::BlueOf(ground), 120);
}

}  // namespace
