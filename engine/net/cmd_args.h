#pragma once

// The numbers of the text commands: written and read with std::to_chars and std::from_chars,
// which never consult a locale, so a program whose toolkit set a comma as decimal point
// still sends "0.100000". A reading must take its whole argument: "12abc", "", " 12", "+12"
// and values beyond the type's range are refused instead of read in part.

#include <cstddef>
#include <string_view>

namespace cmdargs {

// Decimals of every real argument on the wire.
constexpr int kRealDecimals = 6;

// The text of one command after its object number: the id, a "$" and each argument preceded
// by "$". A command without arguments keeps its "$" after the id ("34$"), which the reader
// needs to find the id's end. Up to kCapacity characters; the longest command is far shorter.
class CmdText {
public:
    static constexpr std::size_t kCapacity = 80;

    explicit CmdText(int id);
    CmdText& Int(int value);
    CmdText& Real(double value);  // fixed, six decimals
    std::string_view View() const { return std::string_view(text_, size_); }

private:
    void Separator();
    char text_[kCapacity];
    std::size_t size_ = 0;
    bool hasArgument_ = false;
};

// Seconds as whole milliseconds, truncated toward zero as the interval commands carry them;
// values beyond the int range (and NaN) give the nearest end (0), never undefined behaviour.
int TruncatedMs(double seconds);

// Decimal int, the whole text.
bool ParseInt(std::string_view text, int& value);
// A finite double in decimal notation (fixed or with exponent), the whole text.
bool ParseReal(std::string_view text, double& value);
// As ParseReal but read in single precision and widened, as the server reads the AGC
// threshold, the spectrum ratio and the passband edges.
bool ParseSingle(std::string_view text, double& value);

// Splits text at each "$" into exactly n parts; false for any other count.
bool Split(std::string_view text, std::string_view* parts, int n);
// Exactly n "$"-separated ints.
bool ParseInts(std::string_view text, int* values, int n);

}  // namespace cmdargs
