#pragma once
// CPlotWnd2: the plot of the main display. Besides its two frames it owns the waterfall ring
// (one bitmap row per spectrum, the newest at ring row WaterfallRow()) and the passband
// overlay, and it draws the main layout: waterfall or background, the alpha-blended passband,
// grid with level labels, border, tuning and cursor lines and the pointer readout.
//
// The waterfall is drawn where the frame is made: each frame keeps the ring's rows in the
// ring's order, twice over (rows H..2H - 1 repeat rows 0..H - 1), so that the H rows from the
// newest line on lie in one piece, which the frame shows. Making a frame therefore copies only
// what changed in the ring since that frame was last made (the new lines, a time label) and
// what was drawn over the waterfall in it then (passband, lines, readout, markers), never the
// whole history.
//
// Threads: as PlotWndBase. The display's view (SetView), the readout values and the marks
// are copied under the plot's lock when a frame begins, so the frame is drawn with one
// consistent set while the GUI thread changes them. The ring is the frames' thread's: it alone
// writes it, without the lock (and the GUI thread while it resizes or rescales the waterfall,
// when no frame is being made); what the GUI thread asks of it (time labels, a clear) is
// queued under the lock and done before the next frame or line.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/gui_font.h"
#include "platform/gui/mem_dc.h"
#include "ui/plot/plot_base.h"
#include "ui/plot/plot_wnd.h"
#include "ui/plot/slide_bar.h"

// What the main display tells its plot about the view and the settings it draws with.
struct MainPlotView {
    bool waterfall = false;  // display function 1
    bool revWF = false;      // newest waterfall line at the bottom
    bool pause = false;      // no new waterfall lines or time labels
    bool showdBs = true;     // level labels, pointer readout and time labels
    bool mkrUnits = false;   // levels in dBuV (dBm + 107)
    bool peakSrc = false;    // readout at the peak near the pointer instead of the pointer
    int levelBarPos = 0;     // level labels at the left (0), middle (1) or right (2)
    int refLevel = 0;        // dB at the top edge
    int dBPerDivision = 10;
    // Display bins of the tuning line and the passband's edges (bin b is drawn at column
    // W/2 + b - view centre); a tuning bin of 0 draws no line.
    int tuneBin = 0;
    int lowEdgeBin = 0;
    int highEdgeBin = 0;
    platform::gui::Pen palePen{false, 0xE8FFE8};  // pointer readout glyph
};

class CPlotWnd2 : public PlotWndBase {
public:
    static constexpr platform::gui::ColorRef kPassbandColour = 0x364545;
    static constexpr int kOverlayAlpha = 96;
    static constexpr platform::gui::ColorRef kLabelColour = 0x009CC4;

    virtual bool Create(platform::gui::Point origin, platform::gui::Size size, platform::gui::Wnd* parent,
                        PlotDisplay2* display, int id);
    virtual bool CreateInRect(const platform::gui::Rect& inclusive, platform::gui::Wnd* parent,
                              PlotDisplay2* display, int id);

    // Size = size at creation + (dw, dh); moves the window to (0, 0) and re-creates the
    // bitmaps (overlay 1 x 1). The waterfall keeps its lines: each stays at its bins (column x
    // shows bin view centre + x - W/2, so the lines move by the change of W/2) and at its row
    // from the newest, which stays at the top (at the bottom with RevWF); what no longer fits
    // goes, and new room is black. Time labels stay on their lines, at the left edge. Returns
    // the new size. GUI thread, while no frame is being made.
    platform::gui::Size Resize(int dw, int dh);
    // Redraws the waterfall's lines for a new scale: column x takes what column
    // W/2 + (x - W/2) x ratio + shift showed (nearest column; black beyond the old lines).
    // Time labels stay on their lines at the left edge. The display calls it once the bins it
    // shows have changed width (ratio = new / old frequency per bin) or place (shift, old
    // columns).
    void ScaleWaterfall(double ratio, double shift);

    // Begins a frame in the main layout (see plot_wnd2_draw.cpp), with the view, marks and
    // readout as they are now; Blit ends it.
    void Draw(SlideBarBase& bar, int divisions, std::span<const platform::gui::ColorRef> colours,
              platform::gui::Pen gridPen, platform::gui::Pen tuningPen, platform::gui::Pen cursorPen);
    // What the display drew over the waterfall in the frame being made, in plot coordinates:
    // the waterfall there is drawn again before the frame is made next. The thread making the
    // frame, between Draw and Blit.
    void MarkOverWaterfall(const platform::gui::Rect& r);

    // One waterfall line: the colour indices (y) of points[firstBin..lastBin], clamped to
    // 0..255 and looked up in the colour table, become the new newest ring row. A line wider
    // than the plot is cut at the plot's width; bins outside points take index 0. Nothing
    // while paused.
    void AddWaterfallLine(int firstBin, int lastBin, std::span<const platform::gui::Point> points);
    // A time label on the newest line: a tick from column 0 to 10 with pen and, from column
    // 12, the text in white over the older lines below it (above it with RevWF), drawn across
    // the ring's wrap so it scrolls in one piece. Nothing while paused. It is drawn before the
    // next frame or line; font must live as long as the plot.
    void DrawTimeLabels(platform::gui::Pen pen, const platform::gui::GuiFont& font, std::string_view text);
    // The ring black, with its labels gone, before the next frame or line.
    void ClearWaterfall();

    // The newest line's ring row; the display restarts it (H - 1 with RevWF, else 0).
    int WaterfallRow();
    void SetWaterfallRow(int row);
    // The ring bitmap, while no frame is being made (tests).
    platform::gui::MemDC& RingDC() { return ring_; }

    void SetView(const MainPlotView& view);
    MainPlotView View();
    // 256 colours 0x00RRGGBB (the bitmap's own order) of the waterfall.
    void SetColourTable(std::span<const std::uint32_t> table);
    void SetViewCentre(int bin);
    void SetNoData(bool noData);
    bool NoData();
    void SetPassbandHighlight(bool on);
    void SetCursorLine(int column);
    void SetReadout(const CPlotWnd::Readout& r);

    const platform::gui::GuiFont& LabelFont() const { return *labelFont_; }
    const platform::gui::GuiFont& TextFont() const { return *textFont_; }

protected:
    bool IgnoresClicks() override { return NoData(); }

private:
    // A time label, kept so that it can be taken off the ring and put back when the lines
    // move (a resize) or change scale: its pixels by the age of the line they lie on (lines
    // since the labelled one) and column, with the ring's pixel each one covers.
    struct TimeLabel {
        std::uint64_t line = 0;  // the labelled line, counted as linesAdded_ counts
        struct Dot {
            int age = 0;  // lines older than the labelled one
            int x = 0;
            std::uint32_t pixel = 0;  // the label's (0xFFRRGGBB)
            std::uint32_t under = 0;  // the ring's beneath it
        };
        std::vector<Dot> dots;  // only those whose lines are still in the ring
    };
    // A time label asked for, to be drawn by the frames' thread.
    struct LabelAsked {
        platform::gui::Pen pen;
        const platform::gui::GuiFont* font = nullptr;
        std::string text;
    };
    // What the GUI thread asked of the ring since the frames' thread last looked, taken under
    // the lock and done without it: forget the labels (the lines' order changed), clear the
    // ring, draw labels; and whether lines are paused.
    struct RingChanges {
        bool forget = false;
        bool clear = false;
        std::vector<LabelAsked> labels;
        bool paused = false;
        void Apply(CPlotWnd2& plot);
    };
    // The newest line's ring row and the ring's direction, as the frames' thread last took them.
    struct RingPosition {
        int row = 0;
        bool revWF = false;
    };
    // What a frame needs of the ring before it is made again (the frames' thread): the whole
    // ring (it was no waterfall frame, or the ring changed throughout), or the rows written
    // since it was last made.
    struct RingCopy {
        bool whole = true;
        std::vector<int> rows;
    };
    // What the frame being made is drawn with (the thread making it).
    struct FrameView {
        MainPlotView view;
        bool highlight = true;
        int cursorLine = 0;
        int viewCentre = 0;
        bool noData = true;
        CPlotWnd::Readout readout;
        platform::gui::Point pointer{-1, -1};
        int w = 0, h = 0;
        int top = 0;  // the frame's row that shows plot row 0
    };

    void MakeBitmaps(int w, int h);
    // The waterfall as shown, newest line at the top (bottom with RevWF), into dc.
    void CopyRing(platform::gui::MemDC& dc);
    // The ring row shown at the top (laid_).
    int ShownTop() const;
    // What the GUI thread asked of the ring, with laid_ taken (lock_ held).
    RingChanges TakeRingChanges();
    void AddTimeLabel(const LabelAsked& asked);
    // Brings the back frame up to the ring: what was drawn over its waterfall goes, what
    // changed in the ring since it was made comes in.
    void SyncBackFrame();
    // Ring rows that every waterfall frame must take again.
    void RingRowsChanged(int first, int count);
    void RingChanged();
    // Lines between the newest and the one a label's dot lies on now.
    std::uint64_t AgeOf(const TimeLabel& label, const TimeLabel::Dot& dot) const;
    // The ring row of the line `age` lines older than the newest.
    int RowOfAge(std::uint64_t age) const;
    // True while the dot's line is in the ring and its column on the plot.
    bool InRing(const TimeLabel& label, const TimeLabel::Dot& dot) const;
    // Takes every time label off the ring, newest first, and puts them back, oldest first,
    // around a change of the ring's lines.
    void LiftLabels();
    void LayLabels();
    void LayLabel(TimeLabel& label);
    // Drops the label dots whose lines the ring no longer holds.
    void DropGoneLabelDots();

    void BlendOverlay(platform::gui::MemDC& dc);
    void DrawLevelGrid(platform::gui::MemDC& dc, SlideBarBase& bar, int divisions);
    void DrawReadout(platform::gui::MemDC& dc, SlideBarBase& bar);

    // Guarded by lock_.
    platform::gui::Size size0_;
    std::array<std::uint32_t, 256> colourTable_{};
    int ringRow_ = 0;
    int viewCentre_ = 0;
    bool noData_ = true;
    bool highlight_ = true;
    int cursorLine_ = 0;
    MainPlotView view_;
    CPlotWnd::Readout readout_;
    std::vector<LabelAsked> pendingLabels_;
    bool pendingClear_ = false;
    bool forgetLabels_ = false;

    // The frames' thread's (and the GUI thread's while it resizes or rescales, when no frame
    // is being made).
    platform::gui::MemDC ring_;
    RingPosition laid_;
    std::vector<std::uint32_t> line_;  // one waterfall row, the plot's width
    std::array<std::uint32_t, 256> lineColours_{};
    std::array<RingCopy, 2> ringCopies_;
    std::uint64_t linesAdded_ = 0;  // lines since creation
    std::vector<TimeLabel> labels_;
    FrameView frame_;
    platform::gui::MemDC overlay_;
    // Per frame: what was drawn over its waterfall, in its own rows.
    std::array<std::vector<platform::gui::Rect>, 2> drawnOver_;

    std::unique_ptr<platform::gui::GuiFont> labelFont_, textFont_;
};
