#pragma once
// MemDC: a memory bitmap with the drawing rules the display and skin code are written for.
// The bitmap is a QImage in RGB32 (0xFFRRGGBB); colours are given as 0x00BBGGRR (colorref.h).
//
// Rules kept exactly, because the plots and skins are laid out to the pixel:
//  - pens are 1 pixel wide; a line does not draw its last pixel, so a polyline draws every
//    vertex once but not its final point;
//  - rectangles and fills are exclusive at right and bottom;
//  - raster operation copy-pen or merge-pen (pen colour OR-ed into the pixel) for lines,
//    pixels and the pen outline of rectangles; fills always copy;
//  - logical (x, y) maps to device (x - window origin + viewport origin) for every operation
//    that takes destination coordinates;
//  - stretched copies pick the nearest source pixel, never smooth;
//  - text is never antialiased; its anchor follows the text-align flags (TextOut) or the
//    rectangle and format flags (DrawText).
// A MemDC is used by one thread at a time; it may be a worker thread (it touches no widget).

#include <QImage>

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/gui/colorref.h"
#include "platform/gui/wnd_types.h"

namespace platform::gui {

class GuiFont;

struct Pen {
    bool null = false;
    ColorRef color = 0;
};

struct Brush {
    bool null = false;
    ColorRef color = 0xFFFFFF;
};

// Raster operations of lines and pixels.
constexpr int kR2CopyPen = 13;
constexpr int kR2MergePen = 15;

// Text background modes.
constexpr int kTransparent = 1;
constexpr int kOpaque = 2;

// Text-align flags of TextOut: horizontal (left 0, right 2, centre 6) combined with vertical
// (top 0, bottom 8, baseline 24).
constexpr unsigned kTaLeft = 0;
constexpr unsigned kTaRight = 2;
constexpr unsigned kTaCenter = 6;
constexpr unsigned kTaTop = 0;
constexpr unsigned kTaBottom = 8;
constexpr unsigned kTaBaseline = 24;

// Format flags of DrawText.
constexpr unsigned kDtLeft = 0x00;
constexpr unsigned kDtCenter = 0x01;
constexpr unsigned kDtRight = 0x02;
constexpr unsigned kDtVCenter = 0x04;
constexpr unsigned kDtBottom = 0x08;
constexpr unsigned kDtSingleLine = 0x20;
constexpr unsigned kDtNoClip = 0x100;

enum class Edge {
    kEtched,  // sunken outer ring, raised inner ring: a groove
    kBump,    // raised outer ring, sunken inner ring: a ridge
};

class ShapedLine;  // one line of text shaped once, for measuring and drawing

class MemDC {
public:
    MemDC() = default;
    MemDC(int width, int height) { Create(width, height); }
    explicit MemDC(QImage image);

    // A new bitmap of width x height, black; drawing state is kept.
    void Create(int width, int height);
    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    QImage& Image() { return image_; }
    const QImage& Image() const { return image_; }

    // Drawing state; each setter returns what it replaces.
    Pen SelectPen(Pen pen);
    Pen SelectPen(ColorRef color) { return SelectPen(Pen{false, color}); }
    Brush SelectBrush(Brush brush);
    Brush SelectBrush(ColorRef color) { return SelectBrush(Brush{false, color}); }
    int SetRop2(int rop);
    Point SetWindowOrg(int x, int y);
    Point SetViewportOrg(int x, int y);
    const GuiFont* SelectFont(const GuiFont* font);
    ColorRef SetTextColor(ColorRef color);
    ColorRef SetBkColor(ColorRef color);
    int SetBkMode(int mode);
    unsigned SetTextAlign(unsigned align);

    // Lines with the current pen and raster operation; the end point is not drawn.
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Polyline(std::span<const Point> points);

    // Outline with the pen, inside with the brush; (left, top) inclusive, (right, bottom) not.
    void Rectangle(int left, int top, int right, int bottom);
    void FillRect(const Rect& r, ColorRef color);
    void SetPixel(int x, int y, ColorRef color);
    ColorRef GetPixel(int x, int y) const;  // logical coordinates; 0xFFFFFFFF outside

    // Copies of a source bitmap's rectangle (source coordinates are the source's pixels).
    void BitBlt(int x, int y, int w, int h, const MemDC& src, int sx, int sy);
    void StretchBlt(int x, int y, int w, int h, const MemDC& src, int sx, int sy, int sw, int sh);
    // dst = (src x alpha + dst x (255 - alpha)) / 255 per channel, rounded to nearest.
    void AlphaBlend(int x, int y, int w, int h, const MemDC& src, int sx, int sy, int sw, int sh,
                    int alpha);
    // 32-bit pixels 0x00RRGGBB, rows bottom-up (the first row in memory is drawn lowest).
    void SetDIBits32(int x, int y, int width, int height, const std::uint32_t* bits);

    void DrawEdge(const Rect& r, Edge edge);

    // Text in the selected font. TextOut anchors at (x, y) by the text-align flags;
    // DrawText places the text in r by its format flags and returns the text height.
    void TextOut(int x, int y, std::string_view text);
    int DrawText(std::string_view text, const Rect& r, unsigned format);
    Size GetTextExtent(std::string_view text) const;

private:
    void Plot(int dx, int dy, std::uint32_t pixel);  // device coordinates, with the ROP
    void FillDevice(int left, int top, int right, int bottom, std::uint32_t pixel);
    void DrawTextLine(int x, int baseline, const ShapedLine& line, int boxLeft, int boxTop,
                      const Rect* clip);
    int DevX(int x) const { return x - windowOrg_.x + viewportOrg_.x; }
    int DevY(int y) const { return y - windowOrg_.y + viewportOrg_.y; }

    QImage image_;
    Pen pen_;
    Brush brush_;
    int rop_ = kR2CopyPen;
    Point windowOrg_;
    Point viewportOrg_;
    Point current_;
    const GuiFont* font_ = nullptr;
    ColorRef textColor_ = 0;
    ColorRef bkColor_ = 0xFFFFFF;
    int bkMode_ = kOpaque;
    unsigned textAlign_ = kTaLeft | kTaTop;
};

}  // namespace platform::gui
