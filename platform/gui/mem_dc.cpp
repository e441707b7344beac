#include "platform/gui/mem_dc.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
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

// Per channel round((src x a + dst x (255 - a)) / 255). For t up to 255 x 255 + 128,
// (t + (t >> 8)) >> 8 is t / 255 rounded; red and blue share one 32-bit word (16-bit lanes that
// cannot carry into each other), green takes another, so there is no division.
std::uint32_t BlendPixel(std::uint32_t s, std::uint32_t d, std::uint32_t a, std::uint32_t na) {
    std::uint32_t rb = (s & 0x00FF00FFu) * a + (d & 0x00FF00FFu) * na + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    std::uint32_t g = ((s >> 8) & 0xFFu) * a + ((d >> 8) & 0xFFu) * na + 0x80u;
    g = ((g + (g >> 8)) >> 8) & 0xFFu;
    return 0xFF000000u | rb | (g << 8);
}

// BlendPixel over a run, four pixels at a time with SSE2 (the x86-64 baseline) in 16-bit
// lanes; the same arithmetic, so the same results.
void BlendRun(std::uint32_t* __restrict d, const std::uint32_t* __restrict s, int n, std::uint32_t a,
              std::uint32_t na) {
    const __m128i va = _mm_set1_epi16(static_cast<short>(a));
    const __m128i vna = _mm_set1_epi16(static_cast<short>(na));
    const __m128i round = _mm_set1_epi16(128);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        auto half = [&](__m128i s16, __m128i d16) {
            __m128i t = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(s16, va), _mm_mullo_epi16(d16, vna)), round);
            return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
        };
        const __m128i lo = half(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero));
        const __m128i hi = half(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
    }
    for (; i < n; ++i) d[i] = BlendPixel(s[i], d[i], a, na);
}

// Destination columns (or rows) [first, last) of a copy of size n at device position d0 that
// fall inside the bitmap's extent, with the source index of each, or -1 outside the source.
struct Span {
    int first = 0;
    int last = 0;
    std::vector<int> source;  // indexed by destination offset i - first
};

Span MapSpan(int d0, int n, int extent, int s0, int sn, int sourceExtent) {
    Span span;
    span.first = std::clamp(-d0, 0, n);
    span.last = std::clamp(extent - d0, span.first, n);
    span.source.resize(static_cast<std::size_t>(span.last - span.first));
    for (int i = span.first; i < span.last; ++i) {
        const int si = s0 + (n == sn ? i : SourceIndex(i, sn, n));
        span.source[static_cast<std::size_t>(i - span.first)] = (si >= 0 && si < sourceExtent) ? si : -1;
    }
    return span;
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
    if (adx == 0 && ady == 0) return;
    // The bitmap's rows are looked up once per line, not once per pixel: the plots draw
    // lines the full height of a large bitmap every frame.
    uchar* const bits = image_.bits();
    const qsizetype stride = image_.bytesPerLine();
    const int width = image_.width(), height = image_.height();
    const bool merge = rop_ == kR2MergePen;
    auto plotAt = [&](int px, int py, std::uint32_t value) {
        if (px < 0 || py < 0 || px >= width || py >= height) return;
        auto* at = reinterpret_cast<std::uint32_t*>(bits + py * stride) + px;
        *at = merge ? *at | value : value;
    };
    if (adx >= ady) {
        int err = adx / 2;
        for (int i = 0; i < adx; ++i) {
            plotAt(x0, y0, pixel);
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
            plotAt(x0, y0, pixel);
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
    if (w <= 0 || h <= 0 || src.image_.isNull()) return;
    const int dx0 = DevX(x), dy0 = DevY(y);
    // Clip to both bitmaps; rows then copy as whole runs.
    const int left = std::max({0, -dx0, -sx}), right = std::min({w, image_.width() - dx0, src.Width() - sx});
    const int top = std::max({0, -dy0, -sy}), bottom = std::min({h, image_.height() - dy0, src.Height() - sy});
    if (left >= right || top >= bottom) return;
    const std::size_t bytes = static_cast<std::size_t>(right - left) * 4;
    if (&src == this) {
        // Overlapping rows of one bitmap: copy in the order that reads each row before it is
        // overwritten.
        const bool down = dy0 > sy;
        for (int k = 0; k < bottom - top; ++k) {
            const int j = down ? bottom - 1 - k : top + k;
            std::memmove(image_.scanLine(dy0 + j) + 4 * (dx0 + left), image_.constScanLine(sy + j) + 4 * (sx + left), bytes);
        }
        return;
    }
    for (int j = top; j < bottom; ++j)
        std::memcpy(image_.scanLine(dy0 + j) + 4 * (dx0 + left), src.image_.constScanLine(sy + j) + 4 * (sx + left), bytes);
}

// Nearest source pixel: the one under the centre of each destination pixel, column
// sx + ((2i + 1) x sw) / (2w) for destination column i (rows alike). Equal sizes copy exactly;
// other sizes repeat or drop whole pixels, never mix them.
void MemDC::StretchBlt(int x, int y, int w, int h, const MemDC& src, int sx, int sy, int sw, int sh) {
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0 || src.image_.isNull()) return;
    if (w == sw && h == sh && &src != this) return BitBlt(x, y, w, h, src, sx, sy);
    const int dx0 = DevX(x), dy0 = DevY(y);
    const Span cols = MapSpan(dx0, w, image_.width(), sx, sw, src.Width());
    const Span rows = MapSpan(dy0, h, image_.height(), sy, sh, src.Height());
    const QImage source = &src == this ? image_.copy() : src.image_;  // reads must not see writes
    for (int j = rows.first; j < rows.last; ++j) {
        const int syj = rows.source[static_cast<std::size_t>(j - rows.first)];
        if (syj < 0) continue;
        auto* drow = reinterpret_cast<std::uint32_t*>(image_.scanLine(dy0 + j)) + dx0;
        const auto* srow = reinterpret_cast<const std::uint32_t*>(source.constScanLine(syj));
        for (int i = cols.first; i < cols.last; ++i) {
            const int sxi = cols.source[static_cast<std::size_t>(i - cols.first)];
            if (sxi >= 0) drow[i] = srow[sxi] | 0xFF000000u;
        }
    }
}

void MemDC::AlphaBlend(int x, int y, int w, int h, const MemDC& src, int sx, int sy, int sw, int sh,
                       int alpha) {
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0 || src.image_.isNull()) return;
    alpha = std::clamp(alpha, 0, 255);
    const std::uint32_t a = static_cast<std::uint32_t>(alpha), na = 255 - a;
    const int dx0 = DevX(x), dy0 = DevY(y);
    const QImage source = &src == this ? image_.copy() : src.image_;
    if (w == sw && h == sh) {
        // Same size (the overlay's case): straight runs, clipped to both bitmaps once.
        const int left = std::max({0, -dx0, -sx}), right = std::min({w, image_.width() - dx0, src.Width() - sx});
        const int top = std::max({0, -dy0, -sy}), bottom = std::min({h, image_.height() - dy0, src.Height() - sy});
        for (int j = top; j < bottom; ++j) {
            std::uint32_t* __restrict drow = reinterpret_cast<std::uint32_t*>(image_.scanLine(dy0 + j)) + dx0;
            const std::uint32_t* __restrict srow =
                reinterpret_cast<const std::uint32_t*>(source.constScanLine(sy + j)) + sx;
            BlendRun(drow + left, srow + left, right - left, a, na);
        }
        return;
    }
    const Span cols = MapSpan(dx0, w, image_.width(), sx, sw, src.Width());
    const Span rows = MapSpan(dy0, h, image_.height(), sy, sh, src.Height());
    for (int j = rows.first; j < rows.last; ++j) {
        const int syj = rows.source[static_cast<std::size_t>(j - rows.first)];
        if (syj < 0) continue;
        auto* drow = reinterpret_cast<std::uint32_t*>(image_.scanLine(dy0 + j)) + dx0;
        const auto* srow = reinterpret_cast<const std::uint32_t*>(source.constScanLine(syj));
        for (int i = cols.first; i < cols.last; ++i) {
            const int sxi = cols.source[static_cast<std::size_t>(i - cols.first)];
            if (sxi < 0) continue;
            drow[i] = BlendPixel(srow[sxi], drow[i], a, na);
        }
    }
}

void MemDC::SetDIBits32(int x, int y, int width, int height, const std::uint32_t* bits) {
    if (width <= 0 || height <= 0 || !bits) return;
    const int dx0 = DevX(x), dy0 = DevY(y);
    const int left = std::clamp(-dx0, 0, width), right = std::clamp(image_.width() - dx0, left, width);
    for (int r = 0; r < height; ++r) {
        const int dy = dy0 + height - 1 - r;  // memory row r is the r-th row from the bottom
        if (dy < 0 || dy >= image_.height()) continue;
        auto* drow = reinterpret_cast<std::uint32_t*>(image_.scanLine(dy)) + dx0;
        const std::uint32_t* srow = bits + static_cast<std::size_t>(r) * width;
        for (int i = left; i < right; ++i) drow[i] = srow[i] | 0xFF000000u;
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
