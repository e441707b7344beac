// What "Apply changes" in the software settings does to the main plot: the level labels move
// to the side the dialog names and, like the S-meter, the labels and the pointer readout show
// the chosen units from the next frame on, with no other control touched.
#include "ui/main/tests/main_wnd_fixture.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/gui/testbench/fake_gui.h"
#include "ui/controls/about_dlg.h"
#include "ui/display/display.h"
#include "ui/display/level_scale.h"
#include "ui/display/pointer_probe.h"
#include "ui/display/tests/synthetic_band.h"
#include "ui/vcom/dlg_reg_settings.h"

namespace ui::mainwnd::testing {
namespace {

namespace bench = platform::gui::bench;
using platform::gui::MemDC;

constexpr int kAbout = 148;
constexpr platform::gui::ColorRef kWhite = 0xFFFFFF;

struct SoftwareSettingsOnThePlot : MainWndTest {
    bench::FakeGui gui;
    SyntheticBand band{1024};
    int frames = 0;

    void Feed(int count) {
        for (int k = 0; k < count; ++k, ++frames) {
            const auto db = band.Spectrum(frames);
            CDisplay2::SpectrumCallback(db.data(), band.n, 125.0, static_cast<CDisplay2View*>(&w->MainDisplay()));
        }
        platform::gui::bench::Pump();
    }

    // "About", then "Software Settings" in it, then the two lists set, "Apply changes" and
    // "Close", as a user goes through them.
    void ApplyInTheDialog(int levelBarPos, int units) {
        gui.runModal = [&](platform::gui::Dialog& d) {
            if (dynamic_cast<ui::controls::CAboutDlg*>(&d) != nullptr) {
                d.ClickItem(ui::controls::CAboutDlg::kSoftwareSettings);
                return platform::gui::kIdOk;
            }
            EXPECT_NE(dynamic_cast<ui::vcom::CDlgRegSettings*>(&d), nullptr);
            d.ListSelect(ui::vcom::kIdLevelBarPos, levelBarPos);
            d.ListSelect(ui::vcom::kIdMkrUnits, units);
            d.ClickItem(ui::vcom::kIdApplyChanges);
            d.ClickItem(platform::gui::kIdCancel);
            return platform::gui::kIdCancel;
        };
        platform::gui::Wnd* about = w->ChildById(kAbout);
        ASSERT_NE(about, nullptr);
        const platform::gui::Rect r = about->ClientRect();
        bench::Click(*about, bench::Button::kLeft, {r.right / 2, r.bottom / 2});
        gui.runModal = nullptr;
    }
};

// Every pixel of `colour` in the frame shown lies where `expected` has it, and the other way
// round, within `area` (plot coordinates). With underTrace, what the live trace covers (it is
// merged over the labels) is not compared.
void ExpectSamePixels(CPlotWnd2& plot, const MemDC& expected, platform::gui::ColorRef colour,
                      const platform::gui::Rect& area, bool underTrace, const char* what) {
    std::lock_guard hold(plot.PlotLock());
    const MemDC& shown = plot.DrawingDC();
    int differing = 0, drawn = 0;
    for (int y = std::max(area.top, 0); y < std::min(area.bottom, expected.Height()); ++y)
        for (int x = std::max(area.left, 0); x < std::min(area.right, expected.Width()); ++x) {
            if (underTrace && (shown.GetPixel(x, y) & CDisplay::kPale) == CDisplay::kPale) continue;
            const bool want = expected.GetPixel(x, y) == colour;
            drawn += want;
            differing += want != (shown.GetPixel(x, y) == colour);
        }
    EXPECT_GT(drawn, 0) << what;
    EXPECT_EQ(differing, 0) << what;
}

TEST_F(SoftwareSettingsOnThePlot, LevelLabelsAndReadoutTakeThePlaceAndUnitsAtOnce) {
    w->SetRefScale(3);  // 10 dB a division
    w->SetRefLevel(-30);
    w->SetDisplayFunction(0, false);
    ASSERT_EQ(s.ShowdBs, 1);
    ASSERT_EQ(s.LevelBarPos, 0);
    ASSERT_EQ(s.MkrUnits, 0);
    CPlotWnd2& plot = w->MainDisplay().Plot();
    const int width = plot.PlotSize().cx, height = plot.PlotSize().cy;
    // The pointer stays over the plot (the display's timer asks where it is), where the band
    // shows only noise far below the readout's two lines.
    display::SetPointerProbe([&plot]() -> platform::gui::Wnd* { return &plot; });
    struct ProbeReset {
        ~ProbeReset() { display::SetPointerProbe({}); }
    } probeReset;
    const platform::gui::Point pointer{width * 5 / 8, 60};
    bench::Move(plot, pointer);
    Feed(20);

    ApplyInTheDialog(2, 1);  // "R", "dBuV"
    ASSERT_EQ(s.LevelBarPos, 2);
    ASSERT_EQ(s.MkrUnits, 1);
    Feed(1);

    // The labels right-aligned 10 pixels from the right edge, each centred on its line and
    // whole inside the plot, in dBuV: dBm + 107.
    MemDC labels(width, height);
    labels.SelectFont(&plot.LabelFont());
    labels.SetTextColor(CPlotWnd2::kLabelColour);
    labels.SetBkMode(platform::gui::kTransparent);
    labels.SetTextAlign(platform::gui::kTaRight | platform::gui::kTaTop);
    const int cell = plot.LabelFont().CellHeight();
    for (int i = 0; i <= display::kDivisions; ++i) {
        const int dBuV = -30 - 10 * i + 107;
        const std::string text = (dBuV >= 1 ? "+" : "") + std::to_string(dBuV);
        labels.TextOut(width - 10, std::clamp(height * i / display::kDivisions - cell / 2, 0, height - cell), text);
    }
    ExpectSamePixels(plot, labels, CPlotWnd2::kLabelColour, {0, 0, width, height}, true, "level labels");

    // The readout's two lines right of the pointer, the first ending on its row: the
    // frequency and the level under the pointer, in dBuV.
    const CPlotWnd::Readout r = w->MainDisplay().LastReadout();
    CDisplay2& d = w->MainDisplay();
    char freqText[48], ampText[48];
    std::snprintf(freqText, sizeof freqText, "Freq: %-10.3fkHz", d.PixelToFreq(d.XToBin(pointer.x)));
    std::snprintf(ampText, sizeof ampText, "Amp: %-10.1fdBuV", r.level + 107.0);
    MemDC readout(width, height);
    readout.SelectFont(&plot.TextFont());
    readout.SetTextColor(kWhite);
    readout.SetBkMode(platform::gui::kTransparent);
    readout.SetTextAlign(platform::gui::kTaLeft | platform::gui::kTaBottom);
    readout.TextOut(pointer.x + 10, pointer.y, freqText);
    readout.TextOut(pointer.x + 10, pointer.y + 12, ampText);
    const int textCell = plot.TextFont().CellHeight();
    ExpectSamePixels(plot, readout, kWhite,
                     {pointer.x + 10 - textCell, pointer.y - 2 * textCell, width, pointer.y + 12 + textCell}, false,
                     "pointer readout");
}

}  // namespace
}  // namespace ui::mainwnd::testing
