/*
 * Holds the text helpers of the fixed-column database files: bounded line reading, padding, column
 * slicing, number parsing and cutting fields at blanks, plus printf into a std::string. Columns
 * expects a line that PadLine has widened; a start column past the end yields an empty view.
 */
#include "ui/db/db_text.h"

#include <cstdarg>
#include <cstdio>
#include <limits>

namespace ui {

bool ReadLimitedLine(std::istream& in, std::size_t limit, std::string& line) {
    line.clear();
    std::streambuf* buffer = in.rdbuf();
    bool any = false;
    for (;;) {
        // The stream buffer is read directly, so a long line is consumed up to its line feed while
        // only the first limit characters are kept.
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            break;
        }
        any = true;
        if (c == '\n') break;
        if (line.size() < limit) line.push_back(static_cast<char>(c));
    }
    // Only a carriage return that ended up as the last kept character is stripped.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

std::string PadLine(std::string_view line, std::size_t width) {
    std::string padded(line);
    if (padded.size() < width) padded.resize(width, ' ');
    return padded;
}

std::string_view Columns(std::string_view line, std::size_t first, std::size_t last) {
    if (first >= line.size()) return {};
    // substr clamps the length, so columns 47..49 of a 48-character line yield one character.
    std::string_view field = line.substr(first, last - first + 1);
    if (const auto nul = field.find('\0'); nul != std::string_view::npos) {
        field = field.substr(0, nul);
    }
    return field;
}

std::optional<int> ReadNumber(std::string_view field) {
    std::size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '-' || field[i] == '+')) negative = field[i++] == '-';
    long long value = 0;
    std::size_t digits = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i, ++digits) {
        value = value * 10 + (field[i] - '0');
        // Allowing INT_MAX + 1 lets "-2147483648" through; the check after negation rejects that
        // value when it is positive. Stopping here also keeps value from overflowing on a long run
        // of digits.
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1) {
            return std::nullopt;
        }
    }
    if (digits == 0) return std::nullopt;
    if (negative) value = -value;
    if (value > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(value);
}

std::string_view UpToBlank(std::string_view field) { return field.substr(0, field.find(' ')); }

std::string_view UpToDoubleBlank(std::string_view field) {
    const auto pos = field.find("  ");
    // Keeps pos + 1 characters: "BBC World  xx" gives "BBC World ".
    return pos == std::string_view::npos ? field : field.substr(0, pos + 1);
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf consumes args, so the second call needs its own copy.
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    // Size plus one lets vsnprintf write its terminator into the string's own terminator slot. A
    // negative n, which marks an encoding error, leaves the result empty.
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

}  // namespace ui
