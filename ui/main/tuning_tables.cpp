/*
 * Formats tuning step sizes as captions and converts a scaled text value to whole hertz, which
 * yields nothing when the result is not finite or does not fit 32 bits.
 */
#include "ui/main/tuning_tables.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace ui::mainwnd {

std::string CfStepCaption(int stepHz) {
    char text[32];
    // The bounds are strict: 1000000 Hz prints as "1.0 MHz", and 999999 Hz falls to the kHz branch
    // and prints as "1000.0 kHz".
    if (stepHz > 999999)
        std::snprintf(text, sizeof text, "%.1f MHz", stepHz * 1e-6);
    else if (stepHz > 999)
        std::snprintf(text, sizeof text, "%.1f kHz", stepHz * 0.001);
    else
        std::snprintf(text, sizeof text, "%d Hz", stepHz);
    return text;
}

std::string WheelStepCaption(int stepHz) {
    char text[32];
    if (stepHz > 999)
        std::snprintf(text, sizeof text, "%.1f kHz", stepHz * 0.001);
    else
        std::snprintf(text, sizeof text, "%d Hz", stepHz);
    return text;
}

std::optional<std::int32_t> ScaleToWholeHz(double value, double scale) {
    const double x = std::round(value * scale);
    // Checking after rounding means 2147483647.6 rounds to 2147483648 and is refused.
    if (!std::isfinite(x)) return std::nullopt;
    if (x < std::numeric_limits<std::int32_t>::min() ||
        x > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(x);
}

}  // namespace ui::mainwnd
