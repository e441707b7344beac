#include "ui/plot/plot_wnd2.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

using namespace platform::gui;

namespace {

// The tick covers columns 0..9 of the labelled row; the text starts two columns after it, so
// that no font's first digit can meet the tick, whatever its internal leading.
constexpr int kTickEnd = 10;  // exclusive
constexpr int kTextLeft = kTickEnd + 2;

constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;

std::uint32_t* Row(QImage& image, int y) { return reinterpret_cast<std::uint32_t*>(image.scanLine(y)); }
const std::uint32_t* Row(const QImage& image, int y) {
    return reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
}

}  // namespace

bool CPlotWnd2::Create(Point origin, Size size, Wnd* parent, PlotDisplay2* display, int id) {
    if (!CreatePlot(origin, size, parent, display, id)) return false;
    labelFont_ = std::make_unique<GuiFont>(GuiFont::Create(11, 0, 500, "verdana"));
    textFont_ = std::make_unique<GuiFont>(GuiFont::CreatePoint(68, "Verdana"));
    std::lock_guard hold(lock_);
    size0_ = size;
    viewCentre_ = size.cx / 2;
    MakeBitmaps(size.cx, size.cy);
    return true;
}

bool CPlotWnd2::CreateInRect(const Rect& r, Wnd* parent, PlotDisplay2* display, int id) {
    return Create({r.left, r.top}, {r.right - r.left + 1, r.bottom - r.top + 1}, parent, display, id);
}

void CPlotWnd2::MakeBitmaps(int w, int h) {
    // Each frame holds the ring twice over, so that any H rows in ring order lie in one piece.
    MakeFrames(w, h, 2 * h);
    ring_.Create(w, h);
    overlay_.Create(1, 1);
    line_.assign(static_cast<size_t>(w), 0);
    ringRow_ = std::clamp(ringRow_, 0, h - 1);
    for (auto& d : drawnOver_) d.clear();
    RingChanged();
}

Size CPlotWnd2::Resize(int dw, int dh) {
    Size s;
    {
        std::lock_guard hold(lock_);
        s = {std::max(size0_.cx + dw, 1), std::max(size0_.cy + dh, 1)};
    }
    Move({0, 0, s.cx, s.cy});
    std::lock_guard hold(lock_);
    TakeRingChanges().Apply(*this);
    // The lines in the order they are shown; in the new ring the newest is at row 0 (H - 1
    // with RevWF), where the ring then starts, so ring rows are shown rows and every line
    // keeps its age. The labels are taken off first: they stay at the left edge.
    LiftLabels();
    const int oldW = width_, oldH = height_;
    MemDC shown(oldW, oldH);
    CopyRing(shown);
    MakeBitmaps(s.cx, s.cy);
    const int dy = view_.revWF ? s.cy - oldH : 0;
    ring_.BitBlt(s.cx / 2 - oldW / 2, dy, oldW, oldH, shown, 0, 0);
    ringRow_ = view_.revWF ? s.cy - 1 : 0;
    laid_ = {ringRow_, view_.revWF};
    DropGoneLabelDots();
    LayLabels();
    return s;
}

void CPlotWnd2::ScaleWaterfall(double ratio, double shift) {
    std::lock_guard hold(lock_);
    TakeRingChanges().Apply(*this);
    const int w = width_, h = height_;
    if (!(ratio > 0.0) || !std::isfinite(ratio) || !std::isfinite(shift)) return;
    LiftLabels();
    std::vector<int> from(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) {
        const double source = std::round(w / 2 + (x - w / 2) * ratio + shift);
        from[static_cast<size_t>(x)] = source >= 0.0 && source < w ? static_cast<int>(source) : -1;
    }
    std::vector<std::uint32_t> row(static_cast<size_t>(w));
    QImage& ring = ring_.Image();
    for (int y = 0; y < h; ++y) {
        std::uint32_t* pixels = Row(ring, y);
        for (int x = 0; x < w; ++x) {
            const int f = from[static_cast<size_t>(x)];
            row[static_cast<size_t>(x)] = f >= 0 ? pixels[f] : kOpaqueBlack;
        }
        std::copy(row.begin(), row.end(), pixels);
    }
    LayLabels();
    RingChanged();
}

void CPlotWnd2::AddWaterfallLine(int firstBin, int lastBin, std::span<const Point> points) {
    RingChanges changes;
    int row = 0;
    {
        std::lock_guard hold(lock_);
        changes = TakeRingChanges();
        if (!view_.pause) {
            if (view_.revWF) ringRow_ = ringRow_ == height_ - 1 ? 0 : ringRow_ + 1;
            else ringRow_ = ringRow_ == 0 ? height_ - 1 : ringRow_ - 1;
            row = ringRow_;
            lineColours_ = colourTable_;
        }
    }
    // A label asked for before this line goes on the line before it.
    const bool paused = changes.paused;
    changes.Apply(*this);
    if (paused) return;
    laid_.row = row;
    ++linesAdded_;
    // The display hands W + 1 bins (XToBin(0)..XToBin(W)); the line keeps the plot's width.
    const int n = std::clamp(lastBin - firstBin + 1, 0, width_);
    const int size = static_cast<int>(points.size());
    for (int i = 0; i < n; ++i) {
        const int bin = firstBin + i;
        const int index = bin >= 0 && bin < size ? std::clamp(points[static_cast<size_t>(bin)].y, 0, 255) : 0;
        line_[static_cast<size_t>(i)] = lineColours_[static_cast<size_t>(index)];
    }
    if (n > 0) {
        ring_.SetDIBits32(0, row, n, 1, line_.data());
        RingRowsChanged(row, 1);
    }
    DropGoneLabelDots();
}

void CPlotWnd2::DrawTimeLabels(Pen pen, const GuiFont& font, std::string_view text) {
    std::lock_guard hold(lock_);
    if (view_.pause) return;
    // The labels asked for while no frame was made would all lie on the same line: a few
    // are enough.
    constexpr size_t kMostPending = 16;
    if (pendingLabels_.size() == kMostPending) pendingLabels_.erase(pendingLabels_.begin());
    pendingLabels_.push_back({pen, &font, std::string(text)});
}

CPlotWnd2::RingChanges CPlotWnd2::TakeRingChanges() {
    RingChanges c;
    c.clear = std::exchange(pendingClear_, false);
    c.forget = std::exchange(forgetLabels_, false);
    c.labels.swap(pendingLabels_);
    c.paused = view_.pause;
    laid_ = {ringRow_, view_.revWF};
    return c;
}

void CPlotWnd2::RingChanges::Apply(CPlotWnd2& plot) {
    if (forget) plot.labels_.clear();
    if (clear) {
        plot.ring_.FillRect({0, 0, plot.ring_.Width(), plot.ring_.Height()}, 0);
        plot.labels_.clear();
        plot.RingChanged();
    }
    for (const LabelAsked& l : labels) plot.AddTimeLabel(l);
}

void CPlotWnd2::AddTimeLabel(const LabelAsked& asked) {
    // The label is drawn once into a bitmap of its own, on a colour that neither the tick nor
    // the white text has; its other pixels are the label. The tick lies on row `mid`, the
    // text below it (top-aligned) or, with RevWF, above it (bottom-aligned): over older lines.
    const GuiFont& font = *asked.font;
    const int cell = font.CellHeight();
    const int mid = cell + 2;
    MemDC scratch;
    scratch.SelectFont(&font);
    const int width = std::min(kTextLeft + scratch.GetTextExtent(asked.text).cx + cell, width_);
    if (width <= 0) return;
    const ColorRef background = asked.pen.color != 0x000000 ? 0x000000 : 0x010101;
    scratch.Create(width, 2 * mid + 1);
    scratch.FillRect({0, 0, width, 2 * mid + 1}, background);
    const Pen old = scratch.SelectPen(asked.pen);
    scratch.MoveTo(0, mid);
    scratch.LineTo(kTickEnd, mid);
    scratch.SelectPen(old);
    scratch.SetTextColor(0xFFFFFF);
    scratch.SetBkMode(kTransparent);
    scratch.SetTextAlign(kTaLeft | (laid_.revWF ? kTaBottom : kTaTop));
    scratch.TextOut(kTextLeft, mid, asked.text);
    scratch.SelectFont(nullptr);

    TimeLabel label;
    label.line = linesAdded_;
    const QImage& image = scratch.Image();
    const std::uint32_t back = Row(image, 0)[0];
    for (int y = 0; y < image.height(); ++y) {
        const int age = laid_.revWF ? mid - y : y - mid;
        const std::uint32_t* pixels = Row(image, y);
        for (int x = 0; x < width; ++x)
            if (pixels[x] != back && age >= 0) label.dots.push_back({age, x, pixels[x], 0});
    }
    labels_.push_back(std::move(label));
    LayLabel(labels_.back());
    DropGoneLabelDots();
}

std::uint64_t CPlotWnd2::AgeOf(const TimeLabel& label, const TimeLabel::Dot& dot) const {
    return linesAdded_ - label.line + static_cast<std::uint64_t>(dot.age);
}

int CPlotWnd2::RowOfAge(std::uint64_t age) const {
    const int h = height_;
    const int a = static_cast<int>(age % static_cast<std::uint64_t>(h));
    return laid_.revWF ? (laid_.row - a + h) % h : (laid_.row + a) % h;
}

bool CPlotWnd2::InRing(const TimeLabel& label, const TimeLabel::Dot& dot) const {
    return dot.x < width_ && AgeOf(label, dot) < static_cast<std::uint64_t>(height_);
}

void CPlotWnd2::LayLabel(TimeLabel& label) {
    QImage& ring = ring_.Image();
    int lastRow = -1;
    for (TimeLabel::Dot& d : label.dots) {
        if (!InRing(label, d)) continue;
        const int y = RowOfAge(AgeOf(label, d));
        std::uint32_t& p = Row(ring, y)[d.x];
        d.under = p;
        p = d.pixel;
        if (y != lastRow) RingRowsChanged(y, 1);
        lastRow = y;
    }
}

void CPlotWnd2::LiftLabels() {
    QImage& ring = ring_.Image();
    for (auto l = labels_.rbegin(); l != labels_.rend(); ++l)
        for (const TimeLabel::Dot& d : l->dots)
            if (InRing(*l, d)) Row(ring, RowOfAge(AgeOf(*l, d)))[d.x] = d.under;
}

void CPlotWnd2::LayLabels() {
    for (TimeLabel& l : labels_) LayLabel(l);
}

void CPlotWnd2::DropGoneLabelDots() {
    const auto h = static_cast<std::uint64_t>(height_);
    for (TimeLabel& l : labels_) std::erase_if(l.dots, [&](const TimeLabel::Dot& d) { return AgeOf(l, d) >= h; });
    std::erase_if(labels_, [](const TimeLabel& l) { return l.dots.empty(); });
}

void CPlotWnd2::ClearWaterfall() {
    std::lock_guard hold(lock_);
    // The labels asked for before go with the lines.
    pendingClear_ = true;
    pendingLabels_.clear();
}

void CPlotWnd2::RingRowsChanged(int first, int count) {
    for (RingCopy& c : ringCopies_) {
        if (c.whole) continue;
        for (int k = 0; k < count; ++k) c.rows.push_back((first + k) % height_);
        // More rows than the ring has: copying it whole is cheaper.
        if (static_cast<int>(c.rows.size()) > height_) {
            c.whole = true;
            c.rows.clear();
        }
    }
}

void CPlotWnd2::RingChanged() {
    for (RingCopy& c : ringCopies_) {
        c.whole = true;
        c.rows.clear();
    }
}

int CPlotWnd2::ShownTop() const { return laid_.revWF ? (laid_.row + 1) % height_ : laid_.row; }

void CPlotWnd2::SyncBackFrame() {
    const int i = BackIndex();
    QImage& frame = BackFrame().dc.Image();
    const QImage& ring = ring_.Image();
    const int w = width_, h = height_;
    std::uint32_t* const to = reinterpret_cast<std::uint32_t*>(frame.bits());
    const std::uint32_t* const from = reinterpret_cast<const std::uint32_t*>(ring.constBits());
    const qsizetype toStride = frame.bytesPerLine() / 4, fromStride = ring.bytesPerLine() / 4;
    // Frame rows y and y + H both show ring row y.
    auto copy = [&](int frameRow, int left, int right) {
        std::uint32_t* d = to + frameRow * toStride + left;
        const std::uint32_t* r = from + (frameRow % h) * fromStride + left;
        // Lines over the waterfall are a pixel or two wide: no call for those.
        if (right - left <= 4) {
            for (int x = 0; x < right - left; ++x) d[x] = r[x];
        } else {
            std::memcpy(d, r, static_cast<size_t>(right - left) * sizeof(std::uint32_t));
        }
    };
    RingCopy& c = ringCopies_[static_cast<size_t>(i)];
    if (c.whole) {
        for (int y = 0; y < 2 * h; ++y) copy(y, 0, w);
        c.whole = false;
    } else {
        for (const Rect& r : drawnOver_[static_cast<size_t>(i)])
            for (int y = r.top; y < r.bottom; ++y) copy(y, r.left, r.right);
        for (const int y : c.rows) {
            copy(y, 0, w);
            copy(y + h, 0, w);
        }
    }
    c.rows.clear();
    drawnOver_[static_cast<size_t>(i)].clear();
}

int CPlotWnd2::WaterfallRow() {
    std::lock_guard hold(lock_);
    return ringRow_;
}

void CPlotWnd2::SetWaterfallRow(int row) {
    std::lock_guard hold(lock_);
    ringRow_ = std::clamp(row, 0, height_ - 1);
    // The lines no longer follow one another from here: the labels stay as they are drawn.
    forgetLabels_ = true;
}

void CPlotWnd2::SetView(const MainPlotView& view) {
    std::lock_guard hold(lock_);
    // The other direction takes the ring's rows the other way round: they no longer follow
    // the lines' ages, and the labels stay as they are drawn.
    if (view.revWF != view_.revWF) forgetLabels_ = true;
    view_ = view;
}

MainPlotView CPlotWnd2::View() {
    std::lock_guard hold(lock_);
    return view_;
}

void CPlotWnd2::SetColourTable(std::span<const std::uint32_t> table) {
    std::lock_guard hold(lock_);
    colourTable_.fill(0);
    std::copy_n(table.begin(), std::min(table.size(), colourTable_.size()), colourTable_.begin());
}

void CPlotWnd2::SetViewCentre(int bin) {
    std::lock_guard hold(lock_);
    viewCentre_ = bin;
}

void CPlotWnd2::SetNoData(bool noData) {
    std::lock_guard hold(lock_);
    noData_ = noData;
}

bool CPlotWnd2::NoData() {
    std::lock_guard hold(lock_);
    return noData_;
}

void CPlotWnd2::SetPassbandHighlight(bool on) {
    std::lock_guard hold(lock_);
    highlight_ = on;
}

void CPlotWnd2::SetCursorLine(int column) {
    std::lock_guard hold(lock_);
    cursorLine_ = column;
}

void CPlotWnd2::SetReadout(const CPlotWnd::Readout& r) {
    std::lock_guard hold(lock_);
    readout_ = r;
}
