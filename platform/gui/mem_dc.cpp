#include "platform/gui/mem_dc.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace platform::gui {
namespace {

// Greys of raised and sunken edges (0x00BBGGRR).
constexpr ColorRef kEdgeHighlight = 0xFFFFFF;
constexpr ColorRef kEdgeLight = 0xE3E3E3;
constexpr ColorRef kEdgeShadow = 0xA0A0A0;
constexpr ColorRef kEdgeDarkShadow = 0x696969;

int SourceIndex(int i, int srcSize, int dstSize) {
    return static_cast<int>((2LL * i + 1) * srcSize / (2LL * dstSize));
}

std::uint8_t BlendChannel(int src, int dst, int alpha) {
    return static_cast<std::uint8_t>((src * alpha + dst * (255 - alpha) + 127) / 255);
}

}  // namespace

MemDC::MemDC(QImage image) : image_(std::move(image)) {
    if (image_.format() != QImage::Format_RGB32) image_ = image_.convertToFormat(QImage::Format_RGB32);
}

void MemDC::Create(int width, int height) {
    image_ = QImage(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    image_.fill(0xFF000000u);
}

Pen MemDC::SelectPen(Pen pen) { return std::exchange(pen_, pen); }
Brush MemDC::SelectBrush(Brush brush) { return std::exchange(brush_, brush); }
int MemDC::SetRop2(int rop) { return std::exchange(rop_, rop); }
Point MemDC::SetWindowOrg(int x, int y) { return std::exchange(windowOrg_, Point{x, y}); }
Point MemDC::SetViewportOrg(int x, int y) { return std::exchange(viewportOrg_, Point{x, y}); }
const GuiFont* MemDC::SelectFont(const GuiFont* font) { return std::exchange(font_, font); }
ColorRef MemDC::SetTextColor(ColorRef color) { return std::exchange(textColor_, color); }
ColorRef MemDC::SetBkColor(ColorRef color) { return std::exchange(bkColor_, color); }
int MemDC::SetBkMode(int mode) { return std::exchange(bkMode_, mode); }
unsigned MemDC::SetTextAlign(unsigned align) { return std::exchange(textAlign_, align); }

void MemDC::Plot(int dx, int dy, std::uint32_t pixel) {
    if (dx < 0 || dy < 0 || dx >= image_.width() || dy >= image_.height()) return;
    auto* row = reinterpret_cast<std::uint32_t*>(image_.scanLine(dy));
    if (rop_ == kR2MergePen)
        row[dx] |= pixel;
    else
        row[dx] = pixel;
}

void MemDC::FillDevice(int left, int top, int right, int bottom, std::uint32_t pixel) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, image_.width());
    bottom = std::min(bottom, image_.height());
    for (int y = top; y < bottom; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image_.scanLine(y));
        std::fill(row + left, row + std::max(left, right), pixel);
    }
}

void MemDC::MoveTo(int x, int y) { current_ = {x, y}; }

// Bresenham along the major axis; max(|dx|, |dy|) pixels, the end point excluded.
void MemDC::LineTo(int x, int y) {
    const Point from = current_;
    current_ = {x, y};
    if (pen_.null) return;
    const std::uint32_t pixel = PixelOf(pen_.color);
    int x0 = DevX(from.x), y0 = DevY(from.y);
    const int x1 = DevX(x), y1 = DevY(y);
    const int adx = std::abs(x1 - x0), ady = std::abs(y1 - y0);
    const int sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
    if (adx >= ady) {
        int err = adx / 2;
        for (int i = 0; i < adx; ++i) {
            Plot(x0, y0, pixel);
            x0 += sx;
            err -= ady;
            if (err < 0) {
                y0 += sy;
                err += adx;
            }
        }
    } else {
        int err = ady / 2;
        for (int i = 0; i < ady; ++i) {
            Plot(x0, y0, pixel);
            y0 += sy;
            err -= adx;
            if (err < 0) {
                x0 += sx;
                err += ady;
            }
        }
    }
}

void MemDC::Polyline(std::span<const Point> points) {
    if (points.empty()) return;
    const Point saved = current_;
    MoveTo(points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i) LineTo(points[i].x, points[i].y);
    current_ = saved;  // a polyline leaves the current position where it was
}

void MemDC::Rectangle(int left, int top, int right, int bottom) {
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    if (!brush_.null)
        FillDevice(DevX(left), DevY(top), DevX(right), DevY(bottom), PixelOf(brush_.color));
    if (pen_.null || right - left < 1 || bottom - top < 1) return;
    const Point saved = current_;
    const Point ring[] = {{left, top}, {right - 1, top}, {right - 1, bottom - 1}, {left, bottom - 1}, {left, top}};
    MoveTo(ring[0].x, ring[0].y);
    for (int i = 1; i < 5; ++i) LineTo(ring[i].x, ring[i].y);
    // A 1-pixel-wide or -high rectangle closes on its start point; draw it once.
    if (right - left == 1 || bottom - top == 1) Plot(DevX(left), DevY(top), PixelOf(pen_.color));
    current_ = saved;
}

void MemDC::FillRect(const Rect& r, ColorRef color) {
    FillDevice(DevX(r.left), DevY(r.top), DevX(r.right), DevY(r.bottom), PixelOf(color));
}

void MemDC::SetPixel(int x, int y, ColorRef color) {
    const int saved = std::exchange(rop_, kR2CopyPen);
    Plot(DevX(x), DevY(y), PixelOf(color));
    rop_ = saved;
}

ColorRef MemDC::GetPixel(int x, int y) const {
    const int dx = DevX(x), dy = DevY(y);
    if (dx < 0 || dy < 0 || dx >= image_.width() || dy >= image_.height()) return 0xFFFFFFFFu;
    return ColorOfPixel(reinterpret_cast<const std::uint32_t*>(image_.constScanLine(dy))[dx]);
}

void MemDC::BitBlt(int x, int y, int w, int h, const MemDC& src, int sx, int sy) {
    StretchBlt(x, y, w, h, src, sx, sy, w, h);
}

// Nearest source pixel: the one under the centre of each destination pixel, column
// sx + ((2i + 1) x sw) / (2w) for destination column i (rows alike). Equal sizes copy exactly;
// other sizes repeat or drop whole pixels, never mix them.
void MemDC::StretchBlt(int x, int y, int w, int h, const MemDC& src, int sx, int sy, int sw, int sh) {
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0 || src.image_.isNull()) return;
    const int dx0 = DevX(x), dy0 = DevY(y);
    for (int j = 0; j < h; ++j) {
        const int dy = dy0 + j;
        const int syj = sy + SourceIndex(j, sh, h);
        if (dy < 0 || dy >= image_.height() || syj < 0 || syj >= src.Height()) continue;
        auto* drow = reinterpret_cast<std::uint32_t*>(image_.scanLine(dy));
        const auto* srow = reinterpret_cast<const std::uint32_t*>(src.image_.constScanLine(syj));
        for (int i = 0; i < w; ++i) {
            const int dx = dx0 + i;
            const int sxi = sx + SourceIndex(i, sw, w);
            if (dx < 0 || dx >= image_.width() || sxi < 0 || sxi >= src.Width()) continue;
            drow[dx] = srow[sxi] | 0xFF000000u;
        }
    }
}

void MemDC::AlphaBlend(int x, int y, int w, int h, const MemDC& src, int sx, int sy, int sw, int sh,
                       int alpha) {
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0 || src.image_.isNull()) return;
    alpha = std::clamp(alpha, 0, 255);
    const int dx0 = DevX(x), dy0 = DevY(y);
    for (int j = 0; j < h; ++j) {
        const int dy = dy0 + j;
        const int syj = sy + SourceIndex(j, sh, h);
        if (dy < 0 || dy >= image_.height() || syj < 0 || syj >= src.Height()) continue;
        auto* drow = reinterpret_cast<std::uint32_t*>(image_.scanLine(dy));
        const auto* srow = reinterpret_cast<const std::uint32_t*>(src.image_.constScanLine(syj));
        for (int i = 0; i < w; ++i) {
            const int dx = dx0 + i;
            const int sxi = sx + SourceIndex(i, sw, w);
            if (dx < 0 || dx >= image_.width() || sxi < 0 || sxi >= src.Width()) continue;
            const std::uint32_t s = srow[sxi], d = drow[dx];
            const std::uint32_t r = BlendChannel((s >> 16) & 0xFF, (d >> 16) & 0xFF, alpha);
            const std::uint32_t g = BlendChannel((s >> 8) & 0xFF, (d >> 8) & 0xFF, alpha);
            const std::uint32_t b = BlendChannel(s & 0xFF, d & 0xFF, alpha);
            drow[dx] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
}

void MemDC::SetDIBits32(int x, int y, int width, int height, const std::uint32_t* bits) {
    if (width <= 0 || height <= 0 || !bits) return;
    const int dx0 = DevX(x), dy0 = DevY(y);
    for (int r = 0; r < height; ++r) {
        const int dy = dy0 + height - 1 - r;  // memory row r is the r-th row from the bottom
        if (dy < 0 || dy >= image_.height()) continue;
        auto* drow = reinterpret_cast<std::uint32_t*>(image_.scanLine(dy));
        const std::uint32_t* srow = bits + static_cast<std::size_t>(r) * width;
        for (int i = 0; i < width; ++i) {
            const int dx = dx0 + i;
            if (dx >= 0 && dx < image_.width()) drow[dx] = srow[i] | 0xFF000000u;
        }
    }
}

// Two rings: the outer one at r, the inner one a pixel inside. Each ring draws its top and
// left sides in one grey and its bottom and right sides in another; the bottom-right sides
// own both far corners.
void MemDC::DrawEdge(const Rect& r, Edge edge) {
    struct Ring { ColorRef topLeft, bottomRight; };
    const Ring outer = edge == Edge::kEtched ? Ring{kEdgeShadow, kEdgeHighlight}
                                             : Ring{kEdgeLight, kEdgeDarkShadow};
    const Ring inner = edge == Edge::kEtched ? Ring{kEdgeHighlight, kEdgeShadow}
                                             : Ring{kEdgeShadow, kEdgeLight};
    auto ring = [&](int l, int t, int rr, int b, const Ring& c) {
        if (rr - l < 1 || b - t < 1) return;
        const std::uint32_t tl = PixelOf(c.topLeft), br = PixelOf(c.bottomRight);
        FillDevice(DevX(l), DevY(t), DevX(rr - 1), DevY(t + 1), tl);
        FillDevice(DevX(l), DevY(t), DevX(l + 1), DevY(b - 1), tl);
        FillDevice(DevX(l), DevY(b - 1), DevX(rr), DevY(b), br);
        FillDevice(DevX(rr - 1), DevY(t), DevX(rr), DevY(b), br);
    };
    ring(r.left, r.top, r.right, r.bottom, outer);
    ring(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1, inner);
}

}  // namespace platform::gui
