#pragma once
// The waterfall's number maps: slider values to brightness, contrast and update ratio, the
// time-label interval, and the time a label shows.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/control/status.h"

namespace display {

// Slider 0..255 to the colour offset (-10..60) and the colour per dB (1..14).
double BrightnessOf(int v);
double ContrastOf(int v);

// Speed slider 0..255 to the share of spectra shown: (v + 1) / 256, 1.0 at 255.
double SpeedRatioOf(int v);
// The ratio as sent to a server: times ClientVideoRate / 100 and 0.32 (ADSL) or 0.16 (GPRS);
// a legacy server gets the ratio unchanged.
double NetworkRatio(double ratio, const CStatus& s);

// Seconds between time labels: the first of 1, 2, 5, 10, 15, 30, 60, 120, 600 s not below
// the time of 40 waterfall lines (40 x period / ratio), and 600 when none is.
constexpr std::array<int, 9> kTimeLabelIntervals = {1, 2, 5, 10, 15, 30, 60, 120, 600};
int TimeLabelInterval(double periodSeconds, double ratio);

// The time of the waterfall's newest line in seconds since 1970 UTC: now, or, while a
// recording is open or playing, its start time plus the seconds played (playbackPosition in
// bytes: 6 per I/Q pair, 4 at 2000 kS/s).
std::int64_t WaterfallTime(std::int64_t nowSeconds, const CStatus& s, std::int64_t playbackPosition);

// "hh:mm:ss" of t when the interval is not 0 and the seconds since midnight (UTC) are a
// multiple of it; nothing otherwise.
std::optional<std::string> TimeLabelAt(std::int64_t t, int intervalSeconds);

}  // namespace display
