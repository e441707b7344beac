/*
 * Builds the base spectrum display's child window with its plot and slide bar, and runs the frame
 * path shared by the displays derived from it. Repaint holds the frame lock throughout, copies the
 * drawn state under the plot's lock through KeepDrawnState, and then DrawFrame draws the grid and
 * marks, the derived DrawPlot, and the blit. ClearTraces and LevelsToRows change the traces under
 * the locks in the header's order. A 100 ms timer, whose id is the x origin, copies the level
 * settings again and drops the cursor line once the pointer leaves the plot.
 */
#include "ui/display/display.h"

#include <cstdio>
#include <mutex>

#include "ui/display/level_scale.h"
#include "ui/display/marker_draw.h"
#include "ui/display/pointer_probe.h"

using namespace platform::gui;

CDisplay::~CDisplay() {
    if (plot_.IsCreated()) plot_.Destroy();
    if (bar_.IsCreated()) bar_.Destroy();
}

bool CDisplay::Create(CStatus* settings, Point origin, const Rect& margins, Size plot, Wnd* parent,
                      DisplayOwner* owner, int id) {
    settings_ = settings;
    owner_ = owner;
    dsp_ = nullptr;
    origin_ = origin;
    width_ = plot.cx;
    height_ = plot.cy;
    char name[16];
    std::snprintf(name, sizeof name, "%d", id);
    // The window is the margins plus the plot plus 23 rows: the 2-pixel gap, the 20-pixel bar and
    // one spare row. For example, margins of 10 on each side and a 600x200 plot give a 620x243
    // window.
    const Rect r{origin.x, origin.y, origin.x + margins.left + margins.right + plot.cx,
                 origin.y + margins.top + margins.bottom + plot.cy + 23};
    if (!Wnd::Create(parent, r, id, name, WndStyle::kChild)) return false;
    SetCursor(Cursor::kCross);
    Show(ShowCmd::kShow);
    if (!plot_.Create({margins.left, margins.top}, plot, this, this, id)) return false;
    if (!bar_.Create({margins.left, margins.top + plot.cy + 2}, this, this, {plot.cx, kBarHeight})) return false;
    font_ = std::make_unique<GuiFont>(GuiFont::CreatePoint(display::kTextFontTenths, "Verdana"));
    ApplyLevels();
    SetTimer(origin.x, kPointerCheckMs);
    return true;
}

void CDisplay::Reposition(int dy) {
    Move({origin_.x, origin_.y + dy, origin_.x + width_, origin_.y + dy + height_ + kBarHeight});
    bar_.Invalidate(true);
}

void CDisplay::SetDsp(CTolvaneDsp* dsp) {
    dsp_ = dsp;
    ApplyLevels();
    Reconfigure();
    Repaint();
}

void CDisplay::SpectrumCallback(const double* db, int n, double rateKHz, void* user) {
    static_cast<CDisplay*>(user)->OnSpectrum(db, n, rateKHz);
}

void CDisplay::Repaint() {
    // The frame lock is held for the copy and for the drawing, so GUI-thread changes to sizes or
    // traces wait for the whole frame. The plot's lock covers only the copy.
    std::lock_guard frame(frameLock_);
    {
        std::lock_guard hold(plot_.PlotLock());
        KeepDrawnState();
    }
    DrawFrame();
}

void CDisplay::DrawFrame() {
    static constexpr ColorRef kColours[] = {kBackground};
    plot_.Draw(bar_, display::kDivisions, kColours, Pen{false, kGrid}, Pen{false, kOrange}, Pen{false, kRed});
    DrawPlot(plot_.FrameDC());
    plot_.Blit();
}

void CDisplay::LockSpectrum() {
    // With no controller bound, nothing is locked. UnlockSpectrum makes the same choice from dsp_
    // and feed_, so the pair matches only if neither changes in between.
    if (CTolvaneDsp* dsp = dsp_.load()) feed_ == SpectrumFeed::kMain ? dsp->LockMainSpectrum() : dsp->LockSecSpectrum();
}

void CDisplay::UnlockSpectrum() {
    if (CTolvaneDsp* dsp = dsp_.load())
        feed_ == SpectrumFeed::kMain ? dsp->UnlockMainSpectrum() : dsp->UnlockSecSpectrum();
}

void CDisplay::ClearTraces() {
    // The locks are taken queue, then frame, then plot, which is the worker's order, so neither
    // side can wait on the other.
    LockSpectrum();
    {
        std::lock_guard frame(frameLock_);
        std::lock_guard hold(plot_.PlotLock());
        for (SpectrumTrace& t : traces_) t.Reset();
    }
    UnlockSpectrum();
}

void CDisplay::LevelsToRows(int index, const double* db) {
    std::lock_guard hold(plot_.PlotLock());
    // The index is not checked: 0 is the live trace and 1 the peak hold. db must hold at least
    // Count() values.
    SpectrumTrace& t = traces_[static_cast<size_t>(index)];
    for (int i = 0; i < t.Count(); ++i)
        t.points[static_cast<size_t>(i)].y =
            display::LevelToRow(db[i], levels_.calibrationDb, height_, levels_.refLevel, levels_.refScaleIdx);
}

void CDisplay::ApplyLevels() {
    if (settings_ == nullptr) return;
    // The settings are read without the plot's lock; only the assignment holds it, so the worker
    // waits as briefly as possible.
    const display::LevelSettings levels = display::LevelSettingsOf(*settings_);
    std::lock_guard hold(plot_.PlotLock());
    levels_ = levels;
}

bool CDisplay::IsFullSpanVisible() {
    // A span counts as visible from column -10 to width_ + 9. For example, at width 600 the first
    // usable bin must map to at least -10 and the last to at most 609.
    return BinToX(firstBin_) >= -10 && BinToX(lastBin_) <= width_ - 1 + 10;
}

bool CDisplay::OnEraseBkgnd(MemDC& dc) {
    const Rect client = ClientRect();
    dc.FillRect({0, 0, client.right - 8, client.bottom - 8}, kBackground);
    return true;
}

void CDisplay::OnTimer(int id) {
    // Only the display's own pointer-check timer is handled here.
    if (id != origin_.x) return;
    ApplyLevels();
    CheckPointerLeft();
}

void CDisplay::CheckPointerLeft() {
    if (display::WindowUnderPointer() == &plot_) return;
    plot_.SetCursorX(0);
    plot_.SetPointerPos({-1, -1});
}
