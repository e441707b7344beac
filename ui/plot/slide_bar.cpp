#include "ui/plot/slide_bar.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace platform::gui;

bool SlideBarBase::CreateBar(Point origin, Wnd* parent, Size size) {
    // No double-click class flag: a second quick press arrives as a press.
    if (!Wnd::Create(parent, {origin.x, origin.y, origin.x + size.cx, origin.y + size.cy}, kBarId, "SlideBar",
                     WndStyle::kChild, 0))
        return false;
    SetCursor(Cursor::kSizeWE);
    origin0_ = origin;
    size0_ = size;
    font_ = std::make_unique<GuiFont>(GuiFont::Create(11, 0, 500, "verdana"));
    std::lock_guard hold(scaleLock_);
    scale_.width = size.cx;
    scale_.centre = 0.0;
    scale_.step = 1.0;
    scale_.knob = size.cx / 2;
    scale_.UpdateTicks();
    return true;
}

SlideScale SlideBarBase::Scale() const {
    std::lock_guard hold(scaleLock_);
    return scale_;
}

double SlideBarBase::FreqOfBin(int bin) const {
    std::lock_guard hold(scaleLock_);
    return scale_.centre + (bin - scale_.knob) * scale_.step;
}

void SlideBarBase::DrawScale(MemDC& dc, int plotHeight) {
    const std::vector<SlideTick> ticks = Scale().Ticks();
    const Point window = dc.SetWindowOrg(0, 0);
    const Point viewport = dc.SetViewportOrg(0, 0);
    for (const SlideTick& t : ticks) {
        if (!t.labelled) continue;
        dc.MoveTo(t.column, 0);
        dc.LineTo(t.column, plotHeight);
    }
    dc.SetWindowOrg(window.x, window.y);
    dc.SetViewportOrg(viewport.x, viewport.y);
}

void SlideBarBase::OnPaint(MemDC& dc) {
    const Rect client = ClientRect();
    dc.FillRect(client, kBackground);
    dc.SetRop2(kR2MergePen);
    PaintBand(dc);
    const SlideScale s = Scale();
    if (!(s.step > 0.0)) return;
    const int h = client.Height();
    dc.SetBkMode(kTransparent);
    dc.SelectFont(font_.get());
    dc.SetTextColor(kScaleColour);
    dc.SetTextAlign(kTaLeft | kTaTop);
    const Pen old = dc.SelectPen(kScaleColour);
    // Labels are centred on their ticks, except that none is cut by the bar's ends: a label
    // near an end moves inwards until it is whole, and is left out when it would then run
    // into its neighbour. The label of a tick outside the bar is not drawn.
    struct Label {
        std::string text;
        int left, width;
        bool moved;
    };
    std::vector<Label> labels;
    for (const SlideTick& t : s.Ticks()) {
        dc.MoveTo(t.column, 0);
        dc.LineTo(t.column, t.labelled ? h / 4 : h / 8);
        if (!t.labelled || t.column < 0 || t.column >= s.width) continue;
        std::string text = LabelOf(s, t.frequency);
        const int width = dc.GetTextExtent(text).cx;
        const int left = LabelLeft(t.column, width, s.width);
        labels.push_back({std::move(text), left, width, left != t.column - width / 2});
    }
    const auto apart = [](const Label& a, const Label& b) {
        return a.left + a.width + kLabelGap <= b.left;
    };
    for (size_t i = 0; i < labels.size(); ++i) {
        const Label& l = labels[i];
        const bool crowded =
            (i > 0 && !apart(labels[i - 1], l)) || (i + 1 < labels.size() && !apart(l, labels[i + 1]));
        if (!(l.moved && crowded)) dc.TextOut(l.left, h / 4, l.text);
    }
    dc.SelectPen(old);
}

// ---- CSlideBar3 ----

bool CSlideBar3::Create(Point origin, Wnd* parent, PlotDisplay2* display, Size size) {
    display_ = display;
    if (!CreateBar(origin, parent, size)) return false;
    Enable(true);
    return true;
}

int CSlideBar3::SetScale(double centre, double step, int knob) {
    {
        std::lock_guard hold(scaleLock_);
        scale_.centre = centre;
        scale_.step = step;
        scale_.knob = knob;
        scale_.UpdateTicks();
    }
    Invalidate(true);
    return knob;
}

void CSlideBar3::SetEnabled(int flag) {
    enabled_ = flag != 0;
    if (enabled_) Enable(true);
}

void CSlideBar3::Reposition(int dw, int dh) {
    const int w = std::max(size0_.cx + dw, 1);
    Move({0, origin0_.y + dh, w, origin0_.y + dh + size0_.cy});
    {
        std::lock_guard hold(scaleLock_);
        scale_.width = w;
    }
    Invalidate(true);
}

void CSlideBar3::SetBand(int lowBin, int highBin, int tuneBin) {
    lowBin_ = lowBin;
    highBin_ = highBin;
    tuneBin_ = tuneBin;
    Invalidate(true);
}

int CSlideBar3::LabelState() const { return MainLabelState(Scale()); }

void CSlideBar3::PaintBand(MemDC& dc) {
    const SlideScale s = Scale();
    const int h = ClientRect().Height();
    const int shift = s.width / 2 - s.knob;  // bin b is shown at column W/2 + b - knob
    if (highBin_ > lowBin_) dc.FillRect({lowBin_ + shift, 0, highBin_ + shift, h}, kBandColour);
    if (tuneBin_ != 0) {
        const Pen old = dc.SelectPen(kTuningPen);
        dc.MoveTo(tuneBin_ + shift, 0);
        dc.LineTo(tuneBin_ + shift, h);
        dc.SelectPen(old);
    }
}

std::string CSlideBar3::LabelOf(const SlideScale& s, double f) const { return MainLabelText(MainLabelState(s), f); }

// Dragging: the knob follows the pointer the other way, so the scale moves with the pointer
// (dragging right asks for a knob left of the centre: lower frequencies at the centre).
void CSlideBar3::OnLButtonDown(unsigned, Point p) {
    if (!draggable_) return;
    press_ = p;
    SetCapture();
    Invalidate(false);
    if (display_) display_->OnSlideBegin(Scale().knob);
}

void CSlideBar3::OnMouseMove(unsigned flags, Point p) {
    if (!draggable_ || !(flags & kMkLButton) || GetCapture() != this) return;
    if (display_) display_->OnSlideMove(press_.x + Scale().knob - p.x, flags);
    press_ = p;
}

void CSlideBar3::OnLButtonUp(unsigned, Point) {
    if (!draggable_) return;
    ReleaseCapture();
    if (display_) display_->OnSlideEnd();
}

// ---- CSlideBar ----

bool CSlideBar::Create(Point origin, Wnd* parent, PlotDisplay*, Size size) {
    if (!CreateBar(origin, parent, size)) return false;
    Enable(false);
    return true;
}

int CSlideBar::SetScale(int n, double centre, double step) {
    {
        std::lock_guard hold(scaleLock_);
        scale_.centre = centre;
        scale_.step = step;
        scale_.knob = n / 2;
        scale_.UpdateTicks();
    }
    range_ = n;
    Invalidate(true);
    return n / 2;
}

// The passband bar has no band and no tuning line: nothing of them shows.
void CSlideBar::PaintBand(MemDC&) {}

std::string CSlideBar::LabelOf(const SlideScale& s, double f) const { return PassbandLabelText(s, f); }
