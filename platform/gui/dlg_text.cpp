#include "platform/gui/dlg_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace platform::gui {

namespace {

// The position after leading blanks and an optional sign; negative tells the sign.
std::size_t SkipBlanksAndSign(std::string_view text, bool& negative) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    return i;
}

}  // namespace

std::optional<long long> ReadDecimal(std::string_view text) {
    bool negative = false;
    std::size_t i = SkipBlanksAndSign(text, negative);
    if (i == text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    long long v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        v = std::min<long long>(v * 10 + (text[i] - '0'), INT64_C(1) << 40);
    return negative ? -v : v;
}

std::optional<double> ReadReal(std::string_view text) {
    bool negative = false;
    const std::size_t i = SkipBlanksAndSign(text, negative);
    // from_chars takes no sign of its own here: a second one ("+-1") is not a number.
    if (i == text.size() || text[i] == '-' || text[i] == '+') return std::nullopt;
    double v = 0.0;
    const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), v);
    if (end == text.data() + i) return std::nullopt;
    // Beyond the double range: taken as infinite, which no field accepts.
    if (ec == std::errc::result_out_of_range) v = HUGE_VAL;
    return negative ? -v : v;
}

std::string FixedSix(double value) {
    char text[400];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    if (ec != std::errc()) return "0.000000";
    return std::string(text, end);
}

}  // namespace platform::gui
