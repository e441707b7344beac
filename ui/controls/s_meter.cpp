/*
 * Draws the signal-strength meter into the memory bitmap mem_ and turns clicks on its scale into
 * squelch and upper-mute marks, which it reports to the owner. Levels are held as integer tenths
 * of a dB. TenthsToX, GreenEnd and BarEnd map them to pixels on the current scale. DrawScale
 * paints the background and scale, then DrawMeter paints the bar strip, marks and readout over it.
 * Redraw, called by SetLevel, is what repaints the bitmap; the other setters only invalidate, and
 * OnPaint just copies mem_, so their changes show from the next reading.
 */
#include "ui/controls/s_meter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace ui::controls {

namespace {

using platform::gui::MemDC;
using platform::gui::Point;
using platform::gui::Rect;

constexpr int kScaleLeft = 10;   // x of the scale's minimum
constexpr int kBoxTop = 33;      // the bar box, rows 33..45
constexpr int kBoxBottom = 45;
constexpr int kBarTop = 35;      // the bar itself, rows 35..43
constexpr int kBarBottom = 44;   // exclusive
constexpr int kMarkBottom = 43;
constexpr int kMarkSize = 7;
constexpr int kTickStepDb = 5;
constexpr int kLabelStepDb = 20;
constexpr platform::gui::ColorRef kBlack = 0;
constexpr platform::gui::ColorRef kWhite = 0x00FFFFFF;
constexpr platform::gui::ColorRef kClipRed = 0x000000FF;
constexpr platform::gui::ColorRef kLockGreen = 0x00004000;

// Levels are kept in tenths of a dB; out-of-range readings are held at a bound far outside any
// scale so that the integer arithmetic below cannot overflow.
int ToTenths(double dbm) {
    // Multiplying before clamping keeps the bound in tenths. The cast truncates toward zero, so
    // -73.45 dBm becomes -734.5 and then -734.
    const double t = std::clamp(dbm * 10.0, -1.0e6, 1.0e6);
    return static_cast<int>(t);
}

}  // namespace

// Tenths are turned back to dB, plus 107 in dBuV: -734 tenths reads "  33.6" and six blanks in
// dBuV, " -73.4" in dBm.
std::string SMeterReadout(int levelTenths, int dbuv) {
    char text[32];
    std::snprintf(text, sizeof text, "%6.1f      ", levelTenths / 10.0 + (dbuv ? kDbuVOffset : 0));
    return text;
}

int CSMeter::Create(Wnd* parent, const Rect& r, CMainWndOwner* owner) {
    owner_ = owner;
    origin_ = Point{r.left, r.top};
    // The window's size is kept so that MoveBy can reposition it at the same size.
    windowWidth_ = r.Width() - 6;
    windowHeight_ = r.Height() - 6;
    if (!Wnd::Create(parent, Rect{r.left, r.top, r.right - 6, r.bottom - 6}, kControlId,
                     "SMeter", platform::gui::WndStyle::kChild)) {
        // A failure returns before the font and the bitmap are made.
        return 0;
    }
    SetCursor(platform::gui::Cursor::kArrow);
    font_ = platform::gui::GuiFont::Create(12, 0, 500, "verdana");
    // One pixel more than r each way, so the bitmap is 7 pixels wider and taller than the window.
    mem_ = MemDC(r.Width() + 1, r.Height() + 1);
    Show(platform::gui::ShowCmd::kShow);
    return 1;
}

int CSMeter::ScaleSpan() const { return ClientRect().Width() - 18; }
int CSMeter::ClickSpan() const { return ClientRect().Width() - 24; }

// A linear map from the scale minimum at x = 10 across ScaleSpan pixels, in 64 bits so the product
// cannot overflow. The division by the range comes before the division by 10, and each truncates.
// Example on the direct scale with span 286: -734 tenths gives 566 x 286 / 130 / 10 = 124, so x =
// 134.
int CSMeter::TenthsToX(int tenths) const {
    const std::int64_t c = ScaleSpan();
    return static_cast<int>(kScaleLeft + (tenths - scale_.minDbm * 10LL) * c /
                                             (scale_.maxDbm - scale_.minDbm) / 10);
}

int CSMeter::GreenEnd() const {
    // At or below the minimum the green end is 12, the bar's left edge, so no bar is drawn.
    if (levelTenths_ <= scale_.minDbm * 10) return kScaleLeft + 2;
    // Green stops at S9. On the direct scale with span 286, S9 (-730 tenths) lies at x = 135.
    return TenthsToX(std::min(levelTenths_, scale_.s9Dbm * 10));
}

int CSMeter::BarEnd() const {
    // Up to S9 the whole bar is green.
    if (levelTenths_ <= scale_.s9Dbm * 10) return GreenEnd();
    const std::int64_t c = ScaleSpan();
    const int s = GreenEnd();
    // Red spreads over the pixels left between the green end and the scale's right end, in
    // proportion to how far the level has gone from S9 toward the maximum.
    const std::int64_t room = c - (s - kScaleLeft);
    const std::int64_t red = (levelTenths_ - scale_.s9Dbm * 10LL) * room /
                             (scale_.maxDbm - scale_.s9Dbm) / 10;
    // The clamp stops a level above the maximum at the scale's end. Example on the direct scale,
    // span 286: room is 161, and -20 dBm gives 530 x 161 / 73 / 10 = 116, so the bar ends at 251;
    // 0 dBm ends at 296.
    return static_cast<int>(s + std::min(red, room));
}

void CSMeter::SetLevel(int overload, int locked, double levelDbm) {
    // The only setter that redraws the bitmap at once.
    levelTenths_ = ToTenths(levelDbm);
    overload_ = overload;
    locked_ = locked;
    Redraw();
}

void CSMeter::SetDbuV(int on) {
    dbuv_ = on;
    Invalidate(true);
}

void CSMeter::SetConverterScale(int on) {
    converter_ = on;
    // Any value other than 1 selects the direct scale. The mark levels are kept but both marks are
    // switched off, and each switch-off is reported to the owner.
    scale_ = on == 1 ? kConverterScale : kDirectScale;
    SetUpperMute(0);
    SetSquelch(0);
    Invalidate(true);
}

void CSMeter::SetUpperMute(int on) {
    upperMuteOn_ = on;
    // The owner gets the level in whole dBm, truncated toward zero: -734 tenths is sent as -73.
    if (owner_ != nullptr) owner_->SetUpperMute(on, upperMuteTenths_ / 10);
    Invalidate(true);
}

void CSMeter::SetSquelch(int on) {
    squelchOn_ = on;
    if (owner_ != nullptr) owner_->SetSquelch(on, squelchTenths_ / 10);
    Invalidate(true);
}

void CSMeter::SetUpperMuteLevel(double levelDbm) {
    upperMuteTenths_ = ToTenths(levelDbm);
    // The level is stored before the mark is switched on, so the owner receives the new level.
    SetUpperMute(1);
}

void CSMeter::SetSquelchLevel(double levelDbm) {
    squelchTenths_ = ToTenths(levelDbm);
    SetSquelch(1);
}

int CSMeter::GetSquelch(int* levelTenths) const {
    // A null pointer only skips the level.
    if (levelTenths != nullptr) *levelTenths = squelchTenths_;
    return squelchOn_;
}

void CSMeter::MoveBy(int dx, int dy) {
    // Offsets are from the creation origin, not the current place, so repeated calls do not add
    // up.
    const int x = origin_.x + dx;
    const int y = origin_.y + dy;
    Move(Rect{x, y, x + windowWidth_, y + windowHeight_});
    Invalidate(false);
}

// Clicks read the scale over the client width less 24 (280 pixels on the main window's
// meter), 6 pixels fewer than the drawn scale spans: the scale's minimum is still at x = 10,
// its maximum at x = 290, and a mark is drawn up to 6 pixels right of where it was clicked.
double CSMeter::XToLevel(int x) const {
    // Example with a click span of 280 on the direct scale: x = 100 gives 130 x 90 / 280 - 130 =
    // -88.2 dBm, and x = 150 gives -65 dBm.
    return static_cast<double>(scale_.maxDbm - scale_.minDbm) * (x - kScaleLeft) / ClickSpan() +
           scale_.minDbm;
}

void CSMeter::OnLButtonDown(unsigned, Point p) {
    // Capture is taken even when the click is then ignored; the button-up handler releases it.
    SetCapture();
    const double level = XToLevel(p.x);
    // Clicks beyond either end of the scale set nothing.
    if (level < scale_.minDbm || level > scale_.maxDbm) return;
    // Exactly S9 goes to the upper mute. So -88.2 dBm sets the squelch and -65 dBm sets the upper
    // mute.
    if (level < scale_.s9Dbm) {
        SetSquelchLevel(level);
    } else {
        SetUpperMuteLevel(level);
    }
}

void CSMeter::OnRButtonDown(unsigned, Point p) {
    SetCapture();
    // There is no range check here: a click left of the minimum switches the squelch off, and one
    // right of the maximum switches the upper mute off.
    if (XToLevel(p.x) < scale_.s9Dbm) {
        SetSquelch(0);
    } else {
        SetUpperMute(0);
    }
}

void CSMeter::OnLButtonUp(unsigned, Point) { ReleaseCapture(); }
void CSMeter::OnRButtonUp(unsigned, Point) { ReleaseCapture(); }

// The whole bitmap is copied, and the window shows its top-left part.
void CSMeter::OnPaint(MemDC& dc) { dc.BitBlt(0, 0, mem_.Width(), mem_.Height(), mem_, 0, 0); }

void CSMeter::Redraw() {
    // DrawScale must come first, because it fills the client with sand and would erase a meter
    // drawn before it.
    DrawScale();
    DrawMeter();
    Invalidate(false);
    UpdateNow();
}

std::vector<SMeterTick> CSMeter::TopTicks() const {
    const int c = ScaleSpan();
    const int range = scale_.maxDbm - scale_.minDbm;
    // Ticks every 5 dB, one pixel step apart (computed once, in integers). In dBuV the ticks
    // sit on whole multiples of 5 dBuV, the first 3 dB above the scale's minimum
    // (-130 dBm = -23 dBuV).
    const int tickStep = kTickStepDb * c / range;
    // With span 286 over 130 dB the step is 1430 / 130 = 11 pixels. A span that does not divide
    // evenly truncates the step, and the error grows toward the right end.
    int first = scale_.minDbm;
    int last = scale_.maxDbm;
    int x = kScaleLeft;
    if (dbuv_) {
        // The dBuV bounds are fixed per scale: the direct one runs -20..105 in steps of 5 (109 is
        // never reached), and the converter one runs -40..85.
        first = converter_ == 1 ? -40 : -20;
        last = converter_ == 1 ? 89 : 109;
        // The 3 dB offset truncates: 3 x 286 / 130 = 6, so the first dBuV tick sits at x = 16.
        x = kScaleLeft + 3 * c / range;
    }
    std::vector<SMeterTick> ticks;
    for (int v = first; v <= last; v += kTickStepDb, x += tickStep) {
        // The remainder tests hold for negative values too: -40 gets length 10, -30 gets 6 and -25
        // gets 4.
        const int length = v % kLabelStepDb == 0 ? 10 : v % 10 == 0 ? 6 : 4;
        ticks.push_back({v, x, length});
    }
    return ticks;
}

void CSMeter::DrawScale() {
    MemDC& dc = mem_;
    const Rect client = ClientRect();
    const int c = ScaleSpan();
    const int range = scale_.maxDbm - scale_.minDbm;
    dc.FillRect(client, kSand);
    dc.SetTextColor(kBlack);
    dc.SelectPen(kBlack);
    const platform::gui::GuiFont* oldFont = dc.SelectFont(&font_);
    dc.SetBkMode(platform::gui::kTransparent);
    dc.SetTextAlign(platform::gui::kTaLeft | platform::gui::kTaTop);
    dc.TextOut(kScaleLeft, 1, dbuv_ ? "Level (dBuV):" : "Level (dBm):");
    dc.TextOut(kScaleLeft, 48, "S");

    dc.SetTextAlign(platform::gui::kTaCenter | platform::gui::kTaTop);
    char text[16];
    for (const SMeterTick& t : TopTicks()) {
        // Only the 20 dB ticks are labelled, centred on the tick at row 13.
        if (t.length == 10) {
            std::snprintf(text, sizeof text, "%d", t.value);
            dc.TextOut(t.x, 13, text);
        }
        dc.MoveTo(t.x, kBoxTop);
        // Each tick rises from the box's top edge by its length.
        dc.LineTo(t.x, kBoxTop - t.length);
    }

    // The box's right edge is at 10 + span, the x the bar reaches at the maximum.
    const std::array<Point, 5> box{Point{kScaleLeft, kBoxTop}, Point{c + kScaleLeft, kBoxTop},
                                   Point{c + kScaleLeft, kBoxBottom},
                                   Point{kScaleLeft, kBoxBottom}, Point{kScaleLeft, kBoxTop}};
    dc.Polyline(box);

    // S1..S9 six dB apart, then S9 + 10..70 dB, ticked below the box.
    const auto sTick = [&](int levelDbm, const char* label) {
        // Same integer mapping as TenthsToX at whole dB. On the direct scale S9 (-73) lands at 57
        // x 286 / 130 + 10 = 135, where GreenEnd stops.
        const int tx = (levelDbm - scale_.minDbm) * c / range + kScaleLeft;
        dc.MoveTo(tx, kBoxBottom);
        dc.LineTo(tx, 48);
        dc.TextOut(tx, 48, label);
    };
    for (int s = 1; s <= 9; ++s) {
        std::snprintf(text, sizeof text, "%d", s);
        // S1 is 48 dB below S9: -121 dBm on the direct scale and -141 on the converter one.
        sTick(scale_.s9Dbm - 48 + 6 * (s - 1), text);
    }
    for (int over = 10; over <= 70; over += 10) {
        std::snprintf(text, sizeof text, "+%d", over);
        // S9 + 70 is -3 dBm on the direct scale.
        sTick(scale_.s9Dbm + over, text);
    }
    dc.SelectFont(oldFont);
}

void CSMeter::DrawMeter() {
    MemDC& dc = mem_;
    const int right = ClientRect().Width();
    // Clears only inside the box, from x = 11 to the box's right edge at client width - 8 (10 +
    // span), leaving the outline that DrawScale drew.
    dc.FillRect(Rect{11, 34, right - 8, kBoxBottom}, kSand);
    // A level at or below the minimum leaves the strip empty.
    if (levelTenths_ > scale_.minDbm * 10) {
        const int green = GreenEnd();
        dc.FillRect(Rect{12, kBarTop, green, kBarBottom}, kGreen);
        const int end = BarEnd();
        // Red is drawn only once the level passes S9.
        if (end > green) dc.FillRect(Rect{green, kBarTop, end, kBarBottom}, kRed);
    }
    dc.SelectPen(kBlack);
    if (upperMuteOn_) {
        const int x = TenthsToX(upperMuteTenths_);
        // The upper-mute mark is a triangle to the left of the mark's x, with its vertical side on
        // x.
        const std::array<Point, 4> t{Point{x - kMarkSize, kMarkBottom}, Point{x, kMarkBottom - kMarkSize},
                                     Point{x, kMarkBottom}, Point{x - kMarkSize, kMarkBottom}};
        dc.Polyline(t);
    }
    if (squelchOn_) {
        const int x = TenthsToX(squelchTenths_);
        // The squelch mark is the mirror image, to the right of x.
        const std::array<Point, 4> t{Point{x, kMarkBottom}, Point{x, kMarkBottom - kMarkSize},
                                     Point{x + kMarkSize, kMarkBottom}, Point{x, kMarkBottom}};
        dc.Polyline(t);
    }

    const platform::gui::GuiFont* oldFont = dc.SelectFont(&font_);
    dc.SetBkColor(kSand);
    // The opaque sand background makes each readout overwrite the last one, and the trailing
    // blanks cover what a longer previous text left.
    dc.SetBkMode(platform::gui::kOpaque);
    dc.SetTextAlign(platform::gui::kTaLeft | platform::gui::kTaTop);
    dc.SetTextColor(kBlack);
    dc.TextOut(85, 1, SMeterReadout(levelTenths_, dbuv_));
    // An indicator that is off is drawn sand on sand, which hides the earlier text in place.
    dc.SetTextColor(overload_ ? kWhite : kSand);
    dc.SetBkColor(overload_ ? kClipRed : kSand);
    dc.TextOut(210, 1, "ADC CLIP");
    dc.SetTextColor(locked_ ? kWhite : kSand);
    dc.SetBkColor(locked_ ? kLockGreen : kSand);
    dc.TextOut(267, 1, "LOCK");
    dc.SetTextColor(kBlack);
    dc.SelectFont(oldFont);
}

}  // namespace ui::controls
