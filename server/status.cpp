#include "server/status.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "engine/control/cipher_exponents.h"
#include "engine/control/status_checks.h"
#include "engine/net/cmd_limits.h"
#include "engine/receiver/recording_check.h"
#include "platform/profile_store.h"
#include "engine/control/cipher_pair_fault.h"

namespace server {

namespace {

using namespace status_checks;

constexpr int kPalBright[::CStatus::kPalettes] = {139, 28, 81,  23,  119, 17,
                                                  63,  28, 197, 121, 139, 127};
constexpr int kPalContrast[::CStatus::kPalettes] = {40, 40, 86, 86, 69, 11,
                                                    57, 28, 63, 75, 92, 162};

std::string Indexed(std::string_view stem, int i) { return std::string(stem) + std::to_string(i); }

// The ranges of the values the server computes with or hands on; a value outside one came
// from somewhere else than the server (a file edited by hand or by another program).
//
// The centre shown: the receiver's 0..40 MHz behind a down-converter LO of up to 960 MHz
// either way, as in the receiver program's record.
constexpr int kMinCentreHz = kRecordingMinCentreHz;
constexpr int kMaxCentreHz = kRecordingMaxCentreHz;
// The ADC clock goes to every client in the hello, and a client takes none outside the
// range a clock command may set (within 10 % of the nominal 80 MHz).
constexpr int kMinAdcClockHz = cmdlimits::kAdcClockHz.lo;
constexpr int kMaxAdcClockHz = cmdlimits::kAdcClockHz.hi;

// The server's own switches: on only at 1, which is what its dialog writes and what the
// server has always acted on (the hand-shake takes sessions without the password, the
// listener binds to the one address and the directory lists the server only at 1);
// anything else is off. Read as "any value but 0", a value from elsewhere would let
// clients in without the password.
int OnlyAtOne(int value, int) { return value == 1 ? 1 : 0; }

// Every integer value the load reads but "ExtDCGain" and "StrDelayIdx" (which have rules of
// their own), with its field, default and repair, in load order. Record is CStatus or const
// CStatus; visit(name, field, default, check). The repairs of the values shared with the
// receiver program are that program's, but for the server's AM high-pass and ADC clock;
// the software settings dialog's, the sliders' and the server settings dialog's ranges are
// those of the values they edit. The window's place is repaired after the others (Load).
template <class Record, class Visit>
void ForEachIntValue(Record& s, int xDefault, int yDefault, Visit&& visit) {
    visit("X", s.X, xDefault, Unchecked);
    visit("Y", s.Y, yDefault, Unchecked);
    visit("MainFFTPhasesIdx", s.MainFFTPhasesIdx, 0, IndexOr<3>);
    visit("WFVel", s.WFVel, 127, Clamped<0, 255>);
    visit("WFAgc", s.WFAgc, 2, IndexOr<3>);
    // The software settings dialog's list "Legacy", "v2.1h".
    visit("WFMode", s.WFMode, 1, IndexOr<2>);
    visit("PalUserX1", s.PalUserX1, 158, Clamped<-kPalettePointLimit, kPalettePointLimit>);
    visit("PalUserY1", s.PalUserY1, 178, Clamped<-kPalettePointLimit, kPalettePointLimit>);
    visit("PalUserX2", s.PalUserX2, 278, Clamped<-kPalettePointLimit, kPalettePointLimit>);
    visit("PalUserY2", s.PalUserY2, 6, Clamped<-kPalettePointLimit, kPalettePointLimit>);
    // Kept as stored: neither program uses it.
    visit("ShowOptDlg", s.ShowOptDlg, 0, Unchecked);
    visit("RecTime0125K", s.RecTime0125K, 15, Clamped<1, 80>);
    visit("RecTime0250K", s.RecTime0250K, 15, Clamped<1, 40>);
    visit("RecTime0500K", s.RecTime0500K, 15, Clamped<1, 20>);
    visit("RecTime1000K", s.RecTime1000K, 10, Clamped<1, 10>);
    visit("RecTime2000K", s.RecTime2000K, 5, Clamped<1, 8>);
    visit("AMPostAGC", s.AMPostAGC, 0, Switch);
    visit("AvgMainEnable", s.AvgMainEnable, 1, Switch);
    visit("AvgSecEnable", s.AvgSecEnable, 0, Switch);
    visit("NREnable", s.NREnable, 0, Switch);
    visit("NBEnable", s.NBEnable, 0, Switch);
    visit("AFCEnable", s.AFCEnable, 0, Switch);
    visit("RevWF", s.RevWF, 1, Switch);
    visit("ShowdBs", s.ShowdBs, 1, Switch);
    visit("PeakSrc", s.PeakSrc, 0, Switch);
    visit("LevelBarPos", s.LevelBarPos, 0, IndexOr<3>);
    visit("MkrUnits", s.MkrUnits, 0, IndexOr<2>);
    visit("MkrLogInterval", s.MkrLogInterval, 3, IndexOr<6>);
    visit("ExtDCFreq", s.ExtDCFreq, 0,
          Clamped<-CStatus::kMaxConverterHz, CStatus::kMaxConverterHz>);
    visit("AGCDrakeMode", s.AGCDrakeMode, 0, Switch);
    visit("AGCThreshold", s.AGCThreshold, 7, Clamped<0, 1000>);
    visit("AGCRiseTime_ms", s.AGCRiseTime_ms, 25, Clamped<5, 100>);
    visit("AMHighPass", s.AMHighPass, 100, Clamped<5, 500>);
    visit("CWPitch", s.CWPitch, 600, Clamped<300, 3000>);
    visit("RTTYPitch", s.RTTYPitch, 1360, Clamped<300, 3000>);
    visit("VBFilterTaps", s.VBFilterTaps, 128, FilterTaps);
    visit("AudioLatency", s.AudioLatency, 9, Clamped<4, 20>);
    visit("AdcSamplingRate", s.AdcSamplingRate, 80000000, Clamped<kMinAdcClockHz, kMaxAdcClockHz>);
    visit("DdcSamplingRateIdx", s.DdcSamplingRateIdx, 0, IndexOr<::CStatus::kSampleRates>);
    visit("MainFFTIdx", s.MainFFTIdx, 8, IndexOr<9>);
    visit("CFStepIdx", s.CFStepIdx, 7, IndexOr<12>);
    visit("CenterFreq", s.CenterFreq, 14150000, Clamped<kMinCentreHz, kMaxCentreHz>);
    visit("FreqOffset", s.FreqOffset, 0, Clamped<-kMaxFreqOffsetHz, kMaxFreqOffsetHz>);
    visit("RefLevel", s.RefLevel, 0, Clamped<kRefLevelBottom, kRefLevelTop>);
    visit("RefScaleIdx", s.RefScaleIdx, 3, IndexOr<5>);
    visit("AttenuatorIdx", s.AttenuatorIdx, 3, IndexOr<4>);
    visit("PaletteIDX", s.PaletteIDX, 0, IndexOr<::CStatus::kPalettes>);
    for (int i = 0; i < ::CStatus::kPalettes; ++i) {
        visit(Indexed("PalBright", i), s.PalBright[i], kPalBright[i], Clamped<0, 255>);
    }
    for (int i = 0; i < ::CStatus::kPalettes; ++i) {
        visit(Indexed("PalContrast", i), s.PalContrast[i], kPalContrast[i], Clamped<0, 255>);
    }
    visit("MemListIdx", s.MemListIdx, 1, IndexOr<5>);
    visit("Preselector", s.Preselector, 1, Switch);
    visit("AdcPreamp", s.AdcPreamp, 0, Switch);
    visit("AdcDither", s.AdcDither, 1, Switch);
    visit("DemIdx", s.DemIdx, 4, IndexOr<::CStatus::kDemodulators>);
    visit("DispFnIdx", s.DispFnIdx, 0, IndexOr<2>);
    visit("SecDispFnIdx", s.SecDispFnIdx, 0, IndexOr<2>);
    visit("TuneMode", s.TuneMode, 1, Switch);
    visit("SmtrMode", s.SmtrMode, 0, IndexOr<2>);
    visit("MainAvgVal", s.MainAvgVal, 150, Clamped<50, 800>);
    visit("SecAvgVal", s.SecAvgVal, 150, Clamped<50, 800>);
    visit("NBVal", s.NBVal, -130, Clamped<-200, -50>);
    visit("NRVal", s.NRVal, 130, Clamped<100, 200>);
    visit("VolVal", s.VolVal, -100, Clamped<-500, 0>);
    visit("VComPort", s.VComPort, 10, WithinOr<1, 256>);
    visit("MouseWheelReverse", s.MouseWheelReverse, 0, Switch);
    visit("ServerMode", s.ServerMode, 1, IndexOr<3>);
    visit("ServerPort", s.ServerPort, 8014, WithinOr<5000, 65535>);
    visit("ServerBindIpAddr", s.ServerBindIpAddr, 0, OnlyAtOne);
    visit("ServerListOnDir", s.ServerListOnDir, 1, OnlyAtOne);
    visit("ServerAllowUnaut", s.ServerAllowUnaut, 1, OnlyAtOne);
    visit("ServerTimeoutUnaut", s.ServerTimeoutUnaut, 10, Clamped<0, 120>);
    visit("ServerTimeoutReconAfter", s.ServerTimeoutReconAfter, 5, Clamped<2, 120>);
    visit("ServerHandshakePenalty", s.ServerHandshakePenalty, 1, Switch);
}

// Every text value but the password, with its field and default.
template <class Record, class Visit>
void ForEachTextValue(Record& s, Visit&& visit) {
    visit("ServerNickName", s.ServerNickName, "");
    visit("ServerIpAddr", s.ServerIpAddr, "");
    visit("ServerWelcomeMsg", s.ServerWelcomeMsg, "Welcome to my Tolvane server");
    visit("ServerCountry", s.ServerCountry, "");
    visit("ServerLong", s.ServerLong, "");
    visit("ServerLat", s.ServerLat, "");
    visit("ServerDomainName", s.ServerDomainName, "");
    visit("DirectoryHost", s.DirectoryHost, "");
}

// The window has the skin's size. A work area at most as wide as the receiver program's
// window puts it at the area's top-left corner, as that program's is.
void PlaceWindow(CStatus& s, const CStatus::ScreenArea& area) {
    constexpr WindowLimits kLimits{CStatus::kWindowWidth, CStatus::kWindowHeight,
                                   CStatus::kWindowWidth, ::CStatus::kWindowBaseWidth};
    const WindowPlace w = status_checks::PlaceWindow(
        {s.X, s.Y, CStatus::kWindowWidth, CStatus::kWindowHeight}, area, kLimits);
    s.X = w.x;
    s.Y = w.y;
}

constexpr int kDefaultAdcSamplingRate = 80000000;
constexpr int kDefaultStrDelayIdx = 1;

// The gain is stored in thousandths of a dB. Rounded to the nearest, not truncated: a gain
// loaded from the file (stored x 0.001) then saves back as the same number, where
// truncation turns e.g. -65526 into -65525 (0.001 x -65526 x 1000 lies just above it).
int GainToThousandths(double gainDb) {
    const double thousandths = gainDb * 1000.0;
    if (!(thousandths >= INT_MIN && thousandths <= INT_MAX)) {
        return std::isnan(thousandths) ? 0 : thousandths < 0 ? INT_MIN : INT_MAX;
    }
    return static_cast<int>(std::lround(thousandths));
}

}  // namespace

CStatus::CStatus(PasswordHashLimits hashLimits)
    : hashLimits_(hashLimits),
      configuredAdcSamplingRate_(kDefaultAdcSamplingRate),
      configuredStrDelayIdx_(kDefaultStrDelayIdx) {
    ForEachIntValue(*this, 0, 0, [](std::string_view, int& field, int defaultValue, Check) {
        field = defaultValue;
    });
    ForEachTextValue(*this, [](std::string_view, std::string& field, const char* defaultValue) {
        field = defaultValue;
    });
    ExtDCGain = 0.0;
    AdcSamplingRate = kDefaultAdcSamplingRate;
    StrDelayIdx = kDefaultStrDelayIdx;
}

int CStatus::Load(const ScreenArea& workArea) {
    platform::ProfileStore store(kCompanyKey, kApplicationTitle);
    NoteRefusedFile(store);
    // The older section only stands in for a missing one: a current section whose port is
    // 0 or not a number takes the default port with every other value of its own, which the
    // exit's save then writes back as they were.
    const std::string_view section = store.HasSection(kSection) ? kSection : kOldSection;

    // Centred for a window of the receiver program's base size, as that program's is; then
    // the window inside the work area.
    const int xDefault = Centred(workArea.left, workArea.right, kWindowBaseWidth);
    const int yDefault = Centred(workArea.top, workArea.bottom, kWindowBaseHeight);
    ForEachIntValue(*this, xDefault, yDefault,
                    [&](std::string_view name, int& field, int defaultValue, Check check) {
                        field =
                            check(store.GetProfileInt(section, name, defaultValue), defaultValue);
                    });
    PlaceWindow(*this, workArea);
    ExtDCGain = std::clamp(store.GetProfileInt(section, "ExtDCGain", 0),
                           -session::kMaxConverterGainMilliDb, session::kMaxConverterGainMilliDb) *
                0.001;
    StrDelayIdx = IndexOr<kStreamDelaySteps>(
        store.GetProfileInt(kSection, "StrDelayIdx", kDefaultStrDelayIdx), kDefaultStrDelayIdx);
    configuredAdcSamplingRate_ = AdcSamplingRate;
    configuredStrDelayIdx_ = StrDelayIdx;
    ForEachTextValue(*this, [&](std::string_view name, std::string& field, const char* def) {
        field = store.GetProfileString(section, name, def);
    });
    CipherExponentEText = store.GetProfileString(section, "CipherExponentE",
                                                 cipher::FormatExponent(cipher::kDefaultExponents.e));
    CipherExponentDText = store.GetProfileString(section, "CipherExponentD",
                                                 cipher::FormatExponent(cipher::kDefaultExponents.d));
    cipherPairFault_ = cipher::CipherPairFault(CipherExponentEText, CipherExponentDText);

    ConverterOffset = ExtDCFreq;
    ConverterGain = ExtDCGain;
    SmeterCalOffset = AdcPreamp != 0 ? -7.5 : -4.0;
    CurrentRateKsps = kRateKsps[DdcSamplingRateIdx];

    // Older files keep the password in the clear. Each section that does gets the hash in
    // its place, the one not read as well: it stays in the file, and a stored password is
    // stored hashed or not at all.
    int result = 0;
    bool rewrite = false;
    bool unhashed = false;
    for (const std::string_view s : {kSection, kOldSection}) {
        const std::string stored = store.GetProfileString(s, "ServerPassword", "");
        if (stored.empty() || IsPasswordHash(stored)) continue;
        const std::optional<std::string> hash = HashPassword(stored, hashLimits_);
        // Without a hash the clear text cannot be kept either: the record holds no password
        // and the file keeps the old value until it can be replaced.
        if (!hash) {
            result = -1;
            unhashed = true;
            continue;
        }
        store.WriteProfileString(s, "ServerPassword", *hash);
        rewrite = true;
    }
    const std::string stored = store.GetProfileString(section, "ServerPassword", "");
    passwordHash_ = IsPasswordHash(stored) ? stored : std::string();
    // A hash that costs more to check than this server's own would hold every client in the
    // hand-shake for that long: it is not taken, and the record holds no password.
    refusedPasswordHash_ = !passwordHash_.empty() && !IsHashCostWithin(passwordHash_, hashLimits_);
    keptRefusedHash_.clear();
    if (refusedPasswordHash_) keptRefusedHash_ = std::exchange(passwordHash_, std::string());
    constexpr std::string_view kInTheClear =
        "The server password is still in the clear in the settings file: ";
    clearPasswordKept_.clear();
    std::string why;
    // Appended in turn: g++ 12 at -O1 takes a chain of + on a temporary for a copy out of
    // bounds (-Warray-bounds).
    if (rewrite && !store.Save(&why)) {
        result = -1;
        clearPasswordKept_.append(kInTheClear)
            .append("its hash could not be written (")
            .append(why)
            .append("); the exit tries again");
    }
    if (unhashed) {
        clearPasswordKept_.assign(kInTheClear).append("it could not be hashed");
        if (passwordHash_.empty()) clearPasswordKept_.append(", and no password is set");
    }
    return result;
}

int CStatus::Save(std::string* why) const {
    platform::ProfileStore store(kCompanyKey, kApplicationTitle, platform::ProfileStore::ForSave{});
    const auto putInt = [&](std::string_view name, int value) {
        store.WriteProfileInt(kSection, name, value);
    };
    const auto putText = [&](std::string_view name, std::string_view value) {
        store.WriteProfileString(kSection, name, value);
    };
    // The order in which a new section lists them.
    putInt("VBFilterTaps", VBFilterTaps);
    putInt("X", X);
    putInt("Y", Y);
    putInt("AdcSamplingRate", configuredAdcSamplingRate_);
    putInt("ExtDCFreq", ExtDCFreq);
    putInt("ExtDCGain", GainToThousandths(ExtDCGain));
    putInt("StrDelayIdx", configuredStrDelayIdx_);
    putInt("ServerMode", ServerMode);
    putInt("ServerPort", ServerPort);
    putText("ServerNickName", ServerNickName);
    putInt("ServerBindIpAddr", ServerBindIpAddr);
    putText("ServerIpAddr", ServerIpAddr);
    putText("ServerWelcomeMsg", ServerWelcomeMsg);
    putInt("ServerListOnDir", ServerListOnDir);
    putText("ServerCountry", ServerCountry);
    putText("ServerLong", ServerLong);
    putText("ServerLat", ServerLat);
    // A refused hash stays in the file as it was: it is the owner's, whose server may check
    // it, and only a new password replaces it.
    putText("ServerPassword", passwordHash_.empty() ? keptRefusedHash_ : passwordHash_);
    putInt("ServerAllowUnaut", ServerAllowUnaut);
    putText("ServerDomainName", ServerDomainName);
    putInt("ServerTimeoutUnaut", ServerTimeoutUnaut);
    putInt("ServerTimeoutReconAfter", ServerTimeoutReconAfter);
    const cipher::ExponentPair pair = CipherExponents();
    putText("CipherExponentE", cipher::FormatExponent(pair.e));
    putText("CipherExponentD", cipher::FormatExponent(pair.d));
    putText("DirectoryHost", DirectoryHost);
    return store.Save(why) ? 0 : -1;
}

cipher::ExponentPair CStatus::CipherExponents() const {
    return {cipher::ParseExponent(CipherExponentEText).value_or(0),
            cipher::ParseExponent(CipherExponentDText).value_or(0)};
}

bool CStatus::SetServerPassword(std::string_view password) {
    if (password.size() > kMaxPasswordBytes || password.find('\0') != std::string_view::npos) {
        return false;
    }
    if (password.empty()) {
        passwordHash_.clear();
        keptRefusedHash_.clear();
        return true;
    }
    std::optional<std::string> hash = HashPassword(password, hashLimits_);
    if (!hash) return false;
    passwordHash_ = std::move(*hash);
    keptRefusedHash_.clear();
    return true;
}

bool CStatus::VerifyServerPassword(const char* bytes, std::size_t n) const {
    if (passwordHash_.empty() || bytes == nullptr) return false;
    const std::size_t limit = std::min(n, kMaxPasswordBytes);
    const void* zero = std::memchr(bytes, 0, limit);
    const std::size_t length =
        zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - bytes) : limit;
    if (length == 0) return false;
    return VerifyPasswordHash(passwordHash_, std::string_view(bytes, length));
}

void CStatus::SetDownConverter(int loHz, double gainDb) {
    ExtDCFreq = std::clamp(loHz, -kMaxConverterHz, kMaxConverterHz);
    // NaN, which no dialog passes, becomes 0 rather than a hello's undefined conversion.
    ExtDCGain = std::isnan(gainDb)
                    ? 0.0
                    : std::clamp<double>(gainDb, -kMaxConverterGainDb, kMaxConverterGainDb);
    ConverterOffset = ExtDCFreq;
    ConverterGain = ExtDCGain;
}

void CStatus::ConfigureAdcSamplingRate(int hz) {
    configuredAdcSamplingRate_ = hz;
    AdcSamplingRate = hz;
}

void CStatus::ConfigureStrDelayIdx(int step) {
    assert(step >= 0 && step < kStreamDelaySteps);
    configuredStrDelayIdx_ = step;
    StrDelayIdx = step;
}

}  // namespace server
