#pragma once

// The checks the server settings dialog runs on OK, as one function: the dialog's texts and
// switches in; either the converted values, or the first failed check's message, caption and
// the control that gets the focus. Checks run in a fixed order and the first failure ends
// them; the directory fields are checked only while listing on the directory is asked for.
//
// Numbers are read as the dialog's users type them ("%d", "%lf": leading blanks, a sign,
// then the number; what follows is ignored), independent of the process's locale.

#include <string>
#include <string_view>

namespace server {

// What the dialog holds when OK is pressed.
struct ServSettingsFields {
    int mode = 0;  // 0 LAN, 1 ADSL, 2 GPRS
    std::string nickname;
    std::string port;
    bool bindToAddress = false;
    std::string bindAddress;
    std::string welcome;
    // Empty keeps the stored password when there is one.
    std::string password;
    bool passwordStored = false;
    bool allowUnauthenticated = false;
    std::string sessionTimeout;      // minutes
    std::string reconnectionTime;    // minutes
    bool listOnDirectory = false;
    std::string domain;
    std::string city;
    std::string longitude;
    std::string latitude;
    std::string loMHz;
    bool loAboveSignal = false;  // "RF < LO"
    std::string gainDb;
};

// The values OK stores, converted.
struct ServSettingsValues {
    int port = 0;
    int loHz = 0;  // magnitude; the sign comes from loAboveSignal
    double gainDb = 0;
    int sessionTimeoutMin = 0;
    int reconnectionMin = 0;
    // Rewritten as "%.6f" when listing is on; else as typed.
    std::string longitude;
    std::string latitude;
};

struct ServSettingsVerdict {
    bool accepted = false;
    std::string message;  // empty when accepted
    std::string caption;
    int control = 0;  // the control id that gets the focus
    ServSettingsValues values;
};

// Control ids of the server settings dialog.
enum ServSettingsId {
    kServModeAdsl = 1054,
    kServModeGprs = 1055,
    kServNickname = 1056,
    kServCity = 1057,
    kServLongitude = 1058,
    kServLatitude = 1059,
    kServLoFreq = 1060,
    kServGain = 1061,
    kServPort = 1062,
    kServPassword = 1063,
    kServDomain = 1064,
    kServModeLan = 1065,
    kServBindCheck = 1066,
    kServBindAddress = 1067,
    kServWelcome = 1068,
    kServListOnDir = 1069,
    kServLoAbove = 1070,
    kServAllowUnaut = 1071,
    kServSessionTimeout = 1072,
    kServReconnection = 1073,
    kServIpFilter = 1074,
    kServReloadBlacklist = 3,
};

// Highest LO of a down-converter, in MHz, and the gain's limit either way, in dB.
constexpr double kMaxLoMHz = 960.0;
constexpr double kMaxGainDb = 80.0;
// The bind address is judged on at most this many characters.
constexpr std::size_t kBindAddressChars = 31;

ServSettingsVerdict CheckServSettings(const ServSettingsFields& f);

// "%.<decimals>f" without the locale's decimal mark.
std::string FormatFixed(double v, int decimals);
inline std::string FormatFixed6(double v) { return FormatFixed(v, 6); }

}  // namespace server
