#include "engine/control/status.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "engine/control/cipher_exponents.h"
#include "engine/control/status_checks.h"
#include "engine/receiver/acq_board_tables.h"
#include "engine/receiver/recording_check.h"
#include "platform/profile_store.h"

namespace {

using namespace status_checks;

enum Flags : unsigned {
    kPlain = 0,
    kAllDefault = 1,  // takes part in the all-default flag
    kLoadOnly = 2,    // read by Load, never written by Save
    kWindow = 4,      // the window's place and size: repaired together after the others
};

constexpr int kPalBright[CStatus::kPalettes] = {197, 92, 185, 57,  197, 75,
                                                110, 86, 150, 191, 214, 104};
constexpr int kPalContrast[CStatus::kPalettes] = {11, 69, 46, 98, 40, 40, 34, 11, 121, 23, 57, 86};

// Passband widths in Hz by demodulator group and bandwidth index.
constexpr int kFltBw[CStatus::kDemodulatorGroups][CStatus::kBandwidthIndices] = {
    {25000, 9000, 9000, 5000, 2500, 1500, 500},    // AM, SAM
    {9000, 9000, 4000, 2000, 1000, 500, 200},      // CW
    {9000, 9000, 4000, 2000, 1000, 500, 200},      // RTTY
    {2400, 2400, 2400, 2400, 2400, 1400, 700},     // USB, LSB
    {40000, 15000, 12500, 6000, 3000, 1400, 700},  // FM
    {40000, 11000, 11000, 6000, 3000, 1400, 700},  // DRM
    {40000, 24000, 12000, 6000, 3000, 1400, 700},  // USER
};

constexpr int kDemBwIdx[CStatus::kDemodulatorGroups] = {2, 5, 5, 4, 2, 2, 2};
constexpr int kDemWhStepIdx[CStatus::kDemodulatorGroups] = {4, 1, 1, 2, 7, 4, 4};
constexpr int kDemAgcIdx[CStatus::kDemodulatorGroups] = {2, 1, 1, 1, 0, 2, 2};

// Display FFT sizes by main width index and by IF width index.
constexpr int kMainSizes[] = {262144, 131072, 65536, 32768, 16384, 8192, 4096, 2048, 1024};
constexpr int kIfSizes[] = {32768, 16384, 8192, 4096, 2048, 1024};

// The ranges of the values the program computes with. A value outside one came from
// somewhere else than the program (a file edited by hand or by another program); the
// window, the displays and the engine rely on these, so that no sum of theirs can wrap.
// Those the server's record holds as well (the tuning offset, the reference level, the
// palette's points) and the passband, which a memory holds too, are in status_checks.h.
//
// The centre the receiver shows: 0..40 MHz behind a down-converter LO of up to 960 MHz
// either way, as a recording's header holds it.
constexpr int kMinCentreHz = kRecordingMinCentreHz;
constexpr int kMaxCentreHz = kRecordingMaxCentreHz;
// A down-converter's LO, either way (negative when the LO lies above the signal).
constexpr int kMaxConverterHz = kRecordingMaxConverterHz;
// The ADC clock, Hz: 80 MHz, or what one calibration made of it (the nominal clock times a
// whole kHz over the centre's kHz, at least 0.5 kHz: at most twice, and more than half).
constexpr int kMinAdcClockHz = 40000000;
constexpr int kMaxAdcClockHz = 160000000;
// The connect to a server waits this long at most, s (the window waits with it).
constexpr int kMaxConnectSeconds = 60;
constexpr std::string_view kCipherE = "CipherExponentE";
constexpr std::string_view kCipherD = "CipherExponentD";

std::string Indexed(std::string_view stem, int i) { return std::string(stem) + std::to_string(i); }
std::string Indexed(std::string_view stem, int i, int j) {
    return Indexed(stem, i) + std::to_string(j);
}

// Every integer value of the store with its field, default, check and flags, in load order.
// Record is CStatus or const CStatus; visit(name, field, default, check, flags). The
// ranges of the software settings dialog, the sliders and the network dialogs are the
// checks of the values they edit.
template <class Record, class Visit>
void ForEachIntValue(Record& s, int xDefault, int yDefault, Visit&& visit) {
    visit("X", s.X, xDefault, Unchecked, kWindow);
    visit("Y", s.Y, yDefault, Unchecked, kWindow);
    visit("W", s.W, CStatus::kWindowBaseWidth, Unchecked, kWindow);
    visit("H", s.H, CStatus::kWindowBaseHeight, Unchecked, kWindow);
    visit("WinMaximized", s.WinMaximized, 0, Switch, kAllDefault);
    visit("MainFFTPhasesIdx", s.MainFFTPhasesIdx, 2, IndexOr<3>, kAllDefault);
    visit("SnapIdx", s.SnapIdx, 3, IndexOr<4>, kAllDefault);
    visit("ClientVideoRate", s.ClientVideoRate, 80, Clamped<10, 100>, kPlain);
    visit("DisplayMainRefreshRate", s.DisplayMainRefreshRate, 2, IndexOr<3>, kPlain);
    visit("WFVel", s.WFVel, 127, Clamped<0, 255>, kAllDefault);
    visit("WFAgc", s.WFAgc, 2, IndexOr<3>, kAllDefault);
    visit("PalUserX1", s.PalUserX1, 162, Clamped<-kPalettePointLimit, kPalettePointLimit>, kPlain);
    visit("PalUserY1", s.PalUserY1, 144, Clamped<-kPalettePointLimit, kPalettePointLimit>, kPlain);
    visit("PalUserX2", s.PalUserX2, 150, Clamped<-kPalettePointLimit, kPalettePointLimit>, kPlain);
    visit("PalUserY2", s.PalUserY2, 0, Clamped<-kPalettePointLimit, kPalettePointLimit>, kPlain);
    // Kept for the file's sake; the program does not use it.
    visit("ShowOptDlg", s.ShowOptDlg, 0, Unchecked, kPlain);
    visit("RecTime0125K", s.RecTime0125K, 15, Clamped<1, 80>, kPlain);
    visit("RecTime0250K", s.RecTime0250K, 15, Clamped<1, 40>, kPlain);
    visit("RecTime0500K", s.RecTime0500K, 15, Clamped<1, 20>, kPlain);
    visit("RecTime1000K", s.RecTime1000K, 10, Clamped<1, 10>, kPlain);
    visit("RecTime2000K", s.RecTime2000K, 5, Clamped<1, 8>, kPlain);
    visit("AMPostAGC", s.AMPostAGC, 0, Switch, kPlain);
    visit("AvgMainEnable", s.AvgMainEnable, 1, Switch, kPlain);
    visit("AvgSecEnable", s.AvgSecEnable, 0, Switch, kPlain);
    visit("NREnable", s.NREnable, 0, Switch, kPlain);
    visit("NBEnable", s.NBEnable, 0, Switch, kPlain);
    visit("AFCEnable", s.AFCEnable, 0, Switch, kPlain);
    visit("RevWF", s.RevWF, 1, Switch, kPlain);
    visit("ShowdBs", s.ShowdBs, 1, Switch, kPlain);
    visit("PeakSrc", s.PeakSrc, 0, Switch, kPlain);
    visit("LevelBarPos", s.LevelBarPos, 0, IndexOr<3>, kPlain);
    visit("MkrUnits", s.MkrUnits, 0, IndexOr<2>, kPlain);
    visit("MkrLogInterval", s.MkrLogInterval, 3, IndexOr<6>, kPlain);
    for (int n = 0; n < CStatus::kDownConverters; ++n) {
        visit(Indexed("ExtDCOffset", n + 1), s.ExtDCOffset[n], 0,
              Clamped<-kMaxConverterHz, kMaxConverterHz>, kPlain);
    }
    for (int n = 0; n < CStatus::kDownConverters; ++n) {
        visit(Indexed("ExtDCGain", n + 1), s.ExtDCGain[n], 0, Unchecked, kPlain);
    }
    visit("ExtDCOffsetIdx", s.ExtDCOffsetIdx, 0, IndexOr<CStatus::kDownConverters + 1>, kPlain);
    visit("AGCDrakeMode", s.AGCDrakeMode, 0, Switch, kPlain);
    visit("AGCThreshold", s.AGCThreshold, 7, Clamped<0, 1000>, kPlain);
    visit("AGCRiseTime_ms", s.AGCRiseTime_ms, 25, Clamped<5, 100>, kPlain);
    visit("AMHighPass", s.AMHighPass, 100, Clamped<20, 500>, kPlain);
    visit("CWPitch", s.CWPitch, 600, Clamped<300, 3000>, kPlain);
    visit("RTTYPitch", s.RTTYPitch, 1360, Clamped<300, 3000>, kPlain);
    visit("VBFilterTaps", s.VBFilterTaps, 128, FilterTaps, kPlain);
    visit("AudioLatency", s.AudioLatency, 9, Clamped<4, 20>, kPlain);
    visit("AdcSamplingRate", s.AdcSamplingRate, 80000000, Clamped<kMinAdcClockHz, kMaxAdcClockHz>,
          kPlain);
    visit("DdcSamplingRateIdx", s.DdcSamplingRateIdx, 2, IndexOr<CStatus::kSampleRates>,
          kAllDefault);
    visit("MainFFTIdx", s.MainFFTIdx, 8, IndexOr<9>, kAllDefault);
    visit("CFStepIdx", s.CFStepIdx, 7, IndexOr<12>, kPlain);
    visit("CenterFreq", s.CenterFreq, 14000000, Clamped<kMinCentreHz, kMaxCentreHz>, kAllDefault);
    visit("FreqOffset", s.FreqOffset, 0, Clamped<-kMaxFreqOffsetHz, kMaxFreqOffsetHz>,
          kAllDefault);
    visit("RefLevel", s.RefLevel, 0, Clamped<kRefLevelBottom, kRefLevelTop>, kPlain);
    visit("RefScaleIdx", s.RefScaleIdx, 3, IndexOr<5>, kPlain);
    visit("AttenuatorIdx", s.AttenuatorIdx, 0, IndexOr<4>, kPlain);
    visit("PaletteIDX", s.PaletteIDX, 11, IndexOr<CStatus::kPalettes>, kAllDefault);
    for (int i = 0; i < CStatus::kPalettes; ++i) {
        visit(Indexed("PalBright", i), s.PalBright[i], kPalBright[i], Clamped<0, 255>, kPlain);
    }
    for (int i = 0; i < CStatus::kPalettes; ++i) {
        visit(Indexed("PalContrast", i), s.PalContrast[i], kPalContrast[i], Clamped<0, 255>, kPlain);
    }
    visit("MemListIdx", s.MemListIdx, 1, IndexOr<5>, kPlain);
    visit("Preselector", s.Preselector, 1, Switch, kAllDefault);
    visit("AdcPreamp", s.AdcPreamp, 0, Switch, kAllDefault);
    visit("AdcDither", s.AdcDither, 1, Switch, kPlain);
    for (int g = 0; g < CStatus::kDemodulatorGroups; ++g) {
        for (int i = 0; i < CStatus::kBandwidthIndices; ++i) {
            visit(Indexed("FltBw", g, i), s.FltBw[g][i], kFltBw[g][i],
                  Clamped<0, kMaxPassbandWidthHz>, kAllDefault);
            visit(Indexed("FltFc", g, i), s.FltFc[g][i], 0,
                  Clamped<-kMaxPassbandCentreHz, kMaxPassbandCentreHz>, kAllDefault);
        }
    }
    visit("DemIdx", s.DemIdx, 4, IndexOr<CStatus::kDemodulators>, kAllDefault);
    for (int g = 0; g < CStatus::kDemodulatorGroups; ++g) {
        visit(Indexed("DemBwIdx", g), s.DemBwIdx[g], kDemBwIdx[g],
              IndexOr<CStatus::kBandwidthIndices>, kAllDefault);
    }
    for (int g = 0; g < CStatus::kDemodulatorGroups; ++g) {
        visit(Indexed("DemWhStepIdx", g), s.DemWhStepIdx[g], kDemWhStepIdx[g], IndexOr<9>, kPlain);
    }
    for (int g = 0; g < CStatus::kDemodulatorGroups; ++g) {
        visit(Indexed("DemAgcIdx", g), s.DemAgcIdx[g], kDemAgcIdx[g], IndexOr<4>, kPlain);
    }
    visit("DispFnIdx", s.DispFnIdx, 0, IndexOr<2>, kPlain);
    visit("SecDispFnIdx", s.SecDispFnIdx, 0, IndexOr<2>, kPlain);
    visit("TuneMode", s.TuneMode, 1, Switch, kPlain);
    visit("SmtrMode", s.SmtrMode, 0, IndexOr<2>, kPlain);
    visit("MainAvgVal", s.MainAvgVal, 80, Clamped<50, 800>, kAllDefault);
    visit("SecAvgVal", s.SecAvgVal, 100, Clamped<50, 800>, kAllDefault);
    visit("NBVal", s.NBVal, -130, Clamped<-200, -50>, kPlain);
    visit("NBType", s.NBType, 0, IndexOr<3>, kPlain);
    visit("NRVal", s.NRVal, 130, Clamped<100, 200>, kPlain);
    visit("VolVal", s.VolVal, -100, Clamped<-500, 0>, kAllDefault);
    visit("VComPort", s.VComPort, 10, WithinOr<1, 256>, kPlain);
    visit("MouseWheelReverse", s.MouseWheelReverse, 0, Switch, kPlain);
    visit("StrDelayIdx", s.StrDelayIdx, 1, IndexOr<6>, kPlain);
    visit("FMDeEmphTau", s.FMDeEmphTau, 50, Clamped<50, 300>, kPlain);
    visit("ClientPort", s.ClientPort, 8014, WithinOr<5000, 65535>, kPlain);
    visit("ServerLastPort", s.ServerLastPort, 8014, WithinOr<5000, 65535>, kPlain);
    visit("NetConnTimeOut", s.NetConnTimeOut, 5, Clamped<1, kMaxConnectSeconds>, kLoadOnly);
}

// The window at least at the base size and at most the work area's (and at most the widest
// it may be), inside the work area (status_checks.h). A work area at most as wide as the
// window puts it at the area's top-left corner whatever was stored.
void PlaceWindow(CStatus& s, const CStatus::ScreenArea& area) {
    constexpr WindowLimits kLimits{CStatus::kWindowBaseWidth, CStatus::kWindowBaseHeight,
                                   CStatus::kWindowMaxWidth, CStatus::kWindowBaseWidth};
    const WindowPlace w = status_checks::PlaceWindow({s.X, s.Y, s.W, s.H}, area, kLimits);
    s.X = w.x;
    s.Y = w.y;
    s.W = w.width;
    s.H = w.height;
}

// Every text value with its field and default.
template <class Record, class Visit>
void ForEachTextValue(Record& s, Visit&& visit) {
    visit("Userlist1FileName", s.Userlist1FileName, "userlist1.txt");
    visit("Userlist2FileName", s.Userlist2FileName, "userlist2.txt");
    visit("ClientNickname", s.ClientNickname, "");
    visit("ClientCountry", s.ClientCountry, "");
    visit("ClientLong", s.ClientLong, "0.000000");
    visit("ClientLat", s.ClientLat, "0.000000");
    visit("ServerLastIpAddr", s.ServerLastIpAddr, "");
    visit("ServerLastPassw", s.ServerLastPassw, "");
    visit("ServerMapPage", s.ServerMapPage, "");
}

}  // namespace

CStatus::CStatus()
    : CipherExponentEText(cipher::FormatExponent(cipher::kDefaultExponents.e)),
      CipherExponentDText(cipher::FormatExponent(cipher::kDefaultExponents.d)) {
    ForEachIntValue(*this, 0, 0,
                    [](std::string_view, int& field, int defaultValue, Check, unsigned) {
                        field = defaultValue;
                    });
}

int CStatus::Load(std::string_view applicationTitle, const ScreenArea& workArea) {
    const platform::ProfileStore store(kCompanyKey, applicationTitle);
    NoteRefusedFile(store);
    // Centred in the work area; PlaceWindow then keeps the window inside it.
    const int xDefault = Centred(workArea.left, workArea.right, kWindowBaseWidth);
    const int yDefault = Centred(workArea.top, workArea.bottom, kWindowBaseHeight);

    ForEachIntValue(
        *this, xDefault, yDefault,
        [&](std::string_view name, int& field, int defaultValue, Check check, unsigned flags) {
            field = check(store.GetProfileInt(kSection, name, defaultValue), defaultValue);
            // Compared after the repair: the flag describes the record.
            if ((flags & kAllDefault) && field != defaultValue) AllDefault = 0;
        });
    PlaceWindow(*this, workArea);
    if (W != kWindowBaseWidth || H != kWindowBaseHeight) AllDefault = 0;

    const int reverse = store.GetProfileInt(kSection, "RTTYCWRev", 0);
    RttyReverse = reverse & 1;
    CwReverse = (reverse >> 1) & 1;
    FMDeEmphEnable = store.GetProfileInt(kSection, "FMDeEmphEnable", 0) != 0;
    StrDelayEn = 0;
    ForEachTextValue(*this, [&](std::string_view name, std::string& field, const char* def) {
        field = store.GetProfileString(kSection, name, def);
    });
    ReadCipherPair(store);
    loadedTitle_ = applicationTitle;

    if (ExtDCOffsetIdx > 0) {
        ConverterOffset = ExtDCOffset[ExtDCOffsetIdx - 1];
        ConverterGain = ExtDCGain[ExtDCOffsetIdx - 1] * 0.001;
    } else {
        ConverterOffset = 0;
        ConverterGain = 0.0;
    }
    SmeterCalOffset = AdcPreamp != 0 ? -7.5 : -4.0;
    CurrentRateKsps = kRateKsps[DdcSamplingRateIdx];
    return 0;
}

void CStatus::ReadCipherPair() {
    if (loadedTitle_.empty()) return;
    // Every connect comes here: it reads the file and leaves the rest to the load and the
    // save (an oversized file moved aside, temporaries of killed saves removed).
    ReadCipherPair(
        platform::ProfileStore(kCompanyKey, loadedTitle_, platform::ProfileStore::ReadOnly{}));
}

void CStatus::ReadCipherPair(const platform::ProfileStore& store) {
    const auto text = [&](std::string_view name, std::uint64_t defaultValue) {
        return store.GetProfileString(kSection, name, cipher::FormatExponent(defaultValue));
    };
    CipherExponentEText = text(kCipherE, cipher::kDefaultExponents.e);
    CipherExponentDText = text(kCipherD, cipher::kDefaultExponents.d);
}

void CStatus::NoteRefusedFile(const platform::ProfileStore& store) {
    RefusedSettingsFile.clear();
    RefusedSettingsWhy.clear();
    RefusedSettingsTooLarge = false;
    RefusedSettingsKeptAs.clear();
    SettingsLinesNotRead = store.LinesNotRead();
    if (const auto& refused = store.Refused()) {
        RefusedSettingsFile = refused->file.string();
        RefusedSettingsWhy = refused->why;
        RefusedSettingsTooLarge = refused->tooLarge;
        RefusedSettingsKeptAs = refused->keptAs.string();
    }
}

int CStatus::Save(std::string_view applicationTitle, std::string* why) const {
    platform::ProfileStore store(kCompanyKey, applicationTitle, platform::ProfileStore::ForSave{});
    ForEachIntValue(*this, 0, 0,
                    [&](std::string_view name, const int& field, int, Check, unsigned flags) {
                        if (flags & kLoadOnly) return;
                        store.WriteProfileInt(kSection, name,
                                              &field == &CenterFreq ? StoredCenterFreq() : field);
                    });
    store.WriteProfileInt(kSection, "RTTYCWRev", (CwReverse ? 2 : 0) + (RttyReverse ? 1 : 0));
    store.WriteProfileInt(kSection, "FMDeEmphEnable", FMDeEmphEnable);
    store.WriteProfileInt(kSection, "StrDelayEn", StrDelayEn);
    ForEachTextValue(*this, [&](std::string_view name, const std::string& field, const char*) {
        store.WriteProfileString(kSection, name, field);
    });
    // The file's pair stays as it is (edited since the last read, it is the newer); a file
    // without one gets the record's, so that a user finds where to set it.
    const auto keepPairText = [&](std::string_view name, const std::string& field) {
        store.WriteProfileString(kSection, name, store.GetProfileString(kSection, name, field));
    };
    keepPairText(kCipherE, CipherExponentEText);
    keepPairText(kCipherD, CipherExponentDText);
    return store.Save(why) ? 0 : -1;
}

int CStatus::StoredCenterFreq() const {
    const int storedOffset = ExtDCOffsetIdx > 0 && ExtDCOffsetIdx <= kDownConverters
                                 ? ExtDCOffset[static_cast<std::size_t>(ExtDCOffsetIdx - 1)]
                                 : 0;
    if (storedOffset == ConverterOffset) return CenterFreq;
    const std::int64_t receiverHz = ToTunerFrequency(CenterFreq, ConverterOffset);
    return ClampHzToInt(ToDisplayFrequency(receiverHz, storedOffset));
}

void CStatus::ChooseFFTSizes(int displayWidth) {
    // a = the smallest power of two, at least 1024, not below trunc(1.25 x (width - 205));
    // each index is the last table entry still at least a (index 0 when none is). In 64
    // bits so that no width overflows.
    const auto wanted = static_cast<std::int64_t>(1.25 * (static_cast<double>(displayWidth) - 205));
    std::int64_t a = 1024;
    while (a < wanted) a *= 2;
    int main = 8;
    while (main > 0 && kMainSizes[main] < a) --main;
    int ifIdx = 5;
    while (ifIdx > 0 && kIfSizes[ifIdx] < a) --ifIdx;
    MainWidthIdx = main;
    IfWidthIdx = ifIdx;
}
