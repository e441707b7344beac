#pragma once
// CBitmapRecBar: the recording/playback position bar. It shows the position in the file and
// the file's start and end times (UTC), and lets the user seek (a click, or a drag of 4 pixels
// or less) or select a loop range (a wider drag) while playback is active. Lengths and
// positions are in the playback input's units (bytes), 64-bit: one recording part of 80 minutes
// at 125 kS/s already passes 2^31 bytes.

#include <cstdint>
#include <ctime>
#include <string>

#include "ui/controls/bitmap_wnd.h"
#include "ui/controls/main_window_owner.h"

namespace ui::controls {

// "%02d:%02d:%02d" of a UTC time.
std::string RecBarTime(std::time_t t);
// The end of a recording of length bytes that starts at start: I and Q of bytesPerValue bytes
// each per sample, at rateKhz kS/s; whole seconds.
std::time_t RecBarEndTime(std::time_t start, std::uint64_t length, double rateKhz,
                          int bytesPerValue);

class CBitmapRecBar : public CBitmapWnd {
public:
    static constexpr int kSkinBitmap = 206;  // 841 pixels wide
    static constexpr int kMargin = 5;
    static constexpr ColorRef kTrack = 0x00415454;
    static constexpr ColorRef kTextGround = 0x00191919;
    static constexpr ColorRef kTextColour = 0x000080C4;
    static constexpr ColorRef kSelection = 0x00408080;
    static constexpr ColorRef kProgress = 0x0038CBF5;
    static constexpr ColorRef kLoopProgress = 0x0080FFFF;

    // The visible bar "RecBar" at (175, 587) of parent; font is borrowed. Seeks and loops go
    // to owner, which must outlive the bar. Returns 1, or 0 when the window cannot be made.
    int Create(const GuiFont* font, Wnd* parent, CMainWndOwner* owner);
    // 0 idle (the mouse is ignored and the times are cleared), anything else active.
    void SetMode(int mode);
    // A length of 0 leaves the bar without progress and ignoring clicks until a real length.
    void SetLength(std::uint64_t length);
    void SetPosition(std::uint64_t position);
    // start 0 clears the times; bytesPerValue is 3, or 2 at the 2000 kS/s rate.
    void SetTimes(std::time_t start, double rateKhz, int bytesPerValue);
    void MoveBy(int dx, int dy);

    std::uint64_t Length() const { return length_; }
    const std::string& StartText() const { return startText_; }
    const std::string& EndText() const { return endText_; }
    int PositionX() const { return positionX_; }
    int SelectionStart() const { return selStart_; }
    int SelectionEnd() const { return selEnd_; }
    int BarWidth() const { return barWidth_; }

protected:
    bool OnEraseBkgnd(MemDC& dc) override;
    void OnPaint(MemDC& dc) override;
    void OnLButtonDown(unsigned flags, platform::gui::Point p) override;
    void OnMouseMove(unsigned flags, platform::gui::Point p) override;
    void OnLButtonUp(unsigned flags, platform::gui::Point p) override;

private:
    bool Idle() const { return mode_ == 0 || length_ == 0; }
    // The position of bar pixel x (including the margin); left of the bar is 0.
    std::uint64_t PositionAt(int x) const;

    const GuiFont* font_ = nullptr;
    CMainWndOwner* owner_ = nullptr;
    std::string startText_;
    std::string endText_;
    int mode_ = 0;
    bool selecting_ = false;
    int selStart_ = 0;
    int selEnd_ = 0;
    std::uint64_t length_ = 100;
    double pixelsPerUnit_ = 1.0;
    int positionX_ = kMargin;
    int barWidth_ = 0;
};

}  // namespace ui::controls
