#include "ui/palette/user_palette.h"

#include <algorithm>
#include <cmath>

namespace ui::palette {

namespace {

using platform::gui::MemDC;
using platform::gui::Point;

int Clamp255(double v) { return static_cast<int>(std::clamp(v, 0.0, 255.0)); }

// One channel c (0..255) at row y of a field whose middle row is half: white at the top, c at
// the middle, black at the bottom. Truncates as the field is drawn.
double Shade(double c, double y, double half) {
    if (y < half) return 256.0 - std::trunc((256.0 - c) * y / half);
    return std::trunc(c * (1.0 - (y - half) / half));
}

}  // namespace

void DrawColourField(MemDC& dc, int w, int h) {
    if (w < 6 || h < 2) return;
    const int segment = w / 6;  // columns per hue segment
    const double step = 255.0 / segment;
    const double half = h / 2;
    double rgb[3] = {255.0, 0.0, 0.0};
    // Which channel each segment moves, and which way: green up, red down, blue up, green down,
    // red up, blue down.
    constexpr int kChannel[6] = {1, 0, 2, 1, 0, 2};
    constexpr double kSign[6] = {1, -1, 1, -1, 1, -1};
    int s = 0;
    for (int x = 0; x < w; ++x) {
        if (x > segment * (s + 1) && s < 5) ++s;
        for (int y = 0; y < h; ++y) {
            int c[3];
            for (int k = 0; k < 3; ++k) c[k] = Clamp255(Shade(std::trunc(rgb[k]), y, half));
            dc.SetPixel(x, y, platform::gui::Rgb(c[0], c[1], c[2]));
        }
        double& ch = rgb[kChannel[s]];
        ch = std::clamp(ch + kSign[s] * step, 0.0, 255.0);
    }
}

void ComputeUserPalette(Point p1, Point p2, int w, int h, PaletteTable& out) {
    if (w <= 0 || h < 2) {  // no field to sample
        out.fill(0);
        return;
    }
    const double half = h / 2;
    const double sixth = w / 6.0;
    double hue[3] = {0.0, 0.0, 0.0};  // kept from the previous entry when a column is far out
    for (int i = 0; i < 256; ++i) {
        const double x = p1.x + i * (static_cast<double>(p2.x) - p1.x) / 256.0;
        const double y = p1.y + i * (static_cast<double>(p2.y) - p1.y) / 256.0;
        const double d = std::trunc(x * 6.0 / w);
        const double e = (x - d * sixth) * 6.0 / w;  // 0..1 inside the segment
        const double up = std::trunc(e * 255.0);
        const double down = std::trunc((1.0 - e) * 255.0);
        const int segment = d >= 0.0 && d <= 7.0 ? static_cast<int>(d) % 6 : -1;
        if (segment >= 0) {
            const double rgb[6][3] = {{255, up, 0},   {down, 255, 0}, {0, 255, up},
                                      {0, down, 255}, {up, 0, 255},   {255, 0, down}};
            std::copy_n(rgb[segment], 3, hue);
        }
        int c[3];
        for (int k = 0; k < 3; ++k) c[k] = Clamp255(Shade(hue[k], y, half));
        out[static_cast<size_t>(i)] = (static_cast<std::uint32_t>(c[0]) << 16) |
                                      (static_cast<std::uint32_t>(c[1]) << 8) |
                                      static_cast<std::uint32_t>(c[2]);
    }
}

}  // namespace ui::palette
