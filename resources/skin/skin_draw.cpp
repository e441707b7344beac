/*
 * Paints the skin's shapes into a memory bitmap using rectangle fills, single pixels and pen
 * lines. Shading comes from Mix, which blends two colours in 1/256 steps against the panel
 * palette. Key and Recess stack Ring calls on a rectangle and its one-pixel inset, and later fills
 * overwrite earlier ones. FillTriangle and FillDisc test pixel centres, so a disc may be centred
 * between pixels.
 */
#include "resources/skin/skin_draw.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace resources::skin {

using platform::gui::BlueOf;
using platform::gui::GreenOf;
using platform::gui::Pen;
using platform::gui::RedOf;

// Each channel is rounded to nearest: weight 0 returns a and 256 returns b exactly, and channels 0
// and 255 at weight 128 give (32640 + 128) >> 8 = 128.
ColorRef Mix(ColorRef a, ColorRef b, int w) {
    auto ch = [w](int x, int y) { return (x * (256 - w) + y * w + 128) >> 8; };
    return Rgb(ch(RedOf(a), RedOf(b)), ch(GreenOf(a), GreenOf(b)), ch(BlueOf(a), BlueOf(b)));
}

void FillGradientV(MemDC& dc, const Rect& r, ColorRef top, ColorRef bottom) {
    const int h = r.Height();
    for (int y = 0; y < h; ++y) {
        // The first row takes weight 0 and the last 256, so both end colours appear exactly; for h
        // = 5 the weights are 0, 64, 128, 192, 256.
        const int w = h > 1 ? (y * 256) / (h - 1) : 0;
        dc.FillRect(Rect{r.left, r.top + y, r.right, r.top + y + 1}, Mix(top, bottom, w));
    }
}

void Ring(MemDC& dc, const Rect& r, ColorRef tl, ColorRef br) {
    dc.FillRect(Rect{r.left, r.top, r.right, r.top + 1}, tl);
    dc.FillRect(Rect{r.left, r.top, r.left + 1, r.bottom}, tl);
    // This row is drawn after the left column and overwrites its lowest pixel, while the right
    // column starts a row down, so the top-right corner keeps topLeft.
    dc.FillRect(Rect{r.left, r.bottom - 1, r.right, r.bottom}, br);
    dc.FillRect(Rect{r.right - 1, r.top + 1, r.right, r.bottom}, br);
}

namespace {

Rect Inset(const Rect& r, int d) { return Rect{r.left + d, r.top + d, r.right - d, r.bottom - d}; }

struct KeyColours {
    ColorRef top, bottom, light, dark, sunkTop, sunkBottom, grey;
};

KeyColours ColoursOf(KeyTone tone) {
    if (tone == KeyTone::kLight)
        return {Rgb(196, 190, 168), Rgb(146, 141, 122), Rgb(236, 232, 214), Rgb(92, 88, 74),
                Rgb(128, 124, 106), Rgb(156, 151, 132), Rgb(118, 116, 108)};
    return {Rgb(76, 80, 87), Rgb(46, 49, 54), Rgb(110, 115, 123), Rgb(22, 23, 26),
            Rgb(26, 28, 31), Rgb(36, 38, 42), Rgb(42, 43, 45)};
}

}  // namespace

void Key(MemDC& dc, const Rect& r, KeyState state, KeyTone tone) {
    const KeyColours k = ColoursOf(tone);
    Ring(dc, r, colour::kOutline, colour::kOutline);
    const Rect in = Inset(r, 1);
    switch (state) {
        case KeyState::kUp:
            FillGradientV(dc, in, k.top, k.bottom);
            Ring(dc, in, k.light, k.dark);
            break;
        case KeyState::kDown:
            // Sunk: shadow along the top and left, the face darker and without its gloss.
            FillGradientV(dc, in, k.sunkTop, k.sunkBottom);
            // The top and left take the outline colour as a shadow and the lower-right edge sits
            // 96/256 of the way toward the light colour; the row under the top is half outline to
            // deepen the shadow.
            Ring(dc, in, colour::kOutline, Mix(k.sunkBottom, k.light, 96));
            dc.FillRect(Rect{in.left + 1, in.top + 1, in.right - 1, in.top + 2},
                        Mix(k.sunkTop, colour::kOutline, 128));
            break;
        case KeyState::kGrey:
            dc.FillRect(in, k.grey);
            Ring(dc, in, Mix(k.grey, k.light, 64), Mix(k.grey, k.dark, 64));
            break;
    }
}

void Recess(MemDC& dc, const Rect& r, ColorRef fill) {
    dc.FillRect(r, fill);
    // Dark along the top and left, the reverse of a raised key, so the field looks set into the
    // panel.
    Ring(dc, r, colour::kEdgeDark, colour::kEdgeLight);
    Ring(dc, Inset(r, 1), colour::kOutline, Mix(fill, colour::kEdgeLight, 64));
}

void FillTriangle(MemDC& dc, int x0, int y0, int x1, int y1, int x2, int y2, ColorRef c) {
    // Pixel centres inside all three edges (or on them) are filled.
    const int minX = std::min({x0, x1, x2}), maxX = std::max({x0, x1, x2});
    const int minY = std::min({y0, y1, y2}), maxY = std::max({y0, y1, y2});
    auto edge = [](double ax, double ay, double bx, double by, double px, double py) {
        return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    };
    // This is twice the signed area, and when it is negative the edge values are negated so either
    // vertex order fills. The three edge values always sum to it, so a degenerate triangle fills
    // only the centres on its line.
    const double area = edge(x0, y0, x1, y1, x2, y2);
    for (int y = minY; y <= maxY; ++y) {
        for (int x = minX; x <= maxX; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            double e0 = edge(x0, y0, x1, y1, px, py), e1 = edge(x1, y1, x2, y2, px, py),
                   e2 = edge(x2, y2, x0, y0, px, py);
            if (area < 0) { e0 = -e0; e1 = -e1; e2 = -e2; }
            if (e0 >= 0 && e1 >= 0 && e2 >= 0) dc.SetPixel(x, y, c);
        }
    }
}

void FillDisc(MemDC& dc, double cx, double cy, double r, ColorRef c) {
    for (int y = static_cast<int>(std::floor(cy - r)); y <= static_cast<int>(std::ceil(cy + r)); ++y)
        for (int x = static_cast<int>(std::floor(cx - r)); x <= static_cast<int>(std::ceil(cx + r)); ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            if (dx * dx + dy * dy <= r * r) dc.SetPixel(x, y, c);
        }
}

void LampBar(MemDC& dc, const Rect& r, bool lit, ColorRef litColour, ColorRef offColour) {
    if (!lit) {
        dc.FillRect(r, offColour);
        dc.FillRect(Rect{r.left, r.top, r.right, r.top + 1}, Mix(offColour, colour::kOutline, 128));
        return;
    }
    // A halo one pixel round the bar, then the bar with a near-white core line.
    const Rect halo{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
    // The halo reaches one pixel outside r on each side.
    dc.FillRect(halo, Mix(litColour, colour::kGround, 150));
    dc.FillRect(r, litColour);
    const int mid = r.top + r.Height() / 2;
    dc.FillRect(Rect{r.left + 1, mid, r.right - 1, mid + 1}, Mix(litColour, Rgb(255, 255, 255), 140));
}

void LampDisc(MemDC& dc, double cx, double cy, double r, bool lit, ColorRef litColour,
              ColorRef offColour) {
    if (!lit) {
        FillDisc(dc, cx, cy, r, Mix(offColour, colour::kOutline, 96));
        FillDisc(dc, cx, cy, r - 1, offColour);
        return;
    }
    FillDisc(dc, cx, cy, r + 1, Mix(litColour, colour::kGround, 150));
    FillDisc(dc, cx, cy, r, litColour);
    // For r = 3.5 the highlight centre moves 1.17 pixels up and left, and its radius is 1.4.
    FillDisc(dc, cx - r / 3, cy - r / 3, r / 2.5, Mix(litColour, Rgb(255, 255, 255), 160));
}

void Logo(MemDC& dc, int x, int y, int size, ColorRef ring, ColorRef wave) {
    const double c = size / 2.0, r = size / 2.0 - 1;
    FillDisc(dc, x + c, y + c, r, ring);
    // The ring is size / 10 wide but at least one pixel; for size 20 the discs have radii 9 and 7.
    FillDisc(dc, x + c, y + c, r - std::max(1.0, size / 10.0), Rgb(14, 15, 17));
    // One full period of a sine across the inner disc, two pixels thick.
    const int left = x + size / 5, right = x + size - size / 5;
    const double amp = size / 5.0;
    const Pen old = dc.SelectPen(wave);
    for (int t = 0; t <= 1; ++t) {
        for (int px = left; px <= right; ++px) {
            const double phase = 2 * std::numbers::pi * (px - left) / (right - left);
            // Subtracting the sine makes the first half-period rise, since y grows downward; for
            // size 20 the wave spans x + 4 to x + 16 with amplitude 4.
            const int py = static_cast<int>(std::lround(y + c - amp * std::sin(phase))) + t;
            if (px == left) dc.MoveTo(px, py); else dc.LineTo(px, py);
        }
        dc.LineTo(right + 1, static_cast<int>(std::lround(y + c)) + t);
    }
    dc.SelectPen(old);
}

}  // namespace resources::skin
