/*
 * Draws the log pane from a shared log ring: Create fixes how many 13-pixel lines fit and notes
 * the ring's added count, Refresh invalidates only when that count has moved, the erase fills the
 * pane black, and the paint draws the newest lines that fit with the oldest at the top.
 */
#include "server/ui/wnd_text.h"

#include <algorithm>
#include <vector>

namespace server {

using platform::gui::MemDC;

int CWndText::Create(platform::gui::Wnd* parent, const platform::gui::Rect& r, const CLogRing* ring) {
    ring_ = ring;
    // Example: a 133-pixel pane gives (133 - 3) / 13 = 10 lines; below 3 pixels the max keeps it
    // at 0.
    visibleLines_ = std::max(0, (r.Height() - 3) / kLineHeight);
    font_ = platform::gui::GuiFont::Create(kLineHeight, 5, 500, "Roman");
    if (!Wnd::Create(parent, r, 0, "LogWnd", platform::gui::WndStyle::kChild, 0)) return 0;
    seen_ = ring_->AddedCount();
    Show(platform::gui::ShowCmd::kShow);
    return 1;
}

void CWndText::Refresh() {
    const std::uint64_t added = ring_->AddedCount();
    if (added == seen_) return;
    seen_ = added;
    Invalidate(true);
}

bool CWndText::OnEraseBkgnd(MemDC& dc) {
    dc.FillRect(ClientRect(), kBackground);
    return true;
}

void CWndText::OnPaint(MemDC& dc) {
    const std::vector<LogLine> lines = ring_->Lines();
    const std::size_t n = std::min(lines.size(), static_cast<std::size_t>(visibleLines_));
    dc.SetTextAlign(platform::gui::kTaLeft | platform::gui::kTaTop);
    dc.SetBkMode(platform::gui::kTransparent);
    const platform::gui::GuiFont* old = dc.SelectFont(&font_);
    int y = 0;
    // Starting at size - n draws only the last n lines; a shorter log starts at 0 and leaves the
    // rest black.
    for (std::size_t i = lines.size() - n; i < lines.size(); ++i, y += kLineHeight) {
        dc.SetTextColor(lines[i].highlight ? kHighlightText : kNormalText);
        dc.TextOut(kTextLeft, y, lines[i].text);
    }
    dc.SelectFont(old);
}

}  // namespace server
