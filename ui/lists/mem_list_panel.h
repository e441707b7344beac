#pragma once
// CBitmapMemList: the six-line text panel under the main display. It shows the stations of
// the selected frequency list at the tuned kHz (those on air now highlighted), or a page of
// the current memory bank with its context menu and bank browser, or, in the network
// messages window, the last six status lines of the network client.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/gui_font.h"
#include "ui/controls/bitmap_wnd.h"

class CDbFreqList;
class CDbUserMemFreqList;
class CStatus;
class MemoryBankOwner;
struct MemoryRecord;

namespace ui::lists {

using platform::gui::ColorRef;
using platform::gui::LParam;
using platform::gui::LResult;
using platform::gui::MemDC;
using platform::gui::Point;
using platform::gui::Wnd;
using platform::gui::WParam;

class CDlgUserMemBrowser;

class CBitmapMemList : public ui::controls::CBitmapText {
public:
    static constexpr int kSkinBitmap = 190;  // 349 x 78: six lines
    static constexpr int kClockTimer = 190;
    static constexpr int kClockPeriodMs = 1000;
    static constexpr int kLines = 6;
    static constexpr int kLinePitch = 13;  // pixels from one line's top to the next
    static constexpr int kTextLeft = 3;
    static constexpr std::size_t kMessageChars = 255;
    static constexpr ColorRef kTextColour = platform::gui::Rgb(196, 128, 0);
    static constexpr ColorRef kHighlightColour = platform::gui::Rgb(245, 203, 56);

    // Context menu of a memory line.
    static constexpr int kCmdRecall = 32791;
    static constexpr int kCmdStore = 32789;
    static constexpr int kCmdRename = 32788;
    static constexpr int kCmdDelete = 32790;
    static constexpr int kCmdSort = 32771;
    static constexpr int kCmdBrowser = 32772;

    // Seconds since 1970-01-01 UTC.
    using Clock = std::function<std::int64_t()>;

    CBitmapMemList();
    ~CBitmapMemList() override;

    // The memory bank with what its commands need: the settings record a new memory is
    // taken from and a recall changes, and the main window that tunes. Give them before
    // Create (the bank browser is made with the panel); all must outlive the panel. A panel
    // without a bank (the network messages) has no bank view and no browser.
    void AttachBank(CDbUserMemFreqList* bank, CStatus* settings, MemoryBankOwner* owner);
    // The wall clock, replaceable for tests.
    void SetClock(Clock clock) { clock_ = std::move(clock); }

    // A visible child window at (x, y) of parent, the size of skin bitmap 190, with the
    // clock timer running. 1, or 0 when the window cannot be made.
    int Create(int x, int y, std::string_view name, Wnd* parent);

    // The tuned frequency; the panel follows it to the nearest kHz.
    void SetFrequency(std::int64_t hz);
    // The list shown (the memory bank gives the bank view), or none; scroll position reset.
    void SetList(CDbFreqList* list);
    // 1: stations off air are listed too; 0: only those on air.
    void SetShowAll(int on);
    // 1: the clock follows the wall clock every second; 0: the caller sets it (playback).
    void SetLiveClock(int on);
    // Sets the on-air clock from a time (seconds since 1970 UTC).
    void UpdateClock(std::int64_t seconds);
    // Adds a line to the six-line message ring (the oldest goes); at most 255 bytes kept.
    void AddLine(std::string_view text);

    // The bank view's scroll and selection, reset by the main window's Bank button.
    void ResetBankLines();
    void ClearSelection();
    void SelectLine(int line);

    bool IsBankView() const;
    CDbFreqList* List() const { return list_; }
    CDbUserMemFreqList* Bank() const { return bank_; }
    CDlgUserMemBrowser* Browser() const { return browser_.get(); }
    int FirstLine() const { return firstLine_; }
    int LineCount() const { return lineCount_; }
    int SelectedLine() const { return selectedLine_; }
    int ShowAll() const { return showAll_; }
    int LiveClock() const { return liveClock_; }
    int TunedKhz() const { return tunedKhz_; }
    int ClockHhmm() const { return clockHhmm_; }
    char ClockWeekday() const { return clockWeekday_; }

    // The text lines as they are drawn now, top first, with their highlight flags (tests
    // and the review picture read them).
    struct DrawnLine {
        std::string text;
        bool highlighted = false;
        friend bool operator==(const DrawnLine&, const DrawnLine&) = default;
    };
    std::vector<DrawnLine> DrawnLines() const;

    // Writes the bank's changed records into the data folder; a change that cannot be
    // written is told to the user, with the reason. False then, and the bank in memory keeps
    // the change: every bank switch is given up on false, so that nothing is lost with it.
    bool SaveBankOrWarn();
    // Loads the current bank; a failure is shown to the user.
    bool LoadBankOrWarn();
    // Tells the user that a bank file cannot be read or written, with the bank's last reason
    // or with `why`.
    void WarnBankFailure();
    void WarnBankFailure(std::string_view why);
    // Runs the memory dialog on line (0..99) through the bank's Edit. A bank that could not
    // be read takes no memory: the user is told, and the result is Cancel.
    int EditLine(int line);
    // Recalls a line's memory when it is in use.
    void RecallLine(int line);
    // Repaints and refills the browser's list when it is shown.
    void RefreshViews();

protected:
    void OnPaint(MemDC& dc) override;
    void OnTimer(int id) override;
    void OnMouseMove(unsigned flags, Point p) override;
    void OnLButtonDblClk(unsigned flags, Point p) override;
    void OnRButtonDown(unsigned flags, Point p) override;
    bool OnMouseWheel(unsigned flags, int delta, Point screen) override;
    LResult OnMessage(unsigned msg, WParam wp, LParam lp) override;

private:
    void Wheel(int delta, unsigned keyFlags);
    void RunMenuCommand(int command, int line);
    // EditLine on `record` in place of the line's own.
    int EditRecord(int line, MemoryRecord record);
    int LineAt(Point p) const { return firstLine_ + p.y / kLinePitch; }
    // The lines of the current view, all of them (LineCount), with their highlight flags.
    std::vector<DrawnLine> ViewLines() const;

    platform::gui::GuiFont font_;
    Clock clock_;
    CDbFreqList* list_ = nullptr;
    CDbUserMemFreqList* bank_ = nullptr;
    CStatus* settings_ = nullptr;
    MemoryBankOwner* owner_ = nullptr;
    std::unique_ptr<CDlgUserMemBrowser> browser_;

    int firstLine_ = 0;
    int lineCount_ = 0;
    int selectedLine_ = -1;
    int showAll_ = 1;
    int liveClock_ = 1;
    int tunedKhz_ = 0;
    int clockHhmm_ = -1;
    char clockWeekday_ = '1';

    std::array<std::string, kLines> ring_;
    int ringNext_ = 0;
    int ringOldest_ = 0;
    int ringHeld_ = 0;
};

}  // namespace ui::lists
