#pragma once
// CSMeter: the signal-strength meter. A bar graph of the level in dBm on a scale of 5 dB ticks
// with S-units below, a readout in dBm or dBuV, "ADC CLIP" and "LOCK" indicators, and two marks
// set with the mouse on the scale: the squelch (left click below S9) and the upper mute (from S9
// up); a right click switches the mark of that side off. Every update is drawn whole into a
// memory bitmap and copied to the window at once. GUI thread only.

#include <string>
#include <vector>

#include "platform/gui/gui_font.h"
#include "platform/gui/mem_dc.h"
#include "platform/gui/wnd.h"
#include "ui/controls/main_window_owner.h"

namespace ui::controls {

// One scale: its ends and S9 in whole dBm.
struct SMeterScale {
    int minDbm;
    int maxDbm;
    int s9Dbm;
};
constexpr SMeterScale kDirectScale{-130, 0, -73};
constexpr SMeterScale kConverterScale{-150, -20, -93};
// dBuV = dBm + 107 (50 ohm).
constexpr int kDbuVOffset = 107;

// The numeric readout of a level in tenths of a dB, in dBuV or dBm: "%6.1f" and six blanks
// that erase what a longer previous readout left.
std::string SMeterReadout(int levelTenths, int dbuv);

// A tick above the bar box: its value (in the shown unit), x, and length in pixels (10 with a
// label every 20 dB, 6 every 10 dB, else 4).
struct SMeterTick {
    int value;
    int x;
    int length;
    friend bool operator==(const SMeterTick&, const SMeterTick&) = default;
};

class CSMeter : public platform::gui::Wnd {
public:
    static constexpr int kControlId = 1067;
    static constexpr platform::gui::ColorRef kSand = 0x007BC1D4;
    static constexpr platform::gui::ColorRef kGreen = 0x00008250;
    static constexpr platform::gui::ColorRef kRed = 0x00002896;

    // The window is r less 6 pixels on the right and bottom; the memory bitmap is r plus one
    // pixel each way. The marks are reported to owner, which must outlive the meter. Returns 1,
    // or 0 when the window cannot be made.
    int Create(Wnd* parent, const platform::gui::Rect& r, CMainWndOwner* owner);

    // One reading: converter overload 0/1, demodulator lock 0/1, level in dBm (kept in whole
    // tenths of a dB, truncated); redraws at once.
    void SetLevel(int overload, int locked, double levelDbm);
    double GetLevel() const { return levelTenths_ * 0.1; }
    // 1: readout and scale in dBuV; 0: dBm. Shown from the next reading.
    void SetDbuV(int on);
    // 1 while a down-converter is in use: the scale moves 20 dB down and both marks go off.
    void SetConverterScale(int on);
    int ConverterScale() const { return converter_; }
    void SetUpperMute(int on);
    void SetSquelch(int on);
    void SetUpperMuteLevel(double levelDbm);
    void SetSquelchLevel(double levelDbm);
    // The squelch's on flag; its level in tenths of a dB goes to levelTenths.
    int GetSquelch(int* levelTenths) const;
    void MoveBy(int dx, int dy);
    // The level in dBm a click at client x sets: (max - min) x (x - 10) / (client width - 24)
    // + min.
    double XToLevel(int x) const;

    const SMeterScale& Scale() const { return scale_; }
    int UpperMuteOn() const { return upperMuteOn_; }
    int UpperMuteTenths() const { return upperMuteTenths_; }
    int SquelchTenths() const { return squelchTenths_; }
    // What the last update drew (the window shows its top-left client-sized part).
    const platform::gui::MemDC& Bitmap() const { return mem_; }

    // Where a level in tenths of a dB lies on the scale, and the bar's end pixel for the
    // stored level (exclusive; 12 = no bar), on the current scale.
    int TenthsToX(int tenths) const;
    int BarEnd() const;
    int GreenEnd() const;
    // The ticks above the box for the current scale and unit.
    std::vector<SMeterTick> TopTicks() const;

    void Redraw();

protected:
    void OnPaint(platform::gui::MemDC& dc) override;
    void OnLButtonDown(unsigned flags, platform::gui::Point p) override;
    void OnLButtonUp(unsigned flags, platform::gui::Point p) override;
    void OnRButtonDown(unsigned flags, platform::gui::Point p) override;
    void OnRButtonUp(unsigned flags, platform::gui::Point p) override;

private:
    void DrawScale();
    void DrawMeter();
    // Pixels of the scale: the drawing width (the client width + 6) less 24.
    int ScaleSpan() const;
    // Pixels that clicks read the scale over: the client width less 24.
    int ClickSpan() const;

    CMainWndOwner* owner_ = nullptr;
    platform::gui::Point origin_;
    int windowWidth_ = 0;
    int windowHeight_ = 0;
    platform::gui::GuiFont font_;
    platform::gui::MemDC mem_;
    int levelTenths_ = -2000;
    int overload_ = 0;
    int locked_ = 0;
    int dbuv_ = 1;
    int converter_ = 0;
    SMeterScale scale_ = kDirectScale;
    int upperMuteOn_ = 0;
    int upperMuteTenths_ = 0;
    int squelchOn_ = 0;
    int squelchTenths_ = 0;
};

}  // namespace ui::controls
