/*
 * Turns TOLVANE_TIME_SCALE into one factor, read once per process, that Scaled applies to a wait
 * limit; WaitFor polls a condition until that grown limit passes.
 */
#include "testsupport/time_scale.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace testsupport {

std::optional<double> ParseTimeScale(const char* text) {
    if (text == nullptr || *text == '\0') return 1.0;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // strtod leaves end at the first unread character, so trailing text such as "2x" is refused;
    // the negated range test also refuses NaN, since every comparison with NaN is false.
    if (*end != '\0' || !(value > 0.0 && value <= 1000.0)) return std::nullopt;
    return value;
}

double TimeScale() {
    static const double scale = [] {
        const char* text = std::getenv("TOLVANE_TIME_SCALE");
        if (const std::optional<double> value = ParseTimeScale(text)) return *value;
        std::fprintf(
            stderr,
            "TOLVANE_TIME_SCALE=%s is no factor (a number above 0, up to 1000): 1 is used\n", text);
        return 1.0;
    }();
    return scale;
}

std::chrono::milliseconds Scaled(std::chrono::milliseconds limit) {
    return std::chrono::milliseconds(
        std::llround(static_cast<double>(limit.count()) * TimeScale()));
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + Scaled(limit);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace testsupport
