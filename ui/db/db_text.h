#pragma once

// Text helpers of the database readers: bounded line reading and fixed-column fields.

#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace ui {

// Reads one line of at most `limit` characters: the rest of a longer line is dropped, and
// the line feed and a carriage return before it are removed. False at the end of the input
// when no character was left.
bool ReadLimitedLine(std::istream& in, std::size_t limit, std::string& line);

// The line padded with blanks to `width` characters, so that every column below it exists.
std::string PadLine(std::string_view line, std::size_t width);

// Columns first..last (0-based, inclusive) of a padded line, cut at an embedded NUL.
std::string_view Columns(std::string_view line, std::size_t first, std::size_t last);

// A decimal integer with leading blanks and a sign allowed, ending at the first character
// that is not a digit. Nothing when no digit follows or the value leaves 32 bits.
std::optional<int> ReadNumber(std::string_view field);

// The field up to its first blank.
std::string_view UpToBlank(std::string_view field);
// The field up to its first double blank, keeping one blank of it.
std::string_view UpToDoubleBlank(std::string_view field);

// printf into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace ui
