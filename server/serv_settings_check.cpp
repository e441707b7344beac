/*
 * Checks the server settings dialog's fields in a fixed order and converts them. ReadInt and
 * ReadReal read numbers as scanf would, but without the locale. CheckServSettings leaves at the
 * first failure through Refuse, which carries the message, the caption, the control id and the
 * values converted so far. With listing on, the coordinate checks rewrite longitude and latitude
 * with six decimals as each one passes.
 */
#include "server/serv_settings_check.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

#include "platform/net/ipv4.h"

namespace server {

namespace {

std::size_t SkipBlanks(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
    return i;
}

// "%d": blanks, an optional sign, at least one digit; the rest is ignored. Values beyond the
// int range saturate, which puts them outside every range checked here.
std::optional<long long> ReadInt(std::string_view t) {
    std::size_t i = SkipBlanks(t);
    bool negative = false;
    // Consumes one sign and records whether it was '-'; a sign with no digit after it, as in "-"
    // or "+ ", then fails below.
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (i == t.size() || !std::isdigit(static_cast<unsigned char>(t[i]))) return std::nullopt;
    long long v = 0;
    // Capping after each digit, not at the end, keeps v * 10 + 9 near 1.1e13, far inside long
    // long, however many digits follow.
    for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i)
        v = std::min<long long>(v * 10 + (t[i] - '0'), INT64_C(1) << 40);
    return negative ? -v : v;
}

// "%lf" in the C locale: blanks, an optional sign, a decimal number; the rest is ignored.
// Infinities and NaN count as unreadable, so no check can be passed by them.
std::optional<double> ReadReal(std::string_view t) {
    std::size_t i = SkipBlanks(t);
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    // from_chars itself accepts a leading '-', so a second sign is refused here; otherwise "--5"
    // would read -5 and then be negated to 5.
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) return std::nullopt;
    double v = 0;
    // from_chars skips no blanks and uses no locale; general format takes "12.5" and "1.25e1"
    // alike. Where it stops is not checked, so "433.92MHz" reads 433.92.
    const auto r = std::from_chars(t.data() + i, t.data() + t.size(), v, std::chars_format::general);
    // Out-of-range text such as "1e999" fails through ec.
    if (r.ec != std::errc() || !std::isfinite(v)) return std::nullopt;
    return negative ? -v : v;
}

// At the domain check, this tells a domain name (letter first) from an address (anything else).
bool StartsWithLetter(std::string_view t) {
    return !t.empty() && std::isalpha(static_cast<unsigned char>(t[0]));
}

ServSettingsVerdict Refuse(const char* message, const char* caption, int control, ServSettingsValues values) {
    return {false, message, caption, control, std::move(values)};
}

}  // namespace

std::string FormatFixed(double v, int decimals) {
    char buf[400];  // the widest double in fixed notation with a few decimals
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    // The text is the range [buf, r.ptr) with no terminator; FormatFixed6(12.5) gives "12.500000".
    return std::string(buf, r.ptr);
}

ServSettingsVerdict CheckServSettings(const ServSettingsFields& f) {
    ServSettingsValues v;
    // Copied as typed, so a refusal, or a save with listing off, returns them unchanged.
    v.longitude = f.longitude;
    v.latitude = f.latitude;
    const bool listed = f.listOnDirectory;

    const auto port = ReadInt(f.port);
    // "8080abc" reads 8080 and passes; "4999" and an empty field are refused.
    if (!port || *port < 5000 || *port > 65535)
        return Refuse("Server port must be in the range [5000..65535]", "Invalid Server Port", kServPort, v);
    v.port = static_cast<int>(*port);

    // Lengths here and below count bytes of the text, so the nickname must be 4 to 15 bytes.
    if (f.nickname.size() >= 16)
        return Refuse("Server nickname must be less than 16 chars long", "Invalid Server Name", kServNickname, v);
    if (f.nickname.size() < 4)
        return Refuse("Server nickname must be at least 4 chars long", "Invalid Server Name", kServNickname, v);

    // Judged only with binding on, and then on the first kBindAddressChars characters only; substr
    // is also fine on shorter text.
    if (f.bindToAddress &&
        !platform::IsDottedQuad(std::string_view(f.bindAddress).substr(0, kBindAddressChars)))
        return Refuse("Please enter a valid IP Address", "Invalid IP Address", kServBindAddress, v);

    if (f.welcome.size() >= 55)
        return Refuse("Welcome message must be less than 55 chars long", "Invalid Welcome Message", kServWelcome,
                      v);

    const auto lo = ReadReal(f.loMHz);
    if (!lo || *lo < 0 || *lo > kMaxLoMHz)
        return Refuse("LO Frequency myst be in the range [0..960] MHz", "Invalid LO Frequency", kServLoFreq, v);
    // MHz to Hz, truncated toward zero: 433.9999999 MHz gives 433999999 Hz. The 960 MHz limit
    // keeps the product inside int.
    v.loHz = static_cast<int>(std::trunc(*lo * 1000000.0));

    const auto gain = ReadReal(f.gainDb);
    if (!gain || *gain < -kMaxGainDb || *gain > kMaxGainDb)
        return Refuse("Converter Gain must be in the range [-80..80] dB", "Invalid Down Converter Gain", kServGain,
                      v);
    v.gainDb = *gain;

    // These length limits apply only with listing on. They run before the timeouts and the
    // password, so an overlong coordinate is reported first.
    if (listed && f.city.size() > 31)
        return Refuse("City/Country length must be less than 32 chars", "Invalid City/Country", kServCity, v);
    if (listed && f.longitude.size() > 15)
        return Refuse("Longitude must be less than 16 chars", "Invalid Longitude", kServLongitude, v);
    if (listed && f.latitude.size() > 15)
        return Refuse("Latitude must be less than 16 chars", "Invalid Latitude", kServLatitude, v);

    const auto timeout = ReadInt(f.sessionTimeout);
    if (!timeout || *timeout < 0 || *timeout > 120)
        return Refuse("Session timeout must be in the range [0..120] minutes", "Invalid Timeout",
                      kServSessionTimeout, v);
    v.sessionTimeoutMin = static_cast<int>(*timeout);

    const auto recon = ReadInt(f.reconnectionTime);
    if (!recon || *recon < 2 || *recon > 120)
        return Refuse("Reconnection timer must be in the range [2..120] minutes", "Invalid Timeout",
                      kServReconnection, v);
    v.reconnectionMin = static_cast<int>(*recon);

    // Left empty, the stored password stays; a new one must be of a length a client can send.
    const bool keepStored = f.password.empty() && f.passwordStored;
    // An empty field with no stored password has length 0 and is refused like a short one.
    if (!keepStored && (f.password.size() < 6 || f.password.size() > 15))
        return Refuse("Please enter a password of at least 6 chars and no more than 15 chars", "Invalid Password",
                      kServPassword, v);

    if (listed) {
        if (f.domain.empty())
            return Refuse("Please enter your server Domain name or IP4 Address", "Invalid Server Address",
                          kServDomain, v);
        // A letter first means a domain name of up to 63 characters. Anything else is taken as an
        // IPv4 address, and only its length (at most 16) is checked here.
        if (StartsWithLetter(f.domain)) {
            if (f.domain.size() > 63)
                return Refuse("Server Domain Name should be less than 64 chars long", "Invalid Domain Name",
                              kServDomain, v);
        } else if (f.domain.size() > 16) {
            return Refuse("Please enter a valid IP4 Address", "Invalid IP4 Address", kServDomain, v);
        }
        if (f.city.size() > 31)
            return Refuse("City/Country must be no more than 31 chars long", "Invalid City/Country", kServCity, v);
        const auto lon = ReadReal(f.longitude);
        if (!lon || *lon < -180 || *lon > 180)
            return Refuse("Longitude must be in the range [-180..180]", "Invalid Longitude", kServLongitude, v);
        // Normalized, so " 12.5xyz" is stored as "12.500000". If the latitude is refused below,
        // the verdict still carries this rewritten longitude.
        v.longitude = FormatFixed6(*lon);
        const auto lat = ReadReal(f.latitude);
        if (!lat || *lat < -90 || *lat > 90)
            return Refuse("Latitude must be in the range [-90..90]", "Invalid Latitude", kServLatitude, v);
        v.latitude = FormatFixed6(*lat);
    }
    return {true, "", "", 0, std::move(v)};
}

}  // namespace server
