/*
 * Draws the playback position bar and turns mouse drags into seeks or loop ranges. Create makes
 * the window and sets the bar's width to the window width less a margin on each side. SetLength
 * derives pixelsPerUnit_, which SetPosition uses to turn units into pixels and PositionAt uses to
 * turn pixels back into units. The mouse handlers do nothing while Idle() is true. A press
 * captures the mouse and starts a selection in pixels, and the release sends either a seek or a
 * loop to the owner. SetMode and SetLength both clear any selection.
 */
#include "ui/controls/bitmap_rec_bar.h"

#include <algorithm>
#include <cstdio>

namespace ui::controls {

namespace {

using platform::gui::Point;
using platform::gui::Rect;

constexpr int kTrackTop = 13;
constexpr int kTrackBottom = 19;  // exclusive
// A drag of this many pixels or less is a seek, not a loop.
constexpr int kSeekSlackPx = 4;
constexpr int kTextWidth = 52;    // the start text's area, from margin - 1
constexpr int kEndTextInset = 48; // the end text starts this far left of the bar's end

}  // namespace

std::string RecBarTime(std::time_t t) {
    std::tm tm{};
    // gmtime_r gives UTC, and only the time of day is printed, so the date is dropped.
    gmtime_r(&t, &tm);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::time_t RecBarEndTime(std::time_t start, std::uint64_t length, double rateKhz,
                          int bytesPerValue) {
    // The length is divided by 2 * bytesPerValue to give samples, then by the sample rate. For
    // example, 750,000,000 bytes at 3 bytes per value give 125,000,000 samples, which last 1000 s
    // at 125 kS/s; the cast cuts off any fraction of a second.
    const double seconds = static_cast<double>(length) * 0.001 / (2.0 * bytesPerValue) / rateKhz;
    return start + static_cast<std::time_t>(seconds);
}

int CBitmapRecBar::Create(const GuiFont* font, Wnd* parent, CMainWndOwner* owner) {
    font_ = font;
    owner_ = owner;
    doubleClicks_ = true;
    if (CBitmapWnd::Create(175, 587, "RecBar", kSkinBitmap, WndStyle::kChild, parent) != 1) return 0;
    positionX_ = kMargin;
    length_ = 100;
    // This runs after the window exists, because width_ comes from the window.
    barWidth_ = width_ - 2 * kMargin;
    Show(platform::gui::ShowCmd::kShow);
    return 1;
}

void CBitmapRecBar::SetMode(int mode) {
    mode_ = mode;
    selStart_ = selEnd_ = 0;
    // Capture is released only if this bar holds it, so a mode change in the middle of a drag does
    // not leave the mouse captured.
    if (selecting_ && GetCapture() == this) ReleaseCapture();
    selecting_ = false;
    if (mode == 0) {
        startText_.clear();
        endText_.clear();
    }
    Invalidate(true);
}

void CBitmapRecBar::SetLength(std::uint64_t length) {
    selStart_ = selEnd_ = 0;
    length_ = length;
    // A length of 0 leaves the scale at 0 and avoids a division by zero; Idle() then stops
    // PositionAt, which divides by this scale.
    pixelsPerUnit_ = length == 0 ? 0.0 : static_cast<double>(barWidth_) / static_cast<double>(length);
    positionX_ = kMargin;
    Invalidate(true);
}

void CBitmapRecBar::SetPosition(std::uint64_t position) {
    const double x = pixelsPerUnit_ * static_cast<double>(position);
    // A position beyond the length is held at the bar's right end.
    positionX_ = static_cast<int>(std::min(x, static_cast<double>(barWidth_))) + kMargin;
    Invalidate(true);
}

void CBitmapRecBar::SetTimes(std::time_t start, double rateKhz, int bytesPerValue) {
    if (start == 0) {
        startText_.clear();
        endText_.clear();
        Invalidate(true);
        return;
    }
    startText_ = RecBarTime(start);
    // The end time is computed from length_, so SetLength has to come before SetTimes for the end
    // time to be right.
    endText_ = RecBarTime(RecBarEndTime(start, length_, rateKhz, bytesPerValue));
    Invalidate(true);
}

void CBitmapRecBar::MoveBy(int dx, int dy) {
    Move(Rect{x_ + dx, y_ + dy, x_ + dx + width_, y_ + dy + height_});
    Invalidate(true);
}

// The skin is painted while the background is erased, so OnPaint only draws the track, the texts
// and the progress on top of it.
bool CBitmapRecBar::OnEraseBkgnd(MemDC& dc) {
    CBitmapWnd::OnPaint(dc);
    return true;
}

void CBitmapRecBar::OnPaint(MemDC& dc) {
    const int barEnd = kMargin + barWidth_;
    dc.FillRect(Rect{kMargin, kTrackTop, barEnd, kTrackBottom}, kTrack);
    if (!startText_.empty()) {
        const GuiFont* oldFont = dc.SelectFont(font_);
        const ColorRef oldColour = dc.SetTextColor(kTextColour);
        const ColorRef oldGround = dc.SetBkColor(kTextGround);
        const int oldMode = dc.SetBkMode(platform::gui::kOpaque);
        const unsigned oldAlign = dc.SetTextAlign(platform::gui::kTaLeft | platform::gui::kTaTop);
        dc.TextOut(kMargin - 1, -1, startText_);
        dc.TextOut(barEnd - kEndTextInset, -1, endText_);
        dc.SetTextAlign(oldAlign);
        dc.SetBkMode(oldMode);
        dc.SetBkColor(oldGround);
        dc.SetTextColor(oldColour);
        dc.SelectFont(oldFont);
    } else {
        // With no times, both text areas are filled with the text background, which clears any
        // times that were drawn before.
        dc.FillRect(Rect{kMargin - 1, -1, kMargin - 1 + kTextWidth, 10}, kTextGround);
        dc.FillRect(Rect{barEnd - kEndTextInset, -1, barEnd + 4, 10}, kTextGround);
    }
    const bool selection = selStart_ != selEnd_;
    if (selection) dc.FillRect(Rect{selStart_, kTrackTop, selEnd_, kTrackBottom}, kSelection);
    if (positionX_ > kMargin) {
        // Once the position has reached a loop selection, the bar shows progress up to the
        // selection, loop progress inside it, and progress again past its end.
        if (selection && positionX_ >= selStart_) {
            dc.FillRect(Rect{kMargin, kTrackTop, selStart_, kTrackBottom}, kProgress);
            dc.FillRect(Rect{selStart_, kTrackTop, std::min(positionX_, selEnd_), kTrackBottom},
                        kLoopProgress);
            if (positionX_ > selEnd_) {
                dc.FillRect(Rect{selEnd_, kTrackTop, positionX_, kTrackBottom}, kProgress);
            }
        } else {
            dc.FillRect(Rect{kMargin, kTrackTop, positionX_, kTrackBottom}, kProgress);
        }
    }
}

std::uint64_t CBitmapRecBar::PositionAt(int x) const {
    if (x <= kMargin) return 0;
    // A press at x = 420 with 0.0005 pixels per unit gives (420 - 5) / 0.0005 = 830,000.
    return static_cast<std::uint64_t>((x - kMargin) / pixelsPerUnit_);
}

void CBitmapRecBar::OnLButtonDown(unsigned, Point p) {
    // A second press while a drag is under way is ignored.
    if (Idle() || selecting_) return;
    SetCapture();
    selecting_ = true;
    selStart_ = selEnd_ = p.x;
    Invalidate(true);
}

void CBitmapRecBar::OnMouseMove(unsigned, Point p) {
    if (Idle() || !selecting_) return;
    // Only the right end is held; a point left of the margin maps to position 0 in PositionAt.
    selEnd_ = std::min(p.x, kMargin + barWidth_);
    Invalidate(true);
}

void CBitmapRecBar::OnLButtonUp(unsigned, Point p) {
    if (Idle() || !selecting_) return;
    ReleaseCapture();
    selEnd_ = std::min(p.x, kMargin + barWidth_);
    selecting_ = false;
    // The swap lets a drag from right to left give the same range as one from left to right.
    if (selEnd_ < selStart_) std::swap(selStart_, selEnd_);
    // With selStart_ at 100, a release at 104 is a seek to 104, while a release at 105 sets a
    // loop.
    if (selEnd_ > selStart_ + kSeekSlackPx) {
        if (owner_ != nullptr) owner_->SetPlaybackLoop(PositionAt(selStart_), PositionAt(selEnd_));
    } else {
        if (owner_ != nullptr) owner_->SeekPlayback(PositionAt(selEnd_));
        // A seek clears the selection, so no loop range is drawn afterwards.
        selStart_ = selEnd_ = 0;
    }
    Invalidate(true);
}

}  // namespace ui::controls
