// The wheel routing of the main window and the controls of the spectrum displays.
#include "ui/main/tests/main_wnd_fixture.h"

#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <string>

namespace ui::mainwnd::testing {
namespace {

using platform::gui::bench::Wheel;

// Whether part is digits, a point and exactly `decimals` digits.
bool IsFixed(const std::string& part, int decimals) {
    const auto dot = part.find('.');
    if (dot == std::string::npos || dot == 0 || part.size() - dot - 1 != static_cast<size_t>(decimals)) return false;
    for (size_t i = 0; i < part.size(); ++i)
        if (i != dot && !std::isdigit(static_cast<unsigned char>(part[i]))) return false;
    return true;
}

// "<span> / <resolution>" with the given decimals.
bool IsSpanLabel(const std::string& text, int spanDecimals, int resolutionDecimals) {
    const auto sep = text.find(" / ");
    return sep != std::string::npos && IsFixed(text.substr(0, sep), spanDecimals) &&
           IsFixed(text.substr(sep + 3), resolutionDecimals);
}

struct MainWndWheel : MainWndTest {
    int Value(const char* slider) { return static_cast<int>(w->Slider(slider)->GetValue()); }
};

TEST_F(MainWndWheel, OverAChildOnlyThatChildActs) {
    w->SetDisplayFunction(1, false);
    w->SetWaterfallSpeed(100);
    w->Slider("MainAvg")->SetValue(400);
    const int vel = s.WFVel, bright = Value("Brightness"), contrast = Value("Contrast");
    Wheel(*w, 120, {448, 470});  // over the "MainAvg" slider
    EXPECT_GT(Value("MainAvg"), 400);
    EXPECT_EQ(s.WFVel, vel);
    EXPECT_EQ(Value("Brightness"), bright);
    EXPECT_EQ(Value("Contrast"), contrast);
}

TEST_F(MainWndWheel, WaterfallZonesStepBy16WithinTheirLimits) {
    w->SetDisplayFunction(1, false);
    w->SetWaterfallSpeed(100);
    Wheel(*w, 120, {1010, 60});
    // The speed is the Vel slider's value after it was set, within one slider step of 116.
    EXPECT_NEAR(s.WFVel, 116, 6);
    for (int i = 0; i < 20; ++i) Wheel(*w, 120, {1010, 60});
    EXPECT_GE(s.WFVel, 240);
    EXPECT_LE(s.WFVel, 255);
    for (int i = 0; i < 20; ++i) Wheel(*w, -120, {1010, 60});
    EXPECT_GE(s.WFVel, 1);
    EXPECT_LE(s.WFVel, 21);

    // Brightness and contrast follow their sliders and leave the palette's stored values.
    const int stored = s.PalBright[static_cast<size_t>(s.PaletteIDX)];
    w->Slider("Brightness")->SetValue(100);
    const double shown = w->MainDisplay().Brightness();
    Wheel(*w, 120, {1010, 130});
    EXPECT_NEAR(Value("Brightness"), 116, 6);
    EXPECT_GT(w->MainDisplay().Brightness(), shown);
    EXPECT_EQ(s.PalBright[static_cast<size_t>(s.PaletteIDX)], stored);
    w->Slider("Contrast")->SetValue(100);
    Wheel(*w, -120, {1010, 210});
    EXPECT_NEAR(Value("Contrast"), 84, 6);
}

TEST_F(MainWndWheel, ZonesMoveWithTheWidenedRightStrip) {
    w->SetLayoutReady(true);
    ResizeTo(1324, 700);
    w->SetDisplayFunction(1, false);
    w->SetWaterfallSpeed(100);
    Wheel(*w, 120, {1010, 60});  // now over the main display
    EXPECT_EQ(s.WFVel, 100);
    Wheel(*w, 120, {1310, 60});
    EXPECT_NEAR(s.WFVel, 116, 6);
}

TEST_F(MainWndWheel, SpectrumModeIgnoresTheZones) {
    w->SetDisplayFunction(0, false);
    w->SetWaterfallSpeed(100);
    const int bright = Value("Brightness");
    Wheel(*w, 120, {1010, 60});
    Wheel(*w, 120, {1010, 130});
    EXPECT_EQ(s.WFVel, 100);
    EXPECT_EQ(Value("Brightness"), bright);
}

using MainWndControls = MainWndTest;

TEST_F(MainWndControls, ReferenceLevelAndScaleArrowsStopAtTheirLimits) {
    for (int scale = 0; scale <= 4; ++scale) {
        w->SetRefScale(scale);
        w->SetRefLevel(20);
        EXPECT_FALSE(w->Icon(181)->IsEnabledButton()) << scale;
        EXPECT_TRUE(w->Icon(180)->IsEnabledButton()) << scale;
        EXPECT_EQ(w->Icon(263)->IsEnabledButton(), false) << scale;
        EXPECT_EQ(w->Label("RefLev")->Text(), "20");
    }
    w->SetRefScale(0);
    w->SetRefLevel(-150);
    EXPECT_FALSE(w->Icon(180)->IsEnabledButton());
    EXPECT_TRUE(w->Icon(181)->IsEnabledButton());
    w->SetRefLevel(-149);
    EXPECT_TRUE(w->Icon(180)->IsEnabledButton());
    // Scale arrows at both ends, and the label of the step.
    w->SetRefScale(0);
    EXPECT_FALSE(w->Icon(182)->IsEnabledButton());
    EXPECT_TRUE(w->Icon(183)->IsEnabledButton());
    EXPECT_EQ(w->Label("Scale")->Text(), "1");
    w->SetRefScale(4);
    EXPECT_TRUE(w->Icon(182)->IsEnabledButton());
    EXPECT_FALSE(w->Icon(183)->IsEnabledButton());
    EXPECT_EQ(w->Label("Scale")->Text(), "15");
    // The arrows beside the display act in the spectrum function only.
    w->SetRefLevel(0);
    EXPECT_TRUE(w->Icon(262)->IsEnabledButton());
    w->SetDisplayFunction(1, false);
    EXPECT_FALSE(w->Icon(262)->IsEnabledButton());
    EXPECT_FALSE(w->Icon(263)->IsEnabledButton());
}

TEST_F(MainWndControls, SpanLabelShowsSpanAndResolution) {
    w->UpdateSpanLabel();
    const std::string text = w->Label("Span")->Text();
    EXPECT_TRUE(IsSpanLabel(text, 1, 1)) << text;
    EXPECT_EQ(text.substr(text.find(" / ")), " / 122.1");
    EXPECT_FALSE(w->Icon(185)->IsEnabledButton());  // 8 is the largest index allowed
    EXPECT_TRUE(w->Icon(184)->IsEnabledButton());
    w->SetZoom(1);
    const std::string zoomed = w->Label("Span")->Text();
    EXPECT_TRUE(IsSpanLabel(zoomed, 3, 2)) << zoomed;
    EXPECT_EQ(dsp->log.Last(), "RefreshMainDisplay()");
    EXPECT_GE(dsp->log.Count("SetSpectrumSource"), 1);
}

// The columns a label's caption inks: where the label, as painted, differs from its panel
// painted without a caption. left > right when nothing is inked.
struct Ink {
    int left = 0;
    int right = -1;
};
Ink InkOf(ui::controls::CBitmapText& label) {
    const auto grab = [&] {
        platform::gui::bench::Pump();
        return label.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const std::string text = label.Text();
    const QImage shown = grab();
    label.SetText("");
    const QImage empty = grab();
    label.SetText(text);
    Ink ink{shown.width(), -1};
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixel(x, y) == empty.pixel(x, y)) continue;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
        }
    }
    return ink;
}

// At every rate and every transform size the span label shows its whole text: the caption's
// ink stays off both edges of its panel, the first digit included when the caption is longer
// than the panel's room (the longest, "1601.6 / 1953.1" at 2000 kS/s and 1024 points, starts
// with a digit the right-aligned label must not push past its left edge), and it is no
// narrower than 6 pixels a character, which keeps every digit readable.
TEST_F(MainWndControls, SpanLabelShowsEveryDigitAtEveryRateAndSize) {
    ui::controls::CBitmapText& label = *w->Label("Span");
    const int panel = label.Widget()->width();
    for (int rate = 0; rate <= 4; ++rate) {
        for (int size = 0; size <= 8; ++size) {
            s.DdcSamplingRateIdx = rate;
            s.MainFFTIdx = size;
            w->UpdateSpanLabel();
            const std::string text = label.Text();
            SCOPED_TRACE(text);
            ASSERT_TRUE(IsSpanLabel(text, 1, 1));
            const Ink ink = InkOf(label);
            EXPECT_GE(ink.left, 1);
            EXPECT_LE(ink.right, panel - 2);
            EXPECT_GE(ink.right - ink.left + 1, 6 * static_cast<int>(text.size() - 1));
        }
    }
}

TEST_F(MainWndControls, DisplayFunctionSwitchesTheWaterfallControls) {
    w->SetDisplayFunction(1, true);
    EXPECT_TRUE(w->Icon(362)->IsEnabledButton());
    EXPECT_FALSE(w->Check(1114)->IsEnabledButton());
    EXPECT_FALSE(w->Check(1114)->GetCheck());
    w->SetPalette(11);
    w->OnPalette();
    ASSERT_TRUE(w->ColorPicker().IsVisible());
    ASSERT_TRUE(w->PaletteDialog().IsVisible());
    // A second click on "WFall" turns the waterfall round; the first did not.
    const int rev = s.RevWF;
    w->SetDisplayFunction(1, true);
    EXPECT_EQ(s.RevWF, rev != 0 ? 0 : 1);
    w->SetDisplayFunction(0, true);
    EXPECT_FALSE(w->ColorPicker().IsVisible());
    EXPECT_FALSE(w->PaletteDialog().IsVisible());
    EXPECT_FALSE(w->Icon(362)->IsEnabledButton());
    EXPECT_TRUE(w->Check(1114)->IsEnabledButton());
    EXPECT_TRUE(w->Check(360)->GetCheck());
    EXPECT_FALSE(w->Check(361)->GetCheck());
    EXPECT_EQ(s.DispFnIdx, 0);
}

TEST_F(MainWndControls, AveragingSquaresSwitchTheControllersAveraging) {
    w->SetDisplayFunction(0, false);
    EXPECT_FALSE(w->GetSliderWheelStates().waterfallShown);
    w->SetMainAvgOn(1, 300);
    EXPECT_TRUE(w->GetSliderWheelStates().mainAvgOn);
    EXPECT_TRUE(w->Check(280)->GetCheck());
    EXPECT_EQ(dsp->log.Last(), "SetMainAveraging(300)");
    w->SetMainAvgOn(0, 300);
    EXPECT_EQ(dsp->log.Last(), "SetMainAveraging(0)");
    EXPECT_FALSE(w->Check(280)->GetCheck());
    w->SetSecAvgOn(1, 120);
    EXPECT_EQ(dsp->log.Last(), "SetSecAveraging(120)");
    EXPECT_TRUE(w->Check(290)->GetCheck());
}

TEST_F(MainWndControls, SliderMovesKeepBrightnessAndContrastForThePaletteShown) {
    w->SetDisplayFunction(1, false);
    w->SetPalette(4);
    w->Slider("Brightness")->SetValue(200);
    w->SendMessage(platform::gui::kWmUser + 336);
    EXPECT_NEAR(s.PalBright[4], 200, 6);
    w->Slider("Contrast")->SetValue(30);
    w->SendMessage(platform::gui::kWmUser + 337);
    EXPECT_NEAR(s.PalContrast[4], 30, 6);
    w->Slider("Vel")->SetValue(64);
    w->SendMessage(platform::gui::kWmUser + 335);
    EXPECT_NEAR(s.WFVel, 64, 6);
    EXPECT_EQ(s.PalBright[5], CStatus().PalBright[5]);
}

TEST_F(MainWndControls, TheSameFftPhaseTwiceReconfiguresOnce) {
    const int before = dsp->log.Count("SetMainFFTSize");
    w->SetFftPhases(1);
    EXPECT_EQ(dsp->log.Count("SetMainFFTSize"), before + 1);
    EXPECT_EQ(s.MainFFTPhasesIdx, 1);
    EXPECT_TRUE(w->Drop(1117)->List().IsChecked(1));
    w->SetFftPhases(1);
    EXPECT_EQ(dsp->log.Count("SetMainFFTSize"), before + 1);
}

TEST_F(MainWndControls, SnapChecksItsButtonForAnyStepButOff) {
    w->SetSnap(2);
    EXPECT_EQ(s.SnapIdx, 2);
    EXPECT_TRUE(w->Drop(1118)->GetCheck());
    EXPECT_TRUE(w->Drop(1118)->List().IsChecked(2));
    w->SetSnap(0);
    EXPECT_FALSE(w->Drop(1118)->GetCheck());
}

TEST_F(MainWndControls, UserPaletteOpensThePickerAndAnotherPaletteLeavesItOpen) {
    w->SetDisplayFunction(1, false);
    w->SetPalette(11);
    EXPECT_EQ(s.PaletteIDX, 11);
    EXPECT_TRUE(w->ColorPicker().IsVisible());
    s.PalBright[3] = 57;
    s.PalContrast[3] = 98;
    const double shown = w->MainDisplay().Brightness();
    w->SetPalette(3);
    EXPECT_TRUE(w->ColorPicker().IsVisible());
    EXPECT_NEAR(w->Slider("Brightness")->GetValue(), 57, 6);
    EXPECT_NEAR(w->Slider("Contrast")->GetValue(), 98, 6);
    EXPECT_NE(w->MainDisplay().Brightness(), shown);
    w->SetPalette(12);  // not a palette: nothing changes
    EXPECT_EQ(s.PaletteIDX, 3);
}

TEST_F(MainWndControls, ListButtonsAndNetMessagesGoThroughTheListPanel) {
    w->ShowListButtons(2);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(w->Check(400 + k)->GetCheck(), k == 2) << k;
    w->SetShowAllStations(1);
    EXPECT_TRUE(w->Check(405)->GetCheck());
    w->SelectFreqList(4);
    EXPECT_TRUE(w->Check(404)->GetCheck());
}

}  // namespace
}  // namespace ui::mainwnd::testing
