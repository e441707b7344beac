// The server settings checks: each field at its limits and one step outside, the order in
// which failures are reported, and the values OK stores.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "server/serv_settings_check.h"

namespace server {
namespace {

// A dialog whose every field passes, listing on.
ServSettingsFields Valid() {
    // Every field sits inside its range, so each row below changes only one or two fields from
    // this base and any refusal comes from that edit alone. Listing is on, so the domain, city and
    // coordinates are checked too.
    ServSettingsFields f;
    f.nickname = "Alps";
    f.port = "8014";
    f.bindToAddress = true;
    f.bindAddress = "127.0.0.1";
    f.welcome = "Welcome";
    f.password = "secret";
    // Both timers start at the bottom of their ranges, [0..120] and [2..120] minutes, so "-1" and
    // "1" are the first values refused.
    f.sessionTimeout = "0";
    f.reconnectionTime = "2";
    f.listOnDirectory = true;
    // The domain is written as a name, not an address, so the rows can test the name-length check
    // and the address check separately.
    f.domain = "rx.example.org";
    f.city = "Trento/Italy";
    f.longitude = "11.12";
    f.latitude = "46.07";
    // LO and gain at 0 lie inside [0..960] MHz and [-80..80] dB, so the rows can step past either
    // end.
    f.loMHz = "0";
    f.gainDb = "0";
    return f;
}

// Chars makes n copies of 'x' for the length rows: for example, Chars(15) is the longest nickname
// accepted and Chars(16) the first refused.
std::string Chars(std::size_t n) { return std::string(n, 'x'); }

// Each Row holds a named edit to apply to Valid(), the control expected in the verdict (0 when
// accepted) and the caption expected with it. The caption defaults to empty, and an accepted
// verdict must match that.
struct Row {
    const char* what;
    std::function<void(ServSettingsFields&)> edit;
    int control;  // 0: accepted
    const char* caption = "";
};

// The edits step each field to its limit and one step past it. The last rows break two fields at
// once to pin down the check order: port before nickname, welcome before LO, latitude length
// before timeout, and password before domain.
TEST(ServSettingsCheck, EachFieldAtItsLimitsAndOneStepOutside) {
    const Row rows[] = {
        {"valid", [](auto&) {}, 0},
        {"port 5000", [](auto& f) { f.port = "5000"; }, 0},
        {"port 65535", [](auto& f) { f.port = " 65535"; }, 0},
        {"port 4999", [](auto& f) { f.port = "4999"; }, kServPort, "Invalid Server Port"},
        {"port 65536", [](auto& f) { f.port = "65536"; }, kServPort, "Invalid Server Port"},
        {"port empty", [](auto& f) { f.port = ""; }, kServPort, "Invalid Server Port"},
        {"port huge", [](auto& f) { f.port = "99999999999999999999"; }, kServPort, "Invalid Server Port"},
        {"nickname 15", [](auto& f) { f.nickname = Chars(15); }, 0},
        {"nickname 16", [](auto& f) { f.nickname = Chars(16); }, kServNickname, "Invalid Server Name"},
        {"nickname 4", [](auto& f) { f.nickname = Chars(4); }, 0},
        {"nickname 3", [](auto& f) { f.nickname = Chars(3); }, kServNickname, "Invalid Server Name"},
        {"bind bad", [](auto& f) { f.bindAddress = "10.0.0"; }, kServBindAddress, "Invalid IP Address"},
        {"bind off ignores address", [](auto& f) { f.bindToAddress = false; f.bindAddress = "x"; }, 0},
        {"bind long", [](auto& f) { f.bindAddress = "127.0.0.1" + Chars(40); }, kServBindAddress,
         "Invalid IP Address"},
        {"welcome 54", [](auto& f) { f.welcome = Chars(54); }, 0},
        {"welcome 55", [](auto& f) { f.welcome = Chars(55); }, kServWelcome, "Invalid Welcome Message"},
        {"LO 960", [](auto& f) { f.loMHz = "960"; }, 0},
        {"LO 960.5", [](auto& f) { f.loMHz = "960.5"; }, kServLoFreq, "Invalid LO Frequency"},
        {"LO -0.1", [](auto& f) { f.loMHz = "-0.1"; }, kServLoFreq, "Invalid LO Frequency"},
        {"LO nan", [](auto& f) { f.loMHz = "nan"; }, kServLoFreq, "Invalid LO Frequency"},
        {"LO words", [](auto& f) { f.loMHz = "ten"; }, kServLoFreq, "Invalid LO Frequency"},
        {"gain -80", [](auto& f) { f.gainDb = "-80"; }, 0},
        {"gain 80", [](auto& f) { f.gainDb = "+80"; }, 0},
        {"gain -80.1", [](auto& f) { f.gainDb = "-80.1"; }, kServGain, "Invalid Down Converter Gain"},
        {"gain 80.1", [](auto& f) { f.gainDb = "80.1"; }, kServGain, "Invalid Down Converter Gain"},
        {"city 31", [](auto& f) { f.city = Chars(31); }, 0},
        {"city 32", [](auto& f) { f.city = Chars(32); }, kServCity, "Invalid City/Country"},
        {"longitude text 16", [](auto& f) { f.longitude = "1" + std::string(15, '0'); }, kServLongitude,
         "Invalid Longitude"},
        {"latitude text 16", [](auto& f) { f.latitude = "1" + std::string(15, '0'); }, kServLatitude,
         "Invalid Latitude"},
        {"timeout 120", [](auto& f) { f.sessionTimeout = "120"; }, 0},
        {"timeout 121", [](auto& f) { f.sessionTimeout = "121"; }, kServSessionTimeout, "Invalid Timeout"},
        {"timeout -1", [](auto& f) { f.sessionTimeout = "-1"; }, kServSessionTimeout, "Invalid Timeout"},
        {"reconnection 120", [](auto& f) { f.reconnectionTime = "120"; }, 0},
        {"reconnection 1", [](auto& f) { f.reconnectionTime = "1"; }, kServReconnection, "Invalid Timeout"},
        {"reconnection 121", [](auto& f) { f.reconnectionTime = "121"; }, kServReconnection, "Invalid Timeout"},
        {"password 6", [](auto& f) { f.password = Chars(6); }, 0},
        {"password 15", [](auto& f) { f.password = Chars(15); }, 0},
        {"password 5", [](auto& f) { f.password = Chars(5); }, kServPassword, "Invalid Password"},
        {"password 16", [](auto& f) { f.password = Chars(16); }, kServPassword, "Invalid Password"},
        {"password empty, unauthenticated allowed",
         [](auto& f) { f.password = ""; f.allowUnauthenticated = true; }, kServPassword, "Invalid Password"},
        {"password empty keeps the stored one", [](auto& f) { f.password = ""; f.passwordStored = true; }, 0},
        {"password typed over a stored one is checked",
         [](auto& f) { f.password = Chars(5); f.passwordStored = true; }, kServPassword, "Invalid Password"},
        {"domain empty", [](auto& f) { f.domain = ""; }, kServDomain, "Invalid Server Address"},
        {"domain name 63", [](auto& f) { f.domain = "a" + Chars(62); }, 0},
        {"domain name 64", [](auto& f) { f.domain = "a" + Chars(63); }, kServDomain, "Invalid Domain Name"},
        {"domain address", [](auto& f) { f.domain = "10.0.0.1"; }, 0},
        {"domain address 16", [](auto& f) { f.domain = "100.100.100.1001"; }, 0},
        {"domain address 17", [](auto& f) { f.domain = "100.100.100.10011"; }, kServDomain, "Invalid IP4 Address"},
        {"longitude 180", [](auto& f) { f.longitude = "180"; }, 0},
        {"longitude -180.1", [](auto& f) { f.longitude = "-180.1"; }, kServLongitude, "Invalid Longitude"},
        {"longitude empty", [](auto& f) { f.longitude = ""; }, kServLongitude, "Invalid Longitude"},
        {"latitude -90", [](auto& f) { f.latitude = "-90"; }, 0},
        {"latitude 90.1", [](auto& f) { f.latitude = "90.1"; }, kServLatitude, "Invalid Latitude"},
        // Listing off: the directory fields are not looked at.
        {"listing off",
         [](auto& f) {
             // None of these values would pass if checked: an empty domain, a 40-character city,
             // "east" as longitude and a 20-character latitude. Acceptance therefore shows the
             // directory checks are skipped. The later listing-off row shows the timeout check
             // still runs.
             f.listOnDirectory = false;
             f.domain = "";
             f.city = Chars(40);
             f.longitude = "east";
             f.latitude = Chars(20);
         },
         0},
        // The first failure in order wins.
        {"port before nickname", [](auto& f) { f.port = "1"; f.nickname = ""; }, kServPort, "Invalid Server Port"},
        {"welcome before LO", [](auto& f) { f.welcome = Chars(60); f.loMHz = "999"; }, kServWelcome,
         "Invalid Welcome Message"},
        {"latitude length before timeout", [](auto& f) { f.latitude = Chars(16); f.sessionTimeout = "500"; },
         kServLatitude, "Invalid Latitude"},
        {"password before domain", [](auto& f) { f.password = ""; f.domain = ""; }, kServPassword,
         "Invalid Password"},
        {"listing off: timeout after skipped lengths",
         [](auto& f) { f.listOnDirectory = false; f.latitude = Chars(16); f.sessionTimeout = "500"; },
         kServSessionTimeout, "Invalid Timeout"},
    };
    // Each verdict is checked four ways: accepted must agree with a control of 0, control and
    // caption must match the row, and a message must be present exactly when the row is refused.
    for (const Row& r : rows) {
        ServSettingsFields f = Valid();
        r.edit(f);
        const ServSettingsVerdict v = CheckServSettings(f);
        EXPECT_EQ(v.accepted, r.control == 0) << r.what;
        EXPECT_EQ(v.control, r.control) << r.what;
        EXPECT_EQ(v.caption, r.caption) << r.what;
        EXPECT_EQ(v.message.empty(), r.control == 0) << r.what;
    }
}

// Each failing edit is paired with its full message, compared exactly. A field with two checks
// gives two different texts: a 16-character nickname and "ab" fail different checks, and so do an
// empty, an over-long and a malformed domain.
TEST(ServSettingsCheck, GivesEachMessageWithItsCheck) {
    const struct {
        std::function<void(ServSettingsFields&)> edit;
        const char* message;
    } rows[] = {
        {[](auto& f) { f.port = "1"; }, "Server port must be in the range [5000..65535]"},
        {[](auto& f) { f.nickname = Chars(16); }, "Server nickname must be less than 16 chars long"},
        {[](auto& f) { f.nickname = "ab"; }, "Server nickname must be at least 4 chars long"},
        {[](auto& f) { f.bindAddress = ""; }, "Please enter a valid IP Address"},
        {[](auto& f) { f.welcome = Chars(70); }, "Welcome message must be less than 55 chars long"},
        {[](auto& f) { f.loMHz = "1000"; }, "LO Frequency myst be in the range [0..960] MHz"},
        {[](auto& f) { f.gainDb = "90"; }, "Converter Gain must be in the range [-80..80] dB"},
        {[](auto& f) { f.city = Chars(32); }, "City/Country length must be less than 32 chars"},
        {[](auto& f) { f.longitude = Chars(16); }, "Longitude must be less than 16 chars"},
        {[](auto& f) { f.latitude = Chars(16); }, "Latitude must be less than 16 chars"},
        {[](auto& f) { f.sessionTimeout = "x"; }, "Session timeout must be in the range [0..120] minutes"},
        {[](auto& f) { f.reconnectionTime = "0"; }, "Reconnection timer must be in the range [2..120] minutes"},
        {[](auto& f) { f.password = "abc"; },
         "Please enter a password of at least 6 chars and no more than 15 chars"},
        {[](auto& f) { f.domain = ""; }, "Please enter your server Domain name or IP4 Address"},
        {[](auto& f) { f.domain = "a" + Chars(70); }, "Server Domain Name should be less than 64 chars long"},
        {[](auto& f) { f.domain = "1" + Chars(20); }, "Please enter a valid IP4 Address"},
        {[](auto& f) { f.longitude = "200"; }, "Longitude must be in the range [-180..180]"},
        {[](auto& f) { f.latitude = "-91"; }, "Latitude must be in the range [-90..90]"},
    };
    // Only the message is compared here, since the first test already covers control and caption
    // for these edits.
    for (const auto& r : rows) {
        ServSettingsFields f = Valid();
        r.edit(f);
        EXPECT_EQ(CheckServSettings(f).message, r.message);
    }
}

// The values OK stores come from parsing the text, so input that passes the range checks can still
// be reformatted.
TEST(ServSettingsCheck, ConvertsWhatItAccepts) {
    ServSettingsFields f = Valid();
    // Leading spaces and trailing letters are accepted, and the port is stored as 9000.
    f.port = "  9000xyz";
    f.loMHz = "106.9999999";  // truncated to whole hertz
    f.gainDb = "-12.5";
    f.sessionTimeout = "30";
    // A leading plus sign is accepted, and the stored value is 5 minutes.
    f.reconnectionTime = "+5";
    f.longitude = "12.5";
    f.latitude = "-0.25 N";
    const ServSettingsVerdict v = CheckServSettings(f);
    ASSERT_TRUE(v.accepted);
    EXPECT_EQ(v.values.port, 9000);
    // 106.9999999 MHz times 1e6 gives 106999999.9 Hz, which is stored as 106999999, not rounded up
    // to 107000000.
    EXPECT_EQ(v.values.loHz, 106999999);
    EXPECT_EQ(v.values.gainDb, -12.5);
    EXPECT_EQ(v.values.sessionTimeoutMin, 30);
    EXPECT_EQ(v.values.reconnectionMin, 5);
    // While the server is listed, both coordinates are rewritten with six decimals: "12.5" becomes
    // "12.500000" and "-0.25 N" becomes "-0.250000", losing the trailing text.
    EXPECT_EQ(v.values.longitude, "12.500000");
    EXPECT_EQ(v.values.latitude, "-0.250000");

    f.listOnDirectory = false;  // not rewritten while the server is not listed
    // The same fields are checked again with only listing changed, and they are still accepted.
    const ServSettingsVerdict unlisted = CheckServSettings(f);
    ASSERT_TRUE(unlisted.accepted);
    EXPECT_EQ(unlisted.values.longitude, "12.5");
}

}  // namespace
}  // namespace server
