/*
 * Checks that cipher::CipherPairFault accepts a valid exponent pair with an empty result, and
 * otherwise returns one message naming the setting at fault, its text as written, and why. The
 * pair "0", "0" yields only the message about CipherExponentE.
 */
#include "engine/control/cipher_pair_fault.h"

#include <gtest/gtest.h>

#include "engine/control/cipher_exponents.h"

namespace {

TEST(CipherPairFault, NamesTheValueAtFault) {
    // The default exponents in the form FormatExponent writes, so the first case checks that the
    // check accepts that form.
    const std::string e = cipher::FormatExponent(cipher::kDefaultExponents.e);
    const std::string d = cipher::FormatExponent(cipher::kDefaultExponents.d);
    struct Case {
        std::string e, d;
        std::string fault;
    };
    // The rejected texts are a non-hexadecimal letter, empty text, 13 digits and a "0x" prefix.
    // The 40-character text is quoted as its first 24 characters plus "...".
    const Case kCases[] = {
        {e, d, ""},
        // Either case, fewer digits: the same numbers.
        {"9e03deda7161", "283db305853", ""},
        {"12345G", d, "CipherExponentE \"12345G\" is not 1 to 12 hexadecimal digits"},
        {"", d, "CipherExponentE \"\" is not 1 to 12 hexadecimal digits"},
        {"1234567890ABC", d, "CipherExponentE \"1234567890ABC\" is not 1 to 12 hexadecimal digits"},
        // 3 divides 2^48 - 1.
        {"3", d, "CipherExponentE \"3\" shares a factor with 2^48 - 1, so no exponent undoes it"},
        {"0", "0", "CipherExponentE \"0\" shares a factor with 2^48 - 1, so no exponent undoes it"},
        {e, "0x1", "CipherExponentD \"0x1\" is not 1 to 12 hexadecimal digits"},
        {e, "1",
         "CipherExponentD \"1\" is not the inverse of CipherExponentE \"" + e +
             "\" modulo 2^48 - 1"},
        // A long text is shown cut.
        {std::string(40, 'x'), d,
         "CipherExponentE \"" + std::string(24, 'x') + "...\" is not 1 to 12 hexadecimal digits"},
    };
    // The streamed texts label a failing case in the test output.
    for (const Case& c : kCases)
        EXPECT_EQ(cipher::CipherPairFault(c.e, c.d), c.fault) << c.e << " " << c.d;
}

}  // namespace
