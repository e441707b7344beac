/*
 * Maps waterfall slider values, network settings and playback position to the numbers the
 * waterfall draws with, and picks and formats its time labels.
 */
#include "ui/display/waterfall_scales.h"

#include <cstdio>

namespace display {

// Linear maps; e.g. brightness 200 gives 200 x 70 / 255 - 10, about 44.9.
double BrightnessOf(int v) { return v * 70.0 / 255.0 - 10.0; }
double ContrastOf(int v) { return v * 13.0 / 255.0 + 1.0; }
double SpeedRatioOf(int v) { return (v + 1) / 256.0; }

double NetworkRatio(double ratio, const CStatus& s) {
    if (s.legacyServer.load() != 0) return ratio;
    // E.g. ratio 1.0 at ClientVideoRate 50 with ServerMode 1 gives 0.5 x 0.32 = 0.16.
    ratio *= s.ClientVideoRate / 100.0;
    switch (s.ServerMode.load()) {
    case 1: return ratio * 0.32;
    case 2: return ratio * 0.16;
    default: return ratio;
    }
}

int TimeLabelInterval(double periodSeconds, double ratio) {
    // E.g. a 0.05 s period at ratio 0.5 gives t = 4 s, so labels fall every 5 s.
    const double t = 40.0 * periodSeconds / ratio;
    for (int interval : kTimeLabelIntervals)
        if (interval >= t) return interval;
    return kTimeLabelIntervals.back();
}

std::int64_t WaterfallTime(std::int64_t nowSeconds, const CStatus& s, std::int64_t playbackPosition) {
    if (s.PlaybackOpen == 0 && s.Playing == 0) return nowSeconds;
    static constexpr std::int64_t kRatesKsps[] = {125, 250, 500, 1000, 2000};
    const int idx = s.DdcSamplingRateIdx >= 0 && s.DdcSamplingRateIdx < 5 ? s.DdcSamplingRateIdx : 0;
    // E.g. 6 000 000 bytes at index 0 are 1 000 000 pairs, or 8 s at 125 kS/s; an index outside
    // 0..4 counts as 0.
    const std::int64_t samples = playbackPosition / (idx == 4 ? 4 : 6);
    return s.PlaybackStartTime + samples / (kRatesKsps[idx] * 1000);
}

std::optional<std::string> TimeLabelAt(std::int64_t t, int intervalSeconds) {
    if (intervalSeconds == 0) return std::nullopt;
    // Adding a day before the second modulo keeps times before 1970 in 0..86399; t = -1 gives
    // 23:59:59.
    const std::int64_t ofDay = ((t % 86400) + 86400) % 86400;
    if (ofDay % intervalSeconds != 0) return std::nullopt;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(ofDay / 3600),
                  static_cast<int>(ofDay / 60 % 60), static_cast<int>(ofDay % 60));
    return std::string(text);
}

}  // namespace display
