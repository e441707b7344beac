/*
 * Renders the main display from synthetic spectra and compares whole frames with stored golden
 * images. The fixture sets reference level, scale, waterfall speed and gain, palette, brightness
 * and contrast before Reconfigure, so both tests start from the same settings. Feed pushes the
 * band's k-th spectra through the static spectrum callback, as the controller does. Frame copies
 * the drawing surface under the plot's lock.
 */
#include "ui/display/tests/display_fixture.h"

#include <array>
#include <cstdint>

#include "platform/gui/testbench/golden.h"
#include "ui/display/tests/synthetic_band.h"

namespace {

using namespace platform::gui;

constexpr int kGoldenN = 1024;

// Dark blue through green to yellow and white, 0x00RRGGBB.
std::array<std::uint32_t, 256> Palette() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        // Red stays 0 in the lower half, then rises by 2 a step; at i = 255 the channels are 254,
        // 64 + 191*191/192 = 254 and (255 - 160)*2 = 190.
        const std::uint32_t r = i < 128 ? 0 : (i - 128) * 2;
        const std::uint32_t g = i < 64 ? i : 64 + (i - 64) * 191 / 192;
        const std::uint32_t b = i < 96 ? 40 + i * 2 : i < 160 ? 232 - (i - 96) * 3 : (i - 160) * 2;
        t[i] = (r << 16) | (g << 8) | b;
    }
    return t;
}

struct DisplayGolden : ::testing::Test {
    MainDisplayHost host;
    CDisplay2& d = host.display;
    SyntheticBand band{kGoldenN};
    void SetUp() override {
        host.status.RefLevel = -30;
        host.status.RefScaleIdx = 3;
        host.status.Preselector = 0;
        host.status.RevWF = 0;
        host.status.WFVel = 255;
        host.status.WFAgc = 2;
        host.dsp.mainSpectrumInterval = 0.25;  // time labels every 10 s at full speed
        d.ApplySettings();
        d.SetPalette(Palette());
        d.SetBrightness(60);
        d.SetContrast(60);
        d.Reconfigure();
    }
    void Feed(int from, int to) {
        for (int k = from; k < to; ++k) {
            const auto s = band.Spectrum(k);
            CDisplay2::SpectrumCallback(s.data(), kGoldenN, 125.0, static_cast<CDisplay2View*>(&d));
        }
    }
    QImage Frame() {
        // Holding the plot's lock keeps a frame from being drawn while the image is copied.
        std::lock_guard hold(d.Plot().PlotLock());
        return d.Plot().DrawingDC().Image().copy();
    }
};

TEST_F(DisplayGolden, SpectrumWithPeakHoldMarkersAndReadouts) {
    d.SetMaxHold(true);
    // The carriers fall on bins 307, 430 and 563 (0.30, 0.42 and 0.55 of 1024, truncated); each
    // AddMarker must accept its column.
    const int carriers[] = {static_cast<int>(0.30 * kGoldenN), static_cast<int>(0.42 * kGoldenN), static_cast<int>(0.55 * kGoldenN)};
    for (int b : carriers) ASSERT_TRUE(d.AddMarker(d.BinToX(b)));
    // The pointer and the cursor line sit on bin 645 (0.63 of 1024), so the readout is drawn
    // there.
    d.Plot().SetPointerPos({d.BinToX(static_cast<int>(0.63 * kGoldenN)), 120});
    d.Plot().SetCursorLine(d.BinToX(static_cast<int>(0.63 * kGoldenN)));
    Feed(0, 40);
    EXPECT_MATCHES_GOLDEN(Frame(), "spectrum_hold_markers");
}

TEST_F(DisplayGolden, WaterfallWithTimeLabels) {
    d.SetDisplayFunction(1);
    ASSERT_EQ(d.TimeLabelInterval(), 10);
    const std::int64_t start = 1765627200 - 60;  // 11:59:00 UTC
    // Four lines a second; the label of each second goes on its first line.
    for (int k = 0; k < 280; ++k) {
        // 280 lines at four a second span 70 s from the start, so the labels cross a minute
        // boundary.
        if (k % 4 == 0) d.UpdateTimeLabelsAt(start + k / 4);
        Feed(k, k + 1);
    }
    EXPECT_MATCHES_GOLDEN(Frame(), "waterfall_time_labels");
}

}  // namespace
