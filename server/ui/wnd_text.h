#pragma once

// CWndText: the server window's log pane. It shows the newest lines of the log ring that fit,
// one per 13 pixels ((height - 3) / 13 of them), the oldest shown at the top, in amber on
// black, highlighted lines brighter. It reads the ring only on the GUI thread, when asked to
// refresh; the ring itself may be written from any thread.

#include <cstdint>

#include "platform/gui/colorref.h"
#include "platform/gui/gui_font.h"
#include "platform/gui/wnd.h"
#include "server/log_ring.h"

namespace server {

class CWndText : public platform::gui::Wnd {
public:
    static constexpr int kLineHeight = 13;
    static constexpr int kTextLeft = 3;
    static constexpr platform::gui::ColorRef kBackground = platform::gui::Rgb(0, 0, 0);
    static constexpr platform::gui::ColorRef kNormalText = platform::gui::Rgb(196, 128, 0);
    static constexpr platform::gui::ColorRef kHighlightText = platform::gui::Rgb(245, 203, 56);

    // A visible child "LogWnd" over r of the parent, showing ring (which must outlive it).
    // Returns 1, or 0 when the window cannot be made.
    int Create(platform::gui::Wnd* parent, const platform::gui::Rect& r, const CLogRing* ring);

    int VisibleLines() const { return visibleLines_; }

    // Repaints when lines were added since the last look. GUI thread.
    void Refresh();

protected:
    void OnPaint(platform::gui::MemDC& dc) override;
    bool OnEraseBkgnd(platform::gui::MemDC& dc) override;

private:
    const CLogRing* ring_ = nullptr;
    platform::gui::GuiFont font_;
    int visibleLines_ = 0;
    std::uint64_t seen_ = 0;  // the ring's added count at the last refresh
};

}  // namespace server
