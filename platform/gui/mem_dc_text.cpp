// Text of MemDC: anchoring by text-align and format flags, opaque background boxes, extents.
#include <QPainter>
#include <QString>
#include <QTextLayout>

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/gui/gui_font.h"
#include "platform/gui/mem_dc.h"

namespace platform::gui {
namespace {

const GuiFont& DefaultFont() {
    static const GuiFont font = GuiFont::Create(16, 0, 400, "Verdana");
    return font;
}

// A font's copies share one private part whose glyph-engine cache Qt fills on first use
// without a lock, so two threads measuring or drawing with one GuiFont race inside Qt.
// Spectrum workers draw their readouts while the GUI thread paints: text of every MemDC
// goes through this one lock. It is held for one line's measuring and drawing, microseconds.
std::mutex& TextLock() {
    static std::mutex lock;
    return lock;
}

QString ToQString(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

// One line of text shaped once: the same glyphs give the advance that anchors the line and
// sizes its opaque box, and are then drawn. Shaping is most of the cost of a line of text.
class ShapedLine {
public:
    ShapedLine(const GuiFont& font, std::string_view text) : layout_(ToQString(text), font.Font()) {
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        // The advance counts trailing spaces, as a line's measured extent always has.
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        layout_.setTextOption(option);
        layout_.beginLayout();
        line_ = layout_.createLine();
        layout_.endLayout();
    }

    bool Empty() const { return !line_.isValid() || line_.textLength() == 0; }
    // Whole pixels, rounded as the font metrics round a string's advance.
    int Advance() const { return Empty() ? 0 : qRound(line_.horizontalAdvance()); }
    // The line's ascent is a multiple of 1/64 pixel, so the baseline lands exactly on y.
    void Draw(QPainter& p, int x, int baseline) const {
        line_.draw(&p, QPointF(x, baseline - line_.ascent()));
    }

private:
    QTextLayout layout_;
    QTextLine line_;
};

Size MemDC::GetTextExtent(std::string_view text) const {
    std::lock_guard<std::mutex> hold(TextLock());
    const GuiFont& font = font_ ? *font_ : DefaultFont();
    return {ShapedLine(font, text).Advance(), font.CellHeight()};
}

// Draws one line whose cell's top-left corner is (boxLeft, boxTop) in device coordinates;
// x and baseline are device coordinates of the pen start.
void MemDC::DrawTextLine(int x, int baseline, const ShapedLine& line, int boxLeft, int boxTop,
                         const Rect* clip) {
    if (image_.isNull() || line.Empty()) return;
    const GuiFont& font = font_ ? *font_ : DefaultFont();
    QPainter p(&image_);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    if (clip) p.setClipRect(clip->left, clip->top, clip->Width(), clip->Height());
    if (bkMode_ == kOpaque) {
        p.fillRect(boxLeft, boxTop, line.Advance(), font.CellHeight(),
                   QColor::fromRgb(PixelOf(bkColor_)));
    }
    p.setFont(font.Font());
    p.setPen(QColor::fromRgb(PixelOf(textColor_)));
    line.Draw(p, x, baseline);
}

void MemDC::TextOut(int x, int y, std::string_view text) {
    std::lock_guard<std::mutex> hold(TextLock());
    const GuiFont& font = font_ ? *font_ : DefaultFont();
    const ShapedLine line(font, text);
    const int advance = line.Advance();
    int left = DevX(x);
    if ((textAlign_ & kTaCenter) == kTaCenter)
        left -= advance / 2;
    else if (textAlign_ & kTaRight)
        left -= advance;
    int top = DevY(y);
    if ((textAlign_ & kTaBaseline) == kTaBaseline)
        top -= font.Ascent();
    else if (textAlign_ & kTaBottom)
        top -= font.CellHeight();
    DrawTextLine(left, top + font.Ascent(), line, left, top, nullptr);
}

int MemDC::DrawText(std::string_view text, const Rect& r, unsigned format) {
    std::lock_guard<std::mutex> hold(TextLock());
    const GuiFont& font = font_ ? *font_ : DefaultFont();
    std::vector<std::string_view> lines;
    if (format & kDtSingleLine) {
        lines.push_back(text.substr(0, text.find_first_of("\r\n")));
    } else {
        std::size_t start = 0;
        while (start <= text.size()) {
            const std::size_t end = text.find('\n', start);
            std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            lines.push_back(line);
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
    }
    const int cell = font.CellHeight();
    const int total = cell * static_cast<int>(lines.size());
    const Rect dev{DevX(r.left), DevY(r.top), DevX(r.right), DevY(r.bottom)};
    int top = dev.top;
    if (format & kDtSingleLine) {
        if (format & kDtVCenter)
            top = dev.top + (dev.Height() - cell) / 2;
        else if (format & kDtBottom)
            top = dev.bottom - cell;
    }
    const Rect* clip = (format & kDtNoClip) ? nullptr : &dev;
    for (std::string_view text : lines) {
        const ShapedLine line(font, text);
        const int advance = line.Advance();
        int left = dev.left;
        if (format & kDtCenter)
            left = dev.left + (dev.Width() - advance) / 2;
        else if (format & kDtRight)
            left = dev.right - advance;
        DrawTextLine(left, top + font.Ascent(), line, left, top, clip);
        top += cell;
    }
    return total;
}

}  // namespace platform::gui
