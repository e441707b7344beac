/*
 * Sizes, empties and draws one trace. Resize always ends in Reset, so after any call every bin
 * reads kNoLevelDb at row kNoRow until it is filled again.
 */
#include "ui/display/spectrum_trace.h"

#include <algorithm>
#include <span>

void SpectrumTrace::Resize(int n) {
    n = std::max(n, 0);
    if (n != count_) {
        // Fresh arrays of exactly n, so a smaller size gives its memory back.
        points = std::vector<platform::gui::Point>(static_cast<size_t>(n));
        values = std::vector<double>(static_cast<size_t>(n));
        count_ = n;
    }
    Reset();
}

void SpectrumTrace::Reset() {
    for (int i = 0; i < count_; ++i) {
        points[static_cast<size_t>(i)] = {i, kNoRow};
        values[static_cast<size_t>(i)] = kNoLevelDb;
    }
}

void SpectrumTrace::Draw(platform::gui::MemDC& dc, platform::gui::Pen pen, int first, int last) const {
    first = std::max(first, 0);
    last = std::min(last, count_ - 1);
    // Clamping comes first, so a range wholly outside the trace, or an empty trace where last
    // becomes -1, draws nothing.
    if (state == kHidden || last < first) return;
    const platform::gui::Pen old = dc.SelectPen(pen);
    dc.Polyline(std::span(points).subspan(static_cast<size_t>(first), static_cast<size_t>(last - first + 1)));
    dc.SelectPen(old);
}
