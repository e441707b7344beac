#include "ui/plot/slide_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

void SlideScale::UpdateTicks() {
    if (!(step > 0.0)) return;  // also refuses NaN, which would never leave the loop below
    double b = 1.0;
    double p = 1.0 / (1000.0 * step);  // bins per 0.001 unit
    while (p < 5.0) {
        p *= 10.0;
        b *= 10.0;
    }
    tickStep = 0.001 * b;
    ticksPerLabel = p < 10.0 ? 10 : p < 20.0 ? 5 : 2;
}

std::vector<SlideTick> SlideScale::Ticks() const {
    std::vector<SlideTick> ticks;
    if (!(step > 0.0) || !(tickStep > 0.0) || width <= 0) return ticks;
    const double half = (width / 2) * step;
    const double left = centre - half;
    const double right = centre + half;
    double f = std::floor(left / tickStep * 0.1) * tickStep * 10.0;
    // Ticks lie at least 5 columns apart and the first one at most 10 ticks left of the
    // range, so this bound is never reached unless the frequencies lose their precision.
    const int maxTicks = width + 32;
    for (int n = 0; f < right && n < maxTicks; ++n, f += tickStep) {
        const int column = width / 2 + static_cast<int>(std::trunc((f - centre) / step));
        ticks.push_back({column, n % ticksPerLabel == 0, f});
    }
    return ticks;
}

int LabelLeft(int column, int textWidth, int width) {
    return std::max(0, std::min(column - textWidth / 2, width - textWidth));
}

int MainLabelState(const SlideScale& s) {
    const double h = s.ticksPerLabel * s.tickStep;
    return h < 0.01 ? 3 : h < 0.1 ? 2 : h < 1.0 ? 1 : 0;
}

std::string MainLabelText(int state, double f) {
    char text[64];
    switch (state) {
        case 0: std::snprintf(text, sizeof text, "%.0f", f); break;
        case 1: std::snprintf(text, sizeof text, "%.1f", f); break;
        case 2: std::snprintf(text, sizeof text, "%.3f", std::fmod(f / 100.0, 1.0) * 100.0); break;
        default: std::snprintf(text, sizeof text, "%.3f", std::fmod(f / 1000.0, 1.0) * 1000.0); break;
    }
    return text;
}

std::string PassbandLabelText(const SlideScale& s, double f) {
    const double h = s.ticksPerLabel * s.tickStep;
    char text[64];
    std::snprintf(text, sizeof text, h < 0.1 ? "%.2f" : h < 1.0 ? "%.1f" : "%.0f", f);
    return text;
}
