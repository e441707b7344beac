#pragma once

// Numbers as the dialogs read and write them, the same in every locale: a decimal
// integer as "%d" reads it and a real as "%lf" does (leading blanks, an optional sign, then
// the number; whatever follows is ignored), and a real written with six decimals.

#include <optional>
#include <string>
#include <string_view>

namespace platform::gui {

// Nothing when no number starts the text. Values beyond the int range saturate.
std::optional<long long> ReadDecimal(std::string_view text);
// Nothing when no number starts the text; "inf" and "nan" read as such.
std::optional<double> ReadReal(std::string_view text);
// "%.6f" with a decimal point whatever the process's locale.
std::string FixedSix(double value);

}  // namespace platform::gui
