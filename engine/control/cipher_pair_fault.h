#pragma once

// Which of the two cipher exponents of the settings is wrong, and how, for the user of either
// program: the texts as the settings file holds them ("CipherExponentE", "CipherExponentD"),
// checked as cipher::IsExponentPair checks the numbers.

#include <string>
#include <string_view>

namespace cipher {

// Empty for a valid pair; else one sentence naming the value at fault (the first exponent
// before the second, which is only wrong relative to it).
std::string CipherPairFault(std::string_view eText, std::string_view dText);

}  // namespace cipher
