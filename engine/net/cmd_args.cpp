/*
 * Builds and reads the "$"-separated text of commands. CmdText appends an id and then each
 * argument, with one Separator step before every argument. The Parse functions read a piece back
 * only when the whole piece is a valid number. Split cuts a command's arguments into an exact
 * count of parts, and ParseInts combines it with ParseInt for up to three ints.
 */
#include "engine/net/cmd_args.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <system_error>

namespace cmdargs {

// The id's digits are followed at once by "$", so CmdText(34) holds "34$" before any argument.
CmdText::CmdText(int id) {
    const auto r = std::to_chars(text_, text_ + kCapacity, id);
    size_ = static_cast<std::size_t>(r.ptr - text_);
    text_[size_++] = '$';
}

void CmdText::Separator() {
    // The first argument follows the "$" after the id; each further one gets its own.
    if (hasArgument_) {
        assert(size_ < kCapacity);
        text_[size_++] = '$';
    }
    hasArgument_ = true;
}

// Appends the digits after Separator: CmdText(14).Int(1).Int(-90) gives "14$1$-90".
CmdText& CmdText::Int(int value) {
    Separator();
    const auto r = std::to_chars(text_ + size_, text_ + kCapacity, value);
    assert(r.ec == std::errc());
    size_ = static_cast<std::size_t>(r.ptr - text_);
    return *this;
}

CmdText& CmdText::Real(double value) {
    Separator();
    const auto r = std::to_chars(text_ + size_, text_ + kCapacity, value, std::chars_format::fixed,
                                 kRealDecimals);
    // A real too large for the buffer (beyond about 1e70) is a caller's error; the command
    // then carries no value, which the server refuses.
    if (r.ec == std::errc()) size_ = static_cast<std::size_t>(r.ptr - text_);
    return *this;
}

// Truncation is toward zero: 0.2509 s gives 250.9 and then 250, and -0.0019 s gives -1.9 and then
// -1.
int TruncatedMs(double seconds) {
    const double ms = seconds * 1000.0;
    // NaN is the only value unequal to itself, and casting it to int would be undefined.
    if (!(ms == ms)) return 0;
    // The clamps come before the cast, since converting a double outside the int range is
    // undefined.
    if (ms >= 2147483647.0) return 2147483647;
    if (ms <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(ms);
}

namespace {

// All three readers share this. from_chars must consume every character, so "12abc" stops at "a"
// and is refused, and range errors come back in ec.
template <class T>
bool ParseWhole(std::string_view text, T& value) {
    if (text.empty()) return false;
    T v{};
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
    // from_chars for floating types accepts "inf" and "nan", which this check refuses.
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(v)) return false;
    }
    // The value is written only on success, so a caller's default survives a refused text.
    value = v;
    return true;
}

}  // namespace

bool ParseInt(std::string_view text, int& value) { return ParseWhole(text, value); }

bool ParseReal(std::string_view text, double& value) { return ParseWhole(text, value); }

// A text beyond float range fails in from_chars. "0.1" becomes the float nearest 0.1, which is
// then widened exactly.
bool ParseSingle(std::string_view text, double& value) {
    float f = 0.0f;
    if (!ParseWhole(text, f)) return false;
    value = f;
    return true;
}

// Takes exactly n-1 separators: with n = 2, "3$5" gives "3" and "5", while "3" or "3$5$7" is
// refused. Empty parts, as in "$5", pass here and are left to the readers to refuse.
bool Split(std::string_view text, std::string_view* parts, int n) {
    for (int i = 0; i < n - 1; ++i) {
        const auto cut = text.find('$');
        if (cut == std::string_view::npos) return false;
        parts[i] = text.substr(0, cut);
        text.remove_prefix(cut + 1);
    }
    if (text.find('$') != std::string_view::npos) return false;
    parts[n - 1] = text;
    return true;
}

// parts holds three views, so an n above 3 would write past it.
bool ParseInts(std::string_view text, int* values, int n) {
    std::string_view parts[3];
    assert(n >= 1 && n <= 3);
    if (!Split(text, parts, n)) return false;
    for (int i = 0; i < n; ++i) {
        if (!ParseInt(parts[i], values[i])) return false;
    }
    return true;
}

}  // namespace cmdargs
