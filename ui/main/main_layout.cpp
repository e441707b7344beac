/*
 * Holds the main window's geometry as constant tables and pure functions. kControls and kChildren
 * give each child's place on the 1024 x 620 grid together with a Moves rule, and MovedBy applies
 * that rule to the growth dx, dy of the client area. The anchor points P and the sizes S derived
 * from them cut the skin into bands, which EraseSteps turns into fourteen copies or stretches for
 * a given growth. LimitSizing, DecideMaximize, ResizeEdgesAt and WaterfallZoneAt answer the
 * window's sizing, maximising and mouse hit questions from the same constants.
 */
#include "ui/main/main_layout.h"

#include <algorithm>
#include <cassert>

#include "platform/gui/wnd.h"

namespace ui::mainwnd {

namespace {

using K = ControlKind;
using M = Moves;

// Skin base names shared by most check rows and by the captioned push buttons.
constexpr const char* kDark = "IDB_CHKDARK";
constexpr const char* kBtn = "BTNDARK";

// Creation order: title buttons, value arrows, the check and push rows, the squares, the mode
// buttons, the drop-down buttons, the transport buttons and the list buttons. The window
// creates the labels, readout, list panel, sliders, strips and record bar between these rows.
constexpr ControlSpec kControls[] = {
    {148, K::kIcon, "IDB_QM", "", 5, 4, M::kNone},
    {146, K::kIcon, "IDB_MINIMIZE", "", 952, 3, M::kX},
    {147, K::kIcon, "IDB_MAXIMIZE", "", 976, 3, M::kX},
    {144, K::kIcon, "IDB_EXIT", "", 1000, 3, M::kX},
    {180, K::kIcon, "ARROWD", "", 122, 145, M::kNone},
    {181, K::kIcon, "ARROWU", "", 145, 145, M::kNone},
    {182, K::kIcon, "ARROWD", "", 122, 185, M::kNone},
    {183, K::kIcon, "ARROWU", "", 145, 185, M::kNone},
    {184, K::kIcon, "ARROWD", "", 122, 286, M::kNone},
    {185, K::kIcon, "ARROWU", "", 145, 286, M::kNone},
    {186, K::kIcon, "ARROWD", "", 122, 327, M::kNone},
    {187, K::kIcon, "ARROWU", "", 145, 327, M::kNone},
    {188, K::kIcon, "ARROWD", "", 122, 366, M::kNone},
    {189, K::kIcon, "ARROWU", "", 145, 366, M::kNone},
    {150, K::kCheck, kDark, "Off", 5, 47, M::kNone},
    {151, K::kCheck, kDark, "10 dB", 45, 47, M::kNone},
    {152, K::kCheck, kDark, "20 dB", 85, 47, M::kNone},
    {153, K::kCheck, kDark, "30 dB", 125, 47, M::kNone},
    {176, K::kCheck, kDark, "Presel", 7, 93, M::kNone},
    {166, K::kCheck, kDark, "Preamp", 47, 93, M::kNone},
    {167, K::kCheck, kDark, "Dither", 87, 93, M::kNone},
    {190, K::kCheck, kDark, "Center", 5, 418, M::kNone},
    {191, K::kIconText, kBtn, "Cal", 85, 418, M::kNone},
    {192, K::kIconText, kBtn, "CalClr", 125, 418, M::kNone},
    {200, K::kCheck, "IDB_CHK30", "125", 5, 465, M::kNone},
    {201, K::kCheck, "IDB_CHK30", "250", 37, 465, M::kNone},
    {202, K::kCheck, "IDB_CHK30", "500", 69, 465, M::kNone},
    {203, K::kCheck, "IDB_CHK30", "1000", 101, 465, M::kNone},
    {204, K::kCheck, "IDB_CHK30", "2000", 133, 465, M::kNone},
    {210, K::kCheck, kDark, "Tolvane", 5, 512, M::kNone},
    {211, K::kCheck, kDark, "Wav", 45, 512, M::kNone},
    {212, K::kCheck, kDark, "Net", 85, 512, M::kNone},
    {213, K::kIconText, kBtn, "File..", 125, 512, M::kNone},
    {219, K::kCheck, kDark, "50 kHz", 179, 386, M::kY},
    {220, K::kCheck, kDark, "25 kHz", 179, 407, M::kY},
    {221, K::kCheck, kDark, "12 kHz", 179, 428, M::kY},
    {222, K::kCheck, kDark, " 6 kHz", 179, 449, M::kY},
    {223, K::kCheck, kDark, " 3 kHz", 179, 470, M::kY},
    {224, K::kCheck, kDark, "1.6kHz", 179, 491, M::kY},
    {225, K::kCheck, kDark, "0.8kHz", 179, 512, M::kY},
    {230, K::kIconText, kBtn, "Clr", 545, 386, M::kXY},
    {231, K::kCheck, kDark, "Delta", 545, 408, M::kXY},
    {232, K::kCheck, kDark, "SpkRej", 545, 451, M::kXY},
    {240, K::kCheck, kDark, "Fast", 545, 473, M::kXY},
    {241, K::kCheck, kDark, "Med", 545, 495, M::kXY},
    {242, K::kCheck, kDark, "Slow", 545, 517, M::kXY},
    {243, K::kCheck, kDark, "Off", 545, 539, M::kXY},
    {360, K::kCheck, kDark, "Spect", 203, 301, M::kY},
    {361, K::kCheck, kDark, "WFall", 243, 301, M::kY},
    {372, K::kCheck, kDark, "Zoom", 283, 301, M::kY},
    {362, K::kIconText, kBtn, "Palette", 323, 301, M::kY},
    {305, K::kCheck, kDark, "Labels", 371, 301, M::kY},
    {306, K::kCheck, kDark, "PeakSrc", 411, 301, M::kY},
    {301, K::kCheck, kDark, "NBW", 456, 301, M::kY},
    {302, K::kCheck, kDark, "NBN", 496, 301, M::kY},
    {303, K::kCheck, kDark, "NBV", 536, 301, M::kY},
    {304, K::kCheck, kDark, "Afc", 581, 301, M::kY},
    {1112, K::kCheck, kDark, "MkrLog", 626, 301, M::kY},
    {1113, K::kCheck, kDark, "Pause", 671, 301, M::kY},
    {1114, K::kCheck, kDark, "MHold", 711, 301, M::kY},
    {1115, K::kIconText, kBtn, "Clear", 751, 301, M::kY},
    {370, K::kCheck, kDark, "PBT", 243, 540, M::kY},
    {371, K::kCheck, kDark, "Notch", 283, 540, M::kY},
    {374, K::kCheck, kDark, "ANotch", 323, 540, M::kY},
    {375, K::kCheck, kDark, "CWPeak", 363, 540, M::kY},
    {251, K::kCheck, kDark, "Rms", 907, 391, M::kXY},
    {252, K::kCheck, kDark, "Peak", 907, 413, M::kXY},
    {260, K::kIcon, "ARROWL", "", 178, 301, M::kY},
    {261, K::kIcon, "ARROWR", "", 973, 301, M::kXY},
    {262, K::kIcon, "ARROWU", "", 999, 30, M::kX},
    {263, K::kIcon, "ARROWD", "", 999, 278, M::kXY},
    {270, K::kIcon, "ARROWL", "", 220, 540, M::kY},
    {271, K::kIcon, "ARROWR", "", 403, 540, M::kY},
    {280, K::kCheck, "SQUARE", "", 437, 396, M::kY},
    {290, K::kCheck, "SQUARE", "", 467, 396, M::kY},
    {300, K::kCheck, "SQUARE", "", 507, 396, M::kY},
    {310, K::kCheck, "SQUARE", "", 960, 396, M::kXY},
    {320, K::kCheck, "SQUARE", "", 992, 396, M::kXY},
    {340, K::kCheckDem, "IDB_CHK49x25", "AM", 181, 332, M::kY},
    {341, K::kCheckDem, "IDB_CHK49x25", "SAM", 231, 332, M::kY},
    {342, K::kCheckDem, "IDB_CHK49x25", "CW", 281, 332, M::kY},
    {343, K::kCheckDem, "IDB_CHK49x25", "RTTY", 331, 332, M::kY},
    {344, K::kCheckDem, "IDB_CHK49x25", "USB", 431, 332, M::kY},
    {345, K::kCheckDem, "IDB_CHK49x25", "LSB", 381, 332, M::kY},
    {346, K::kCheckDem, "IDB_CHK49x25", "FM", 481, 332, M::kY},
    {347, K::kCheckDem, "IDB_CHK49x25", "DRM", 531, 332, M::kY},
    {348, K::kCheckDem, "IDB_CHK49x25", "USER", 581, 332, M::kY},
    {1117, K::kDrop, kDark, "FFT", 932, 301, M::kXY},
    {1118, K::kDrop, kDark, "Snap", 892, 301, M::kXY},
    {1116, K::kDrop, kDark, "Fn", 802, 301, M::kY},
    {390, K::kThreeState, "STOP", "", 6, 588, M::kY},
    {392, K::kThreeState, "PLAY", "", 48, 588, M::kY},
    {393, K::kThreeState, "RECORD", "", 90, 588, M::kY},
    {400, K::kCheck, kDark, "HFCC", 597, 540, M::kXY},
    {401, K::kCheck, kDark, "Sked", 638, 540, M::kXY},
    {402, K::kCheck, kDark, "User1", 679, 540, M::kXY},
    {403, K::kCheck, kDark, "User2", 720, 540, M::kXY},
    {405, K::kCheck, kDark, "ALL", 761, 540, M::kXY},
    {404, K::kCheck, kDark, "Bank", 907, 540, M::kXY},
};

// Places of the children that are not table buttons. FindChild looks them up by name, so each name
// used with it must appear here exactly as spelled.
constexpr ChildSpec kChildren[] = {
    {"RefLev", 5, 143, M::kNone},
    {"Scale", 5, 183, M::kNone},
    {"Span", 5, 284, M::kNone},
    {"CFStep", 5, 324, M::kNone},
    {"WheelStep", 5, 364, M::kNone},
    {"Freq", 4, 226, M::kNone},
    {"Mem", 597, 457, M::kXY},
    {"MainAvg", 438, 416, M::kY},
    {"SecAvg", 468, 416, M::kY},
    {"NoiseBlanker", 508, 416, M::kY},
    {"NoiseRed", 961, 416, M::kXY},
    {"Volume", 993, 416, M::kXY},
    {"Date", 31, 566, M::kY},
    {"Time", 176, 566, M::kY},
    {"File", 284, 566, M::kY},
    {"VCom", 950, 566, M::kXY},
    {"RecBar", 175, 587, M::kY},
    {"Vel", 1000, 67, M::kX},
    {"Brightness", 1000, 143, M::kX},
    {"Contrast", 1000, 219, M::kX},
};

// The anchor points of the skin and the region sizes between them.
constexpr Point P[16] = {{177, 0},   {177, 28},  {998, 28},  {998, 279}, {177, 299}, {998, 299},
                         {177, 323}, {177, 366}, {535, 366}, {544, 366}, {0, 537},   {0, 548},
                         {0, 565},   {1016, 565}, {945, 567}, {1011, 596}};
constexpr int W = kBaseWidth;
constexpr int H = kBaseHeight;
// Each size is the gap between two anchor points, or between a point and the grid edge. S[0] is
// 177 x 537, the strip left of x = 177 down to y = 537. S[1] is 847 x 28, the band to its right at
// the top. S[2] is 821 x 271, the plot's area.
constexpr Size S[15] = {
    {P[0].x, P[10].y},                  {W - P[0].x, P[1].y - P[0].y},
    {P[2].x - P[1].x, P[4].y - P[1].y}, {W - P[2].x, P[3].y - P[2].y},
    {P[2].x - P[4].x, P[6].y - P[4].y}, {W - P[6].x, P[7].y - P[6].y},
    {P[9].x - P[6].x, P[12].y - P[7].y}, {W - P[9].x, P[12].y - P[9].y},
    {P[0].x - P[11].x, P[12].y - P[11].y}, {P[13].x - P[12].x, H - P[12].y},
    {P[0].x - P[10].x, P[11].y - P[10].y}, {P[9].x - P[8].x, P[12].y - P[8].y},
    {W - P[5].x, P[6].y - P[5].y},      {W - P[13].x, H - P[13].y},
    {P[15].x - P[14].x, P[15].y - P[14].y},
};

// Rectangles are built as left, top, left + w, top + h, so At({177, 28}, 821, 271) ends at (998,
// 299).
constexpr Rect At(Point p, int w, int h) { return {p.x, p.y, p.x + w, p.y + h}; }
constexpr Rect At(Point p, Size s) { return At(p, s.cx, s.cy); }
constexpr Point Plus(Point p, int dx, int dy) { return {p.x + dx, p.y + dy}; }

}  // namespace

std::span<const ControlSpec> ControlTable() { return kControls; }

// Linear search: the first row with the id wins, and an id not in the table gives nullptr.
const ControlSpec* FindControl(int id) {
    for (const auto& c : kControls)
        if (c.id == id) return &c;
    return nullptr;
}

std::span<const ChildSpec> OtherChildren() { return kChildren; }

// Linear search by name; when the assertion is compiled out, a name not in the table yields the
// first row.
const ChildSpec& FindChild(std::string_view name) {
    for (const auto& c : kChildren)
        if (name == c.name) return c;
    assert(false && "a child the table does not hold");
    return kChildren[0];
}

// Only the axes named by the rule shift: with dx = 200 and dy = 100, kXY moves (545, 386) to (745,
// 486), kY moves it to (545, 486), and kNone leaves it.
Point MovedBy(Moves m, int x, int y, int dx, int dy) {
    const bool mx = m == Moves::kX || m == Moves::kXY;
    const bool my = m == Moves::kY || m == Moves::kXY;
    return {x + (mx ? dx : 0), y + (my ? dy : 0)};
}

// Stretch rows widen or heighten a skin band by dx or dy; copy rows keep their size and only
// shift. With dx = 100, step 1 stretches the 847 x 28 title band to 947 x 28, and step 3 copies
// the 26 x 251 right edge from x = 998 to x = 1098. Step 12 stretches the 26 x 24 band below P[5]
// into the column from y = 279 down to 323 + dy.
std::array<BlitStep, 14> EraseSteps(int dx, int dy) {
    return {{
        {false, At({0, 0}, S[0]), At({0, 0}, S[0])},
        {true, At(P[0], S[1]), At(P[0], S[1].cx + dx, S[1].cy)},
        {true, At(P[1], S[2]), At(P[1], S[2].cx + dx, S[2].cy + dy)},
        {false, At(P[2], S[3]), At(Plus(P[2], dx, 0), S[3])},
        {true, At(P[4], S[4]), At(Plus(P[4], 0, dy), S[4].cx + dx, S[4].cy)},
        {true, At(P[6], S[5]), At(Plus(P[6], 0, dy), S[5].cx + dx, S[5].cy)},
        {false, At(P[7], S[6]), At(Plus(P[7], 0, dy), S[6])},
        {false, At(P[9], S[7]), At(Plus(P[9], dx, dy), S[7])},
        {false, At(P[11], S[8]), At(Plus(P[11], 0, dy), S[8])},
        {false, At(P[12], S[9]), At(Plus(P[12], 0, dy), S[9])},
        {true, At(P[10], S[10]), At(P[10], S[10].cx, S[10].cy + dy)},
        {true, At(P[8], S[11]), At(Plus(P[8], 0, dy), S[11].cx + dx, S[11].cy)},
        {true, At(P[5], S[12]), At({P[5].x + dx, P[3].y}, S[12].cx, P[5].y + S[12].cy + dy - P[3].y)},
        {true, At(P[14], S[14]), At(Plus(P[13], 0, dy), S[13].cx + dx, S[13].cy)},
    }};
}

// Base client size plus the frame on each side: a 4-pixel frame gives 1032 x 628.
Size MinimumOuterSize(int frameWidth) {
    return {kBaseWidth + 2 * frameWidth, kBaseHeight + 2 * frameWidth};
}

// Width is clamped between the minimum and 2560 (or to the minimum, if that is larger); height is
// limited only from below. The correction moves whichever side the edge flags name, left before
// right and top before bottom, and nothing moves when neither side of an axis is flagged. With a
// 4-pixel frame, dragging the left edge to a 900-wide rectangle sets left to right - 1032.
Rect LimitSizing(Rect r, unsigned edges, int frameWidth) {
    using platform::gui::kEdgeBottom;
    using platform::gui::kEdgeLeft;
    using platform::gui::kEdgeRight;
    using platform::gui::kEdgeTop;
    const Size min = MinimumOuterSize(frameWidth);
    const int width = std::clamp(r.Width(), min.cx, std::max(min.cx, kMaxOuterWidth));
    if (width != r.Width()) {
        if (edges & kEdgeLeft) r.left = r.right - width;
        else if (edges & kEdgeRight) r.right = r.left + width;
    }
    if (r.Height() < min.cy) {
        if (edges & kEdgeTop) r.top = r.bottom - min.cy;
        else if (edges & kEdgeBottom) r.bottom = r.top + min.cy;
    }
    return r;
}

// A 1920 x 1040 work area is maximised. A 3840 x 2160 one gives a 2560 x 1440 placement at its
// top-left, and a 3840 x 1080 one gives 2560 x 1080.
MaximizeAction DecideMaximize(const Rect& work) {
    if (work.Width() <= kMaxOuterWidth && work.Height() <= kMaxOuterHeight) return {true, {}};
    return {false, {work.left, work.top, work.left + std::min(work.Width(), kMaxOuterWidth),
                    work.top + std::min(work.Height(), kMaxOuterHeight)}};
}

// Corners report two flags: with a border of 5 and a 1024 x 620 client, (2, 618) gives left and
// bottom, while (500, 300) gives 0.
unsigned ResizeEdgesAt(Point p, Size c, int border) {
    unsigned e = 0;
    if (p.x < border) e |= platform::gui::kEdgeLeft;
    if (p.x >= c.cx - border) e |= platform::gui::kEdgeRight;
    if (p.y < border) e |= platform::gui::kEdgeTop;
    if (p.y >= c.cy - border) e |= platform::gui::kEdgeBottom;
    return e;
}

// The zones are 15 pixels wide, x 1003..1017 shifted by dx, with inclusive bounds. Their y ranges
// stay fixed because the three short sliders move only in x.
WaterfallZone WaterfallZoneAt(Point p, int dx) {
    if (p.x < 1003 + dx || p.x > 1017 + dx) return WaterfallZone::kNone;
    if (p.y >= 51 && p.y <= 65) return WaterfallZone::kSpeed;
    if (p.y >= 125 && p.y <= 139) return WaterfallZone::kBrightness;
    if (p.y >= 201 && p.y <= 215) return WaterfallZone::kContrast;
    return WaterfallZone::kNone;
}

}  // namespace ui::mainwnd
