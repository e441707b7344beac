#pragma once
// The main window's 1024 x 620 skin (bitmap 422) is laid out on sixteen anchor points; the
// fifteen regions between them are what the window copies or stretches when it is resized.
// Regions that the window stretches must be uniform along the stretch direction, or a wide
// window would smear whatever was drawn there.

#include "platform/gui/wnd_types.h"

namespace resources::skin {

using platform::gui::Point;
using platform::gui::Size;

constexpr int kMainSkinWidth = 1024;
constexpr int kMainSkinHeight = 620;

constexpr Point kAnchor[16] = {
    {177, 0},   {177, 28},  {998, 28},  {998, 279}, {177, 299}, {998, 299},
    {177, 323}, {177, 366}, {535, 366}, {544, 366}, {0, 537},   {0, 548},
    {0, 565},   {1016, 565}, {945, 567}, {1011, 596},
};

namespace detail {
constexpr const Point* P = kAnchor;
}  // namespace detail

// Region sizes S0..S14; region i starts at the anchor named in kRegionOrigin[i].
constexpr Size kRegion[15] = {
    {detail::P[0].x, detail::P[10].y},                                       // S0 left column
    {kMainSkinWidth - detail::P[0].x, detail::P[1].y - detail::P[0].y},     // S1 title band
    {detail::P[2].x - detail::P[1].x, detail::P[4].y - detail::P[1].y},     // S2 display area
    {kMainSkinWidth - detail::P[2].x, detail::P[3].y - detail::P[2].y},     // S3 right strip
    {detail::P[2].x - detail::P[4].x, detail::P[6].y - detail::P[4].y},     // S4 button row
    {kMainSkinWidth - detail::P[6].x, detail::P[7].y - detail::P[6].y},     // S5 mode band
    {detail::P[9].x - detail::P[6].x, detail::P[12].y - detail::P[7].y},    // S6 lower left
    {kMainSkinWidth - detail::P[9].x, detail::P[12].y - detail::P[9].y},    // S7 lower right
    {detail::P[0].x - detail::P[11].x, detail::P[12].y - detail::P[11].y},  // S8
    {detail::P[13].x - detail::P[12].x, kMainSkinHeight - detail::P[12].y}, // S9 bottom band
    {detail::P[0].x - detail::P[10].x, detail::P[11].y - detail::P[10].y},  // S10 left filler
    {detail::P[9].x - detail::P[8].x, detail::P[12].y - detail::P[8].y},    // S11 9-pixel gap
    {kMainSkinWidth - detail::P[5].x, detail::P[6].y - detail::P[5].y},     // S12 patch at P5
    {kMainSkinWidth - detail::P[13].x, kMainSkinHeight - detail::P[13].y},  // S13 corner
    {detail::P[15].x - detail::P[14].x, detail::P[15].y - detail::P[14].y}, // S14 patch at P14
};

// The anchor each region is taken from in the skin.
constexpr int kRegionOrigin[15] = {0, 0, 1, 2, 4, 6, 7, 9, 11, 12, 10, 8, 5, 13, 14};

// How the resizing window treats a region taken from the skin.
enum class Stretch { kNone, kAlongX, kAlongY, kBoth };
constexpr Stretch kRegionStretch[15] = {
    Stretch::kNone,   Stretch::kAlongX, Stretch::kBoth,   Stretch::kNone,   Stretch::kAlongX,
    Stretch::kAlongX, Stretch::kNone,   Stretch::kNone,   Stretch::kNone,   Stretch::kNone,
    Stretch::kAlongY, Stretch::kAlongX, Stretch::kAlongY, Stretch::kNone,   Stretch::kBoth,
};

}  // namespace resources::skin
