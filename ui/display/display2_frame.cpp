// CDisplay2's frame: what the main spectrum worker does with each spectrum.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "ui/display/display.h"
#include "ui/display/display2.h"
#include "ui/display/level_scale.h"
#include "ui/display/marker_draw.h"

using namespace platform::gui;

void CDisplay2::OnSpectrum(const double* db, int n, double rateKHz) {
    (void)rateKHz;
    std::lock_guard frame(frameLock_);
    {
        std::lock_guard hold(plot_.PlotLock());
        // A spectrum of another size was computed before a resize that the queue has not caught
        // up with; it has no columns here.
        if (n != traces_[0].Count() || n == 0) return;
        converting_ = {hold_, pause_, function_, networkSource_, wfAgc_, brightness_, contrast_, levels_};
    }
    // The traces are converted beside the ones shown, without the plot's lock, and swapped in
    // under it (readers of the traces hold it).
    UpdateTrace(0, db);
    if (converting_.hold) UpdateTrace(1, db);
    {
        std::lock_guard hold(plot_.PlotLock());
        for (int row = 0; row < (converting_.hold ? 2 : 1); ++row) {
            SpectrumTrace& t = traces_[static_cast<size_t>(row)];
            t.values.swap(next_[static_cast<size_t>(row)].values);
            t.points.swap(next_[static_cast<size_t>(row)].points);
        }
        traces_[1].state = converting_.hold ? SpectrumTrace::kDrawn : SpectrumTrace::kHidden;
        if (!converting_.pause) measuredAt_ = ViewScale();
        ReadoutAndMarkers(converting_.levels.calibrationDb);
        KeepDrawnState();
    }
    DrawFrame(true);
}

void CDisplay2::UpdateTrace(int row, const double* db) {
    const SpectrumTrace& shown = traces_[static_cast<size_t>(row)];
    SpectrumTrace& t = next_[static_cast<size_t>(row)];
    const int n = shown.Count();
    if (t.Count() != n) t.Resize(n);
    if (converting_.pause) {
        std::copy(shown.values.begin(), shown.values.end(), t.values.begin());
    } else if (converting_.hold && row == 0) {
        for (int i = 0; i < n; ++i) {
            const auto k = static_cast<size_t>(i);
            t.values[k] = std::max(shown.values[k], db[i]);
        }
    } else {
        std::copy(db, db + n, t.values.begin());
    }
    const display::LevelSettings& l = converting_.levels;
    if (converting_.function == 1) LevelsToColours(t);
    else display::LevelsToRows(t, l.calibrationDb, height_, l.refLevel, l.refScaleIdx);
}

void CDisplay2::LevelsToColours(SpectrumTrace& t) {
    const double reference = EstimateNoiseFloor(t.values);
    for (int i = 0; i < t.Count(); ++i) {
        const auto k = static_cast<size_t>(i);
        t.points[k].y = display::TruncToInt(converting_.brightness + converting_.contrast * (t.values[k] - reference));
    }
}

double CDisplay2::EstimateNoiseFloor(std::span<const double> values) {
    const int n = static_cast<int>(values.size());
    int from = firstBin_, to = lastBin_;
    if (converting_.network && settings_->legacyServer.load() != 0) {
        from = (n - kLegacyServerBins) / 2;
        to = (n + kLegacyServerBins) / 2;
    }
    // A spectrum narrower than the legacy band is taken whole.
    from = std::clamp(from, 0, std::max(n - 1, 0));
    to = std::clamp(to, from, std::max(n - 1, 0));
    NoiseFloorHistogram::Inputs in;
    in.wfAgc = converting_.wfAgc;
    in.brightness = converting_.brightness;
    in.contrast = converting_.contrast;
    in.network = converting_.network;
    if (in.wfAgc == 200 && !in.network) {
        CTolvaneDsp* dsp = dsp_.load();
        in.dspNoiseFloor = dsp != nullptr ? dsp->GetNoiseFloor() : 0.0;
    }
    return histogram_.Estimate(values.subspan(static_cast<size_t>(from), static_cast<size_t>(to - from + 1)), in);
}

void CDisplay2::ReadoutAndMarkers(double calibration) {
    const SpectrumTrace& t = traces_[0];
    const int n = t.Count();
    auto inRange = [n](int b) { return b >= 0 && b < n; };
    const int px = plot_.PointerPos().x;
    if (px >= 0) {
        const int b = XToBin(px);
        if (!inRange(b)) {
            // The pointer is over a column without a bin (a plot wider than the spectrum).
            plot_.SetNoData(true);
        } else {
            const double value = t.values[static_cast<size_t>(b)];
            plot_.SetNoData(value <= SpectrumTrace::kNoDataDb);
            double level = calibration + value;
            if (!pause_) level = smoothedLevel_ + (level - smoothedLevel_) / 8.0;
            smoothedLevel_ = level;
            double best = -150.0;
            int peakColumn = px + 10, peakRow = 0;
            for (int x = std::max(px - 10, 0); x <= std::min(px + 9, width_ - 1); ++x) {
                const int bx = XToBin(x);
                if (!inRange(bx)) continue;
                if (t.values[static_cast<size_t>(bx)] > best) {
                    best = t.values[static_cast<size_t>(bx)];
                    peakColumn = x;
                    peakRow = t.points[static_cast<size_t>(bx)].y;
                }
            }
            readout_ = {t.points[static_cast<size_t>(b)].y, level, peakColumn, peakRow, calibration + best};
            plot_.SetReadout(readout_);
        }
    }
    // A marker reads only a bin the plot shows that holds a level: none beyond the plot (a
    // column the window no longer shows once it got smaller, whether the spectrum has a bin
    // there or not), none from an emptied trace, which a paused display keeps copying, and
    // none from a paused trace measured at another centre or span than the view's now (after
    // a retune under Pause, its bins would be read at frequencies they were not measured at;
    // back at its scale, it is read again). In delta mode markers 2..8 are differences to
    // marker 1, so they read nothing while it reads nothing.
    const bool sameScale = measuredAt_ == ViewScale();
    double freq1 = 0.0, level1 = 0.0;
    bool firstMeasured = false;
    for (int i = 0; i < markers_.Count(); ++i) {
        const int x = markers_.Column(i);
        const int b = XToBin(x);
        const bool relative = i > 0 && markers_.Delta() != 0;
        const bool shown = x >= 0 && x < width_;
        if (!shown || !sameScale || !t.HoldsLevel(b) || (relative && !firstMeasured)) {
            markers_.MarkUnmeasured(i);
            continue;
        }
        double freq = CopiedPixelToFreq(b);
        double level = calibration + t.values[static_cast<size_t>(b)];
        if (i == 0) {
            firstMeasured = true;
            freq1 = freq;
            level1 = level;
        } else if (relative) {
            freq -= freq1;
            level -= level1;
        }
        const int state = function_ == 1
                              ? (revWF_ ? MarkerList::kWaterfallBottom : MarkerList::kWaterfallTop)
                              : t.points[static_cast<size_t>(b)].y;
        markers_.SetMeasurement(i, state, freq, level);
    }
}

double CDisplay2::CopiedPixelToFreq(int b) const { return centreFreqKHz_ + viewOffset_ + (b - centre_) * step_; }

CPlotWnd::Readout CDisplay2::LastReadout() {
    std::lock_guard hold(plot_.PlotLock());
    return readout_;
}

void CDisplay2::KeepDrawnState() {
    drawn_.function = function_;
    drawn_.markers = markers_;
    drawn_.mkrUnits = mkrUnits_;
}

void CDisplay2::DrawPlot(MemDC& dc) {
    // The frame's own origin stays under the display's: the plot's row 0 may lie lower in it.
    const Point oldWindow = dc.SetWindowOrg(centre_, 0);
    const Point oldViewport = dc.SetViewportOrg(0, 0);
    dc.SetViewportOrg(oldViewport.x + width_ / 2, oldViewport.y);
    if (drawn_.function != 1) {
        // The usable bins, cut to the plot's columns with one bin to spare at each side, so the
        // lines that leave the plot are drawn as they would be in full.
        const int first = std::max(firstBin_, XToBin(0) - 1);
        const int last = std::min(lastBin_, XToBin(width_) + 1);
        traces_[1].Draw(dc, Pen{false, CDisplay::kGrey}, first, last);
        traces_[0].Draw(dc, Pen{false, CDisplay::kPale}, first, last);
    }
    dc.SetWindowOrg(oldWindow.x, oldWindow.y);
    dc.SetViewportOrg(oldViewport.x, oldViewport.y);
    const Pen pale{false, CDisplay::kPale};
    std::vector<Rect> drawn;
    display::DrawMarkers(drawn_.markers, CDisplay::kPale, pale, *font_, display::kTextLineHeight,
                         {0, 0, width_, height_}, drawn_.mkrUnits ? 1 : 0, dc, &drawn);
    for (const Rect& r : drawn) plot_.MarkOverWaterfall(r);
}

void CDisplay2::Repaint(bool newSpectrum) {
    std::lock_guard frame(frameLock_);
    {
        std::lock_guard hold(plot_.PlotLock());
        KeepDrawnState();
    }
    DrawFrame(newSpectrum);
}

void CDisplay2::DrawFrame(bool newSpectrum) {
    static constexpr ColorRef kColours[] = {CDisplay::kBackground};
    plot_.Draw(bar_, display::kDivisions, kColours, Pen{false, CDisplay::kGrid}, Pen{false, CDisplay::kOrange},
               Pen{false, CDisplay::kRed});
    DrawPlot(plot_.FrameDC());
    // The line goes into the ring after the frame has taken the ring's lines: it shows from
    // the next frame on.
    if (newSpectrum && drawn_.function == 1)
        plot_.AddWaterfallLine(XToBin(0), XToBin(width_), traces_[0].points);
    plot_.Blit();
}
