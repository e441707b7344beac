#include "engine/control/ui_views.h"

#include <algorithm>
#include <cmath>

namespace {

void IgnoreSpectrum(const double*, int32_t, double, void*) {}

}  // namespace

SpectrumCallback CNullDisplay2View::GetSpectrumCallback() { return &IgnoreSpectrum; }

SpectrumCallback CNullDisplaySecView::GetSpectrumCallback() { return &IgnoreSpectrum; }

void CNullSMeterView::SetLevel(int, int, double levelDbm) {
    // A level that is not a number keeps the last reading; others are held to what an int of
    // tenths can take before truncation, which would otherwise be undefined.
    if (std::isnan(levelDbm)) return;
    const double tenths = std::clamp(levelDbm * 10.0, -2.0e9, 2.0e9);
    levelTenths_ = static_cast<int>(tenths);
}
