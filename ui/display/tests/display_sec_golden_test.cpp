#include "ui/display/tests/tuning_fixture.h"

#include <cmath>
#include <mutex>

#include "platform/gui/testbench/golden.h"
#include "ui/display/tests/synthetic_band.h"

namespace {

using namespace platform::gui;

// A passband of 256 bins: noise, a voice band above the tuned frequency, a strong carrier that
// the notch sits on and a weaker one below.
std::vector<double> Passband(SyntheticBand& noise) {
    std::vector<double> db(256);
    for (int b = 0; b < 256; ++b) {
        db[static_cast<size_t>(b)] = -122.0 + 10.0 * std::log10(-std::log(noise.Uniform()));
        if (b >= 134 && b <= 176) db[static_cast<size_t>(b)] += 30.0 - 0.25 * std::abs(b - 150);
    }
    db[176] = -68.0;
    db[175] = db[177] = -80.0;
    db[70] = -88.0;
    return db;
}

TEST(PassbandDisplayGolden, TraceEdgesNotchAmRejectionAndTexts) {
    TuningHost host;
    CDisplaySec& d = host.sec;
    host.status.RefLevel = -40;
    host.status.RefScaleIdx = 3;
    host.status.Preselector = 0;
    d.ApplyLevels();
    d.SetPassband(-0.1, 0.25);
    d.SetNotchMode(1);
    d.OnPlotDoubleClick(0, 150, 50);  // the notch on the carrier at bin 176
    d.SetNotchMode(0);
    d.OnPlotDoubleClick(kMkShift, 40, 50);  // the AM-rejection mark
    d.SetAmRejection(1);
    d.SetBandwidthText(0.35 * 12800.0);
    d.Plot().SetCursorX(120);
    SyntheticBand noise(256);
    const auto db = Passband(noise);
    d.GetSpectrumCallback()(db.data(), 256, 12.8, static_cast<CDisplaySecView*>(&d));
    QImage frame;
    {
        std::lock_guard hold(d.Plot().PlotLock());
        frame = d.Plot().DrawingDC().Image().copy();
    }
    EXPECT_MATCHES_GOLDEN(frame, "passband_display");
}

}  // namespace
