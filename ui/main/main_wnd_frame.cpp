// CMainWnd: painting the skin at any size, resizing, maximising, moving and the wheel.
#include <QWidget>

#include "platform/gui/gui_system.h"
#include "ui/controls/forwarded_wheel.h"
#include "ui/main/main_wnd.h"

namespace ui::mainwnd {

using platform::gui::ShowCmd;

namespace {
// The frameless window is resized from a border this wide inside its client area.
constexpr int kMinResizeBorder = 4;
}  // namespace

bool CMainWnd::OnEraseBkgnd(MemDC& dc) {
    for (const BlitStep& s : EraseSteps(width_ - kBaseWidth, height_ - kBaseHeight)) {
        if (s.stretch)
            dc.StretchBlt(s.dst.left, s.dst.top, s.dst.Width(), s.dst.Height(), memDC_, s.src.left, s.src.top,
                          s.src.Width(), s.src.Height());
        else
            dc.BitBlt(s.dst.left, s.dst.top, s.dst.Width(), s.dst.Height(), memDC_, s.src.left, s.src.top);
    }
    return true;
}

void CMainWnd::OnSize(int type, int cx, int cy) {
    if (type == platform::gui::kSizeMinimized) return;
    if (cx == width_ && cy == height_) return;
    width_ = cx;
    height_ = cy;
    status_.W = cx;
    status_.H = cy;
    status_.ChooseFFTSizes(cx);
    if (status_.MainFFTIdx > status_.MainWidthIdx) status_.MainFFTIdx = status_.MainWidthIdx;
    if (zoomIdx_ > status_.IfWidthIdx) zoomIdx_ = status_.IfWidthIdx;
    display_.SetIfSpanIndex(zoomIdx_);
    if (layoutReady_) {
        LayOutChildren(cx - kBaseWidth, cy - kBaseHeight);
        if (display_.IsCreated()) {
            display_.KeepTuningVisible(started_ ? 1 : 0);
            // Its bins follow its width at every size. KeepTuningVisible reconfigures a
            // started wideband view only; a start at a stored size lays out here before the
            // program counts as started, and the IF view keeps no tuning to move.
            if (!started_ || display_.SpectrumSource() != 0) display_.Reconfigure();
        }
        UpdateSpanLabel();
    }
    Invalidate(true);
}

void CMainWnd::LayOutChildren(int dx, int dy) {
    // Reposition holds the spectrum worker off the display while it changes size.
    if (display_.IsCreated()) display_.Reposition(dx, dy);
    if (secDisplay_.IsCreated()) secDisplay_.Reposition(dy);
    for (const Placed& p : placed_) {
        const Point at = MovedBy(p.moves, p.origin.left, p.origin.top, dx, dy);
        p.wnd->Move(Rect{at.x, at.y, at.x + p.origin.Width(), at.y + p.origin.Height()});
        p.wnd->Invalidate(true);
    }
}

void CMainWnd::OnMaximize() { OnMaximizeIn(platform::gui::WorkArea()); }

void CMainWnd::OnMaximizeIn(const Rect& workArea) {
    if (!maximized_) {
        const MaximizeAction a = DecideMaximize(workArea);
        if (a.maximize) {
            Show(ShowCmd::kMaximize);
            maximized_ = true;
        } else {
            const int f = FrameWidth();
            Move(Rect{a.placement.left + f, a.placement.top + f, a.placement.right - f, a.placement.bottom - f});
            Invalidate(true);
            // The first show of a window stored maximised comes this way on a large screen:
            // placed, it must also be shown, as maximising would have shown it.
            if (!IsVisible()) Show(ShowCmd::kShow);
        }
    } else {
        Show(ShowCmd::kRestore);
        maximized_ = false;
    }
    status_.WinMaximized = maximized_ ? 1 : 0;
}

void CMainWnd::OnMinimize() { Show(ShowCmd::kMinimize); }

void CMainWnd::OnLButtonDown(unsigned, Point p) {
    const int border = std::max(FrameWidth(), kMinResizeBorder);
    if (const unsigned edges = ResizeEdgesAt(p, {width_, height_}, border); edges != 0 && !maximized_) {
        BeginSystemResize(edges);
        return;
    }
    if (p.y < kTitleBandHeight) {
        BeginSystemMove();
        return;
    }
    SetCapture();
}

void CMainWnd::OnLButtonUp(unsigned, Point) { ReleaseCapture(); }

bool CMainWnd::OnMouseWheel(unsigned flags, int delta, Point screen) {
    const Point client = ScreenToClient(screen);
    if (Wnd* child = ChildFromPoint(client); child && child != this) {
        child->SendMessage(ui::controls::kWmForwardedWheel, platform::gui::MakeWheelWParam(delta, flags),
                           ui::controls::MakeWheelLParam(screen));
        return true;
    }
    if (status_.DispFnIdx == 1) WheelWaterfallZone(WaterfallZoneAt(client, width_ - kBaseWidth), delta);
    return true;
}

void CMainWnd::WheelWaterfallZone(WaterfallZone zone, int delta) {
    // One step of 16 levels, not past the top or bottom of the slider's range.
    const auto step = [delta](int v) {
        if (delta > 0 && v < 240) return v + 16;
        if (delta < 0 && v > 15) return v - 16;
        return v;
    };
    switch (zone) {
        case WaterfallZone::kNone: return;
        case WaterfallZone::kSpeed: {
            CBitmapSliderV* s = Slider("Vel");
            s->SetValue(step(status_.WFVel));
            SetWaterfallSpeed(static_cast<int>(s->GetValue()));
            return;
        }
        case WaterfallZone::kBrightness: {
            CBitmapSliderV* s = Slider("Brightness");
            s->SetValue(step(static_cast<int>(s->GetValue())));
            SetBrightness(static_cast<int>(s->GetValue()));
            return;
        }
        case WaterfallZone::kContrast: {
            CBitmapSliderV* s = Slider("Contrast");
            s->SetValue(step(static_cast<int>(s->GetValue())));
            SetContrast(static_cast<int>(s->GetValue()));
            return;
        }
    }
}

platform::gui::LResult CMainWnd::OnMessage(unsigned msg, platform::gui::WParam wp, platform::gui::LParam lp) {
    if (msg >= platform::gui::kWmUser && OnSliderMessage(static_cast<int>(msg - platform::gui::kWmUser))) return 0;
    return CBitmapWnd::OnMessage(msg, wp, lp);
}

}  // namespace ui::mainwnd
