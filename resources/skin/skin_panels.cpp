// Panels of the skin: recessed readouts, slider parts, dialog ground and the program icon.
#include "resources/skin/skin_painter.h"

namespace resources::skin {

namespace {

Rect Whole(const MemDC& dc) { return Rect{0, 0, dc.Width(), dc.Height()}; }

// Glass of a dark readout: slightly lighter towards the top, as if lit from above.
void Glass(MemDC& dc, const Rect& r) {
    FillGradientV(dc, r, colour::kLcdGlass, colour::kLcdDeep);
}

}  // namespace

void PaintValueLabel(MemDC& dc) {
    Recess(dc, Whole(dc), colour::kLcdDeep);
    Glass(dc, Rect{2, 2, dc.Width() - 2, dc.Height() - 2});
}

void PaintSliderTrack(MemDC& dc) {
    const int w = dc.Width(), h = dc.Height();
    dc.FillRect(Whole(dc), colour::kGround);
    // A slot down the middle, 4 pixels wide, ending 3 pixels from each end.
    Recess(dc, Rect{w / 2 - 3, 3, w / 2 + 3, h - 3}, colour::kOutline);
    // Scale ticks every 10 pixels on both sides, longer every 50.
    for (int y = 7; y < h - 5; y += 10) {
        const bool major = (y - 7) % 50 == 0;
        const ColorRef c = major ? colour::kCaption : Mix(colour::kCaption, colour::kGround, 150);
        dc.FillRect(Rect{major ? 2 : 4, y, w / 2 - 5, y + 1}, c);
        dc.FillRect(Rect{w / 2 + 5, y, major ? w - 2 : w - 4, y + 1}, c);
    }
}

void PaintSliderKnob(MemDC& dc) {
    const int w = dc.Width(), h = dc.Height();
    dc.FillRect(Whole(dc), colour::kOutline);
    const Rect in{1, 1, w - 1, h - 1};
    FillGradientV(dc, in, Rgb(186, 190, 196), Rgb(96, 100, 106));
    Ring(dc, in, Rgb(226, 230, 236), Rgb(60, 62, 66));
    // The index line across the knob's middle.
    dc.FillRect(Rect{2, h / 2 - 1, w - 2, h / 2}, Rgb(30, 30, 32));
    dc.FillRect(Rect{2, h / 2, w - 2, h / 2 + 1}, colour::kAmberLit);
}

void PaintFreqReadout(MemDC& dc) {
    const int w = dc.Width(), h = dc.Height();
    Recess(dc, Whole(dc), colour::kLcdDeep);
    Glass(dc, Rect{2, 2, w - 2, h - 2});
    // A faint reflection along the top of the glass.
    dc.FillRect(Rect{3, 3, w - 3, 4}, Mix(colour::kLcdGlass, Rgb(120, 140, 130), 40));
}

void PaintListPanel(MemDC& dc) {
    const int w = dc.Width(), h = dc.Height();
    Recess(dc, Whole(dc), colour::kLcdDeep);
    Glass(dc, Rect{2, 2, w - 2, h - 2});
}

void PaintStatusStrip(MemDC& dc) {
    Recess(dc, Whole(dc), Rgb(16, 17, 19));
}

void PaintRecordBar(MemDC& dc) {
    const int w = dc.Width(), h = dc.Height();
    dc.FillRect(Whole(dc), colour::kGround);
    Recess(dc, Rect{0, 3, w, h - 3}, Rgb(16, 17, 19));
    // The track along which the position runs.
    dc.FillRect(Rect{4, h / 2, w - 4, h / 2 + 1}, Mix(colour::kCaption, colour::kGround, 170));
}

void PaintSliderDialog(MemDC& dc) {
    const int w = dc.Width(), h = dc.Height();
    FillGradientV(dc, Whole(dc), colour::kGroundLight, colour::kGround);
    Ring(dc, Whole(dc), colour::kEdgeLight, colour::kOutline);
    Ring(dc, Rect{4, 4, w - 4, h - 4}, colour::kEdgeDark, colour::kEdgeLight);
    Ring(dc, Rect{5, 5, w - 5, h - 5}, colour::kEdgeLight, colour::kEdgeDark);
}

void PaintProgramIcon(MemDC& dc) {
    const int w = dc.Width();
    dc.FillRect(Whole(dc), colour::kGround);
    Ring(dc, Whole(dc), colour::kEdgeLight, colour::kOutline);
    Logo(dc, 2, 2, w - 4, colour::kCaption, colour::kAmberLit);
}

}  // namespace resources::skin
