/*
 * Draws up to six text lines over the skin bitmap: the message ring filled by AddLine, then a
 * scrolled page of the current view. That view is either the stations at the tuned kHz of a
 * frequency list, filtered and highlighted by the on-air clock, or the 100 records of the attached
 * bank. A one-second timer keeps the clock current while it is live. In the bank view the mouse
 * selects, recalls, edits and opens the context menu, and the wheel scrolls or, with Shift,
 * switches bank. Each bank change is written through SaveBankOrWarn, a failed write cancels a bank
 * switch, and RefreshViews keeps the browser in step; AttachBank must come before Create.
 */
#include "ui/lists/mem_list_panel.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <ctime>

#include "engine/control/status.h"
#include "platform/gui/boxes.h"
#include "ui/controls/forwarded_wheel.h"
#include "ui/db/db_freq_list.h"
#include "ui/db/memory_owner.h"
#include "ui/db/user_mem.h"
#include "ui/db/utc_time.h"
#include "ui/lists/mem_browser_dlg.h"
#include "ui/lists/user_memory_dlg.h"

namespace ui::lists {

namespace {

using platform::gui::kMkControl;
using platform::gui::kMkShift;

// TrackPopupMenu returns the chosen id, or 0 when the menu is dismissed; RunMenuCommand dispatches
// on the same ids.
const std::vector<platform::gui::MenuItem> kMemoryMenu = {
    {CBitmapMemList::kCmdRecall, "Recall"}, {CBitmapMemList::kCmdStore, "Store"},
    {CBitmapMemList::kCmdRename, "Rename"}, {CBitmapMemList::kCmdDelete, "Delete"},
    {CBitmapMemList::kCmdSort, "Sort"},     {CBitmapMemList::kCmdBrowser, "Browser"},
};

}  // namespace

// The default clock reads the system time in whole seconds; SetClock replaces it.
CBitmapMemList::CBitmapMemList()
    : clock_([] { return static_cast<std::int64_t>(std::time(nullptr)); }) {}

CBitmapMemList::~CBitmapMemList() = default;

void CBitmapMemList::AttachBank(CDbUserMemFreqList* bank, CStatus* settings,
                                MemoryBankOwner* owner) {
    bank_ = bank;
    settings_ = settings;
    owner_ = owner;
}

int CBitmapMemList::Create(int x, int y, std::string_view name, Wnd* parent) {
    font_ = platform::gui::GuiFont::Create(13, 5, 500, "Terminal");
    if (!CBitmapText::Create(&font_, kTextColour, x, y, name, kSkinBitmap, parent, kLeft)) return 0;
    // The browser exists only when a bank was attached before this call.
    if (bank_ != nullptr) {
        browser_ = std::make_unique<CDlgUserMemBrowser>(*this, *bank_);
        if (!browser_->CreateModeless(this)) return 0;
    }
    // Setting the clock now gives the first paint a time instead of the initial -1.
    UpdateClock(clock_());
    SetTimer(kClockTimer, kClockPeriodMs);
    return 1;
}

bool CBitmapMemList::IsBankView() const {
    // The bank view is the attached bank object itself shown as the list; the null check keeps a
    // panel with neither list nor bank out of it, since both pointers would then compare equal.
    return list_ != nullptr && list_ == static_cast<const CDbFreqList*>(bank_);
}

void CBitmapMemList::SetFrequency(std::int64_t hz) {
    // Outside the bank view every new frequency, even the same kHz, starts the station page at the
    // top; the bank view keeps its page.
    if (!IsBankView()) {
        firstLine_ = 0;
        lineCount_ = 0;
    }
    // Rounded to the nearest kHz: 7,100,499 Hz gives 7100.999, floored to 7100; 7,100,500 Hz gives
    // 7101.
    const auto khz = static_cast<int>(std::floor(static_cast<double>(hz) / 1000.0 + 0.5));
    if (khz == tunedKhz_) return;
    tunedKhz_ = khz;
    Invalidate(false);
}

void CBitmapMemList::SetList(CDbFreqList* list) {
    list_ = list;
    // A different list has different lines, so the page goes back to the top; lineCount_ is
    // counted again at the next paint or wheel.
    firstLine_ = 0;
    lineCount_ = 0;
    Invalidate(false);
}

void CBitmapMemList::SetShowAll(int on) {
    showAll_ = on != 0 ? 1 : 0;
    firstLine_ = 0;
    lineCount_ = 0;
    Invalidate(false);
}

// The timer keeps firing; OnTimer ignores it while this is 0.
void CBitmapMemList::SetLiveClock(int on) { liveClock_ = on != 0 ? 1 : 0; }

// The weekday is compared too, so that a clock set exactly a day later still repaints.
void CBitmapMemList::UpdateClock(std::int64_t seconds) {
    const UtcTime t = BreakDownUtc(seconds);
    // At 08:05 hhmm is 805, and weekday 0 becomes '1'; the repaint happens at most once a minute
    // although the timer runs every second.
    const int hhmm = t.hour * 100 + t.minute;
    const char weekday = static_cast<char>('1' + t.weekday);
    if (hhmm == clockHhmm_ && weekday == clockWeekday_) return;
    clockHhmm_ = hhmm;
    clockWeekday_ = weekday;
    Invalidate(false);
}

void CBitmapMemList::AddLine(std::string_view text) {
    // Cut to 255 bytes and written at ringNext_; once six lines are held each new one overwrites
    // the oldest, so a seventh line replaces the first and ringOldest_ moves on to the second.
    ring_[static_cast<std::size_t>(ringNext_)] = std::string(text.substr(0, kMessageChars));
    ringNext_ = (ringNext_ + 1) % kLines;
    if (ringHeld_ < kLines) {
        ++ringHeld_;
    } else {
        ringOldest_ = (ringOldest_ + 1) % kLines;
    }
    Invalidate(false);
}

void CBitmapMemList::ResetBankLines() {
    // Unlike ClearSelection this also returns the page to the top.
    firstLine_ = 0;
    selectedLine_ = -1;
    Invalidate(false);
}

void CBitmapMemList::ClearSelection() {
    selectedLine_ = -1;
    Invalidate(false);
}

void CBitmapMemList::SelectLine(int line) {
    selectedLine_ = line;
    Invalidate(false);
}

std::vector<CBitmapMemList::DrawnLine> CBitmapMemList::ViewLines() const {
    std::vector<DrawnLine> lines;
    if (list_ == nullptr) return lines;
    // Bank view: all kRecords lines, numbered from 1 under the bank's number, highlighted only at
    // selectedLine_.
    if (IsBankView()) {
        const int bankNumber = bank_->BankIndex() + 1;
        for (int i = 0; i < CDbUserMemFreqList::kRecords; ++i) {
            lines.push_back({CDbUserMemFreqList::FormatLine(
                                 bankNumber, bank_->Records()[static_cast<std::size_t>(i)], i + 1),
                             i == selectedLine_});
        }
        return lines;
    }
    // Frequency view: the stations chained on the tuned kHz entry, those on air highlighted;
    // off-air ones appear, unhighlighted, only while showAll_ is set. No entry gives no lines.
    const CDbFreq* entry = list_->FindFrequency(tunedKhz_);
    if (entry == nullptr) return lines;
    for (const CDbStation* s = entry->stations; s != nullptr; s = s->next) {
        const bool onAir = s->IsOnAir(clockHhmm_, clockWeekday_);
        if (onAir || showAll_ != 0) lines.push_back({s->GetText(*list_), onAir});
    }
    return lines;
}

std::vector<CBitmapMemList::DrawnLine> CBitmapMemList::DrawnLines() const {
    std::vector<DrawnLine> drawn;
    // Ring lines oldest first, then at most six view lines from firstLine_, in the order OnPaint
    // draws them.
    for (int i = 0; i < ringHeld_; ++i) {
        drawn.push_back({ring_[static_cast<std::size_t>((ringOldest_ + i) % kLines)], false});
    }
    const std::vector<DrawnLine> view = ViewLines();
    for (int i = firstLine_; i < static_cast<int>(view.size()) && i < firstLine_ + kLines; ++i) {
        drawn.push_back(view[static_cast<std::size_t>(i)]);
    }
    return drawn;
}

void CBitmapMemList::OnPaint(MemDC& dc) {
    // The base draws the skin; the DC's mode, font, alignment and colour are restored at the end.
    CBitmapWnd::OnPaint(dc);
    const int oldMode = dc.SetBkMode(platform::gui::kTransparent);
    const platform::gui::GuiFont* oldFont = dc.SelectFont(&font_);
    const unsigned oldAlign = dc.SetTextAlign(platform::gui::kTaLeft | platform::gui::kTaTop);
    const ColorRef oldColour = dc.SetTextColor(kTextColour);
    for (int i = 0; i < ringHeld_; ++i) {
        dc.TextOut(kTextLeft, i * kLinePitch,
                   ring_[static_cast<std::size_t>((ringOldest_ + i) % kLines)]);
    }
    const std::vector<DrawnLine> view = ViewLines();
    // LineCount reports the count of the last paint.
    lineCount_ = static_cast<int>(view.size());
    for (int i = firstLine_; i < lineCount_ && i < firstLine_ + kLines; ++i) {
        const DrawnLine& line = view[static_cast<std::size_t>(i)];
        dc.SetTextColor(line.highlighted ? kHighlightColour : kTextColour);
        dc.TextOut(kTextLeft, (i - firstLine_) * kLinePitch, line.text);
    }
    dc.SetTextColor(oldColour);
    dc.SetTextAlign(oldAlign);
    dc.SelectFont(oldFont);
    dc.SetBkMode(oldMode);
}

void CBitmapMemList::OnTimer(int id) {
    if (id == kClockTimer && liveClock_ != 0) UpdateClock(clock_());
}

// The line under the pointer becomes the selected one, and the panel takes the focus so
// that the wheel reaches it.
void CBitmapMemList::OnMouseMove(unsigned, Point p) {
    const int line = LineAt(p);
    if (line != selectedLine_) SelectLine(line);
    if (!HasFocus()) SetFocus();
}

void CBitmapMemList::OnLButtonDblClk(unsigned, Point p) {
    const int line = LineAt(p);
    if (!IsBankView() || line < 0 || line >= CDbUserMemFreqList::kRecords) return;
    selectedLine_ = line;
    if (bank_->Record(line).IsUsable()) {
        RecallLine(line);
    } else {
        // Stays in memory until the bank is next saved.
        EditLine(line);
    }
    RefreshViews();
}

void CBitmapMemList::OnRButtonDown(unsigned, Point p) {
    const int line = LineAt(p);
    if (!IsBankView() || line < 0 || line >= CDbUserMemFreqList::kRecords) return;
    SelectLine(line);
    // UpdateNow paints the new selection before the menu opens.
    UpdateNow();
    const int command = platform::gui::TrackPopupMenu(this, kMemoryMenu, ClientToScreen(p));
    if (command != 0) RunMenuCommand(command, line);
}

void CBitmapMemList::RunMenuCommand(int command, int line) {
    switch (command) {
        case kCmdRecall: RecallLine(line); break;
        case kCmdStore: {
            // Stored from the receiver's state; a cancelled dialog leaves the slot as it was.
            MemoryRecord fresh = bank_->Record(line);
            fresh.used = 0;
            EditRecord(line, fresh);
            SaveBankOrWarn();
            break;
        }
        case kCmdRename:
            EditLine(line);
            SaveBankOrWarn();
            break;
        case kCmdDelete:
            bank_->DeleteRecord(line);
            // The slot no longer holds the selected memory, so the highlight is dropped; Sort does
            // the same.
            selectedLine_ = -1;
            SaveBankOrWarn();
            break;
        case kCmdSort:
            bank_->Sort();
            selectedLine_ = -1;
            SaveBankOrWarn();
            break;
        case kCmdBrowser: browser_->ShowDialog(true); break;
        default: return;
    }
    RefreshViews();
}

bool CBitmapMemList::OnMouseWheel(unsigned flags, int delta, Point) {
    Wheel(delta, flags);
    // The wheel is always taken, whichever view is shown.
    return true;
}

LResult CBitmapMemList::OnMessage(unsigned msg, WParam wp, LParam lp) {
    if (msg != ui::controls::kWmForwardedWheel) return CBitmapText::OnMessage(msg, wp, lp);
    // Another control forwards its wheel here, with the delta in wParam and the key flags in its
    // low 16 bits.
    Wheel(platform::gui::WheelDeltaOf(wp), static_cast<unsigned>(wp & 0xFFFF));
    return 1;
}

void CBitmapMemList::Wheel(int delta, unsigned keyFlags) {
    if (delta == 0) return;
    // Shift switches bank whenever a bank is attached, in any view; a negative delta goes to the
    // next bank.
    if ((keyFlags & kMkShift) != 0) {
        // A bank whose changes cannot be written stays: they would be lost with it.
        if (bank_ == nullptr || !SaveBankOrWarn()) return;
        bank_->SetBankIndex(delta < 0 ? CDbUserMemFreqList::NextBankIndex(bank_->BankIndex())
                                      : CDbUserMemFreqList::PrevBankIndex(bank_->BankIndex()));
        LoadBankOrWarn();
        RefreshViews();
        return;
    }
    const int step = (keyFlags & kMkControl) != 0 ? 5 : 1;
    // Counted now rather than at the last repaint, which may not have run since a change.
    lineCount_ = static_cast<int>(ViewLines().size());
    if (delta > 0) {
        firstLine_ = std::max(0, firstLine_ - step);
    } else if (firstLine_ < lineCount_ - 1) {
        firstLine_ = std::min(firstLine_ + step, lineCount_ - 1);
    }
    Invalidate(false);
}

bool CBitmapMemList::SaveBankOrWarn() {
    // Nothing to write is no failure, even for a bank whose file could not be read.
    if (!bank_->HasChanges() || bank_->SaveBank()) return true;
    // Reached only when there were changes and SaveBank failed.
    WarnBankFailure();
    return false;
}

bool CBitmapMemList::LoadBankOrWarn() {
    if (bank_->LoadBank()) return true;
    WarnBankFailure();
    return false;
}

void CBitmapMemList::WarnBankFailure() { WarnBankFailure(bank_->LastError()); }

void CBitmapMemList::WarnBankFailure(std::string_view why) {
    std::string text(CDbUserMemFreqList::kSaveFailedText);
    // The reason goes below a blank line; an empty reason adds nothing.
    if (!why.empty()) text.append("\n\n").append(why);
    platform::gui::ShowMessageBox(this, text, CDbUserMemFreqList::kSaveFailedCaption,
                                  platform::gui::BoxButtons::kOk, platform::gui::BoxIcon::kWarning);
}

int CBitmapMemList::EditLine(int line) {
    assert(bank_ != nullptr && line >= 0 && line < CDbUserMemFreqList::kRecords);
    return EditRecord(line, bank_->Record(line));
}

int CBitmapMemList::EditRecord(int line, MemoryRecord record) {
    // A bank that could not be read is never written, so a memory stored in it would only be
    // lost at the next switch (and would hold every switch up until then).
    if (!bank_->IsLoaded()) {
        WarnBankFailure();
        return platform::gui::kIdCancel;
    }
    // The dialog runs on a copy: the bank takes the memory once it is answered.
    const int result = bank_->Edit(CDbUserMemFreqList::EditTitle(bank_->BankIndex() + 1, line + 1),
                                   *settings_, record, MemoryDialogOf(this, *bank_));
    // Any answer other than the bank's Cancel code stores the edited copy in the line; the result
    // is passed back unchanged.
    if (result != CDbUserMemFreqList::kDialogCancel) bank_->SetRecord(line, record);
    return result;
}

void CBitmapMemList::RecallLine(int line) {
    const MemoryRecord& record = bank_->Record(line);
    // Empty slots are ignored; Recall tunes through owner_ and applies the record to settings_.
    if (record.IsUsable()) CDbUserMemFreqList::Recall(*owner_, *settings_, record);
}

void CBitmapMemList::RefreshViews() {
    // A hidden browser is not refilled; OnShowWindow refills it when it is next shown.
    if (browser_ != nullptr && browser_->IsVisible()) browser_->Refresh();
    Invalidate(false);
}

}  // namespace ui::lists
