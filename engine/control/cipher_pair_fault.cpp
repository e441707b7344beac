/*
 * Turns the two exponent texts into one fault sentence. It parses e, tests it against 2^48 - 1,
 * then parses d and tests the pair, returning at the first failure and an empty string when all
 * pass.
 */
#include "engine/control/cipher_pair_fault.h"

#include "engine/control/cipher_exponents.h"

namespace cipher {

namespace {

// A value of the file is shown as stored, within bounds: a log line holds 255 characters.
std::string Shown(std::string_view text) {
    // A value longer than 24 characters is cut there and closed with an ellipsis, so each sentence
    // stays short however long the stored text is.
    constexpr std::size_t kShown = 24;
    return "\"" + std::string(text.substr(0, kShown)) + (text.size() > kShown ? "...\"" : "\"");
}

}  // namespace

std::string CipherPairFault(std::string_view eText, std::string_view dText) {
    const auto e = cipher::ParseExponent(eText);
    if (!e) return "CipherExponentE " + Shown(eText) + " is not 1 to 12 hexadecimal digits";
    // This is tested before d is read. IsExponentPair would refuse such an e too, but the sentence
    // would then blame d.
    if (cipher::Gcd(*e, cipher::kGroupOrder) != 1) {
        return "CipherExponentE " + Shown(eText) +
               " shares a factor with 2^48 - 1, so no exponent undoes it";
    }
    const auto d = cipher::ParseExponent(dText);
    if (!d) return "CipherExponentD " + Shown(dText) + " is not 1 to 12 hexadecimal digits";
    if (!cipher::IsExponentPair(*e, *d)) {
        return "CipherExponentD " + Shown(dText) + " is not the inverse of CipherExponentE " +
               Shown(eText) + " modulo 2^48 - 1";
    }
    return {};
}

}  // namespace cipher
