#pragma once
// The main window's layout on its 1024 x 620 skin grid: the control table, the band-by-band
// painting of the skin at any size, the resize limits, the maximise placement, the resize
// border and the waterfall zones of the right strip. Pure functions and tables, so that the
// window's geometry is tested without a window.

#include <array>
#include <span>
#include <string_view>

#include "platform/gui/wnd_types.h"

namespace ui::mainwnd {

using platform::gui::Point;
using platform::gui::Rect;
using platform::gui::Size;

// The skin's own size: the client area at the base size.
constexpr int kBaseWidth = 1024;
constexpr int kBaseHeight = 620;
constexpr int kSkinBitmap = 422;
// The outer width never exceeds this; the maximise placement keeps within 2560 x 1440.
constexpr int kMaxOuterWidth = 2560;
constexpr int kMaxOuterHeight = 1440;
// A press this many pixels from the top of the client area starts a move of the window.
constexpr int kTitleBandHeight = 27;

// How a child follows a resize by dx = width - 1024 and dy = height - 620.
enum class Moves { kNone, kX, kY, kXY };

// The kind of skinned button a control-table row creates.
enum class ControlKind {
    kIcon,      // glyph push button
    kIconText,  // push button with a caption ("BTNDARK")
    kCheck,     // check button with a caption
    kCheckDem,  // demodulator mode button (mode font, dark caption)
    kThreeState,
    kDrop,      // check button with a drop-down list of functions
};

struct ControlSpec {
    int id;
    ControlKind kind;
    const char* skin;     // skin base name
    const char* caption;  // "" for none
    int x, y;             // top-left on the 1024 x 620 grid
    Moves moves;
};

// Every skinned button of the main window, in creation order.
std::span<const ControlSpec> ControlTable();
// The row of id, or nullptr.
const ControlSpec* FindControl(int id);

// The other children's places and rules, by name.
struct ChildSpec {
    const char* name;
    int x, y;
    Moves moves;
};
std::span<const ChildSpec> OtherChildren();
// The row of name; every name the window creates is in the table.
const ChildSpec& FindChild(std::string_view name);

// (x, y) moved by its rule.
Point MovedBy(Moves m, int x, int y, int dx, int dy);

// One copy (src and dst the same size) or stretch of the skin into the window.
struct BlitStep {
    bool stretch;
    Rect src;
    Rect dst;
};
// The fourteen steps that paint the window at client size (1024 + dx) x (620 + dy), in order.
std::array<BlitStep, 14> EraseSteps(int dx, int dy);

// Edge flags of a dragged side (platform::gui::kEdgeLeft...). The rectangle being dragged,
// held to outer width 1024 + 2 frame .. 2560 and outer height at least 620 + 2 frame, by
// moving the dragged side.
Rect LimitSizing(Rect r, unsigned edges, int frameWidth);
// The smallest and largest outer size the limits allow.
Size MinimumOuterSize(int frameWidth);

// What the maximise button does for a normal window on this work area: maximise when the
// work area is at most 2560 x 1440, else place the window at the work area's top-left at
// min(work, 2560 x 1440) and stay normal.
struct MaximizeAction {
    bool maximize;
    Rect placement;  // when not maximising
};
MaximizeAction DecideMaximize(const Rect& workArea);

// The edges of the resize border under client point p of a client area of size c (0 when p
// is inside the border). The border is `border` pixels wide.
unsigned ResizeEdgesAt(Point p, Size c, int border);

// The waterfall zones of the right strip: speed, brightness, contrast (or none), for a client
// point of a window grown by dx. The zones move right with their sliders.
enum class WaterfallZone { kNone, kSpeed, kBrightness, kContrast };
WaterfallZone WaterfallZoneAt(Point p, int dx);

}  // namespace ui::mainwnd
