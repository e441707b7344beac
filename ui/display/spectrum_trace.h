#pragma once
// SpectrumTrace: one trace of a spectrum display. Bin i keeps its last level in dB (values) and
// the point it is drawn at (points: x = bin index, y = plot row, or the colour index of a
// waterfall line).
//
// Threads: resized and reset on the GUI thread while the feeding spectrum queue is locked;
// filled and drawn on that queue's worker.

#include <vector>

#include "platform/gui/mem_dc.h"

class SpectrumTrace {
public:
    static constexpr int kDrawn = 0;
    static constexpr int kHidden = 3;
    // Levels of a bin that has not been received yet, and the row it is drawn at.
    static constexpr double kNoLevelDb = -500.0;
    static constexpr int kNoRow = 500;
    // A level at or below this is no measurement: a bin not received since the trace was last
    // emptied (which a paused display goes on copying).
    static constexpr double kNoDataDb = -499.0;

    // N bins: new arrays when N differs from Count(), then Reset. N = 0 releases them.
    void Resize(int n);
    // Every point to (i, 500), every value to -500 dB.
    void Reset();
    // One polyline through points[first..last] with pen, the pen restored afterwards; nothing
    // while hidden or when the range (cut to the trace) holds no point.
    void Draw(platform::gui::MemDC& dc, platform::gui::Pen pen, int first, int last) const;

    int Count() const { return count_; }
    // Bin i lies on the trace and holds a measured level.
    bool HoldsLevel(int i) const {
        return i >= 0 && i < count_ && values[static_cast<size_t>(i)] > kNoDataDb;
    }
    int state = kHidden;
    std::vector<platform::gui::Point> points;
    std::vector<double> values;

private:
    int count_ = 0;
};
