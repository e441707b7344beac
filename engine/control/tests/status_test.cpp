/*
 * Tests the receiver's settings record CStatus: the defaults it takes, the values it repairs on
 * load, the values it derives, and what it writes on save. Each test creates a ScopedConfigHome,
 * so the profile store reads and writes a throwaway directory. The test then writes a settings
 * file by hand or leaves it absent, calls Load with a desktop size or work area, and checks the
 * fields. Round-trip tests call Save, read the file back through ProfileStore, and load a second
 * record. The IntRows table drives several tests: for each integer key it gives the default, a
 * valid other value, and whether that value clears AllDefault.
 */
#include "engine/control/status.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "engine/control/cipher_exponents.h"
#include "platform/profile_store.h"
#include "platform/tests/config_home_fixture.h"

namespace {

using platform::ProfileStore;
using platform::testing::ScopedConfigHome;
using platform::testing::WriteFile;

// The title passed to Load and Save also names the file the tests write by hand (title plus
// ".ini"), so the two must change together.
constexpr const char* kTitle = "Tolvane V5";
// With the default 1024 x 620 window, this desktop gives the centred defaults X = (1920 - 1024) /
// 2 = 448 and Y = (1080 - 620) / 2 = 230.
constexpr int kDesktopW = 1920;
constexpr int kDesktopH = 1080;

// One stored integer: its name, its field, its default (on a 1920 x 1080 desktop), a valid
// value other than the default, and whether it takes part in the all-default flag.
struct IntRow {
    std::string name;
    // The accessor returns a reference, so one row both sets the value before a save and reads it
    // after a load.
    std::function<int&(CStatus&)> field;
    int defaultValue;
    // Must itself pass the load's range repair unchanged, or the round trip fails on this row
    // rather than on the store.
    int changed;
    // True when storing changed alone under this name must set AllDefault to 0.
    bool allDefault;
};

// Stringizes the member, so the row's name, which is the key looked up in the file, is the
// member's own name: ROW(X, ...) gives key "X" and reads s.X.
#define ROW(f, def, changed, allDefault)                                      \
    IntRow {                                                                  \
#f, [](CStatus & s) -> int& { return s.f; }, def, changed, allDefault \
    }

// Built anew on each call. The fixed members come first, then the array members, whose names are
// made at run time.
std::vector<IntRow> IntRows() {
    std::vector<IntRow> rows = {
        ROW(X, 448, 10, false),
        ROW(Y, 230, 20, false),
        ROW(W, 1024, 1280, true),
        ROW(H, 620, 700, true),
        ROW(WinMaximized, 0, 1, true),
        ROW(MainFFTPhasesIdx, 2, 0, true),
        ROW(SnapIdx, 3, 1, true),
        ROW(ClientVideoRate, 80, 55, false),
        ROW(DisplayMainRefreshRate, 2, 1, false),
        ROW(WFVel, 127, 200, true),
        ROW(WFAgc, 2, 1, true),
        ROW(PalUserX1, 162, 1, false),
        ROW(PalUserY1, 144, 2, false),
        ROW(PalUserX2, 150, 3, false),
        ROW(PalUserY2, 0, 4, false),
        ROW(ShowOptDlg, 0, 1, false),
        ROW(RecTime0125K, 15, 80, false),
        ROW(RecTime0250K, 15, 40, false),
        ROW(RecTime0500K, 15, 20, false),
        ROW(RecTime1000K, 10, 9, false),
        ROW(RecTime2000K, 5, 8, false),
        ROW(AMPostAGC, 0, 1, false),
        ROW(AvgMainEnable, 1, 0, false),
        ROW(AvgSecEnable, 0, 1, false),
        ROW(NREnable, 0, 1, false),
        ROW(NBEnable, 0, 1, false),
        ROW(AFCEnable, 0, 1, false),
        ROW(RevWF, 1, 0, false),
        ROW(ShowdBs, 1, 0, false),
        ROW(PeakSrc, 0, 1, false),
        ROW(LevelBarPos, 0, 2, false),
        ROW(MkrUnits, 0, 1, false),
        ROW(MkrLogInterval, 3, 5, false),
        ROW(ExtDCOffsetIdx, 0, 3, false),
        ROW(AGCDrakeMode, 0, 1, false),
        ROW(AGCThreshold, 7, 1000, false),
        ROW(AGCRiseTime_ms, 25, 5, false),
        ROW(AMHighPass, 100, 500, false),
        ROW(CWPitch, 600, 700, false),
        ROW(RTTYPitch, 1360, 2125, false),
        ROW(VBFilterTaps, 128, 256, false),
        ROW(AudioLatency, 9, 12, false),
        ROW(AdcSamplingRate, 80000000, 79999987, false),
        ROW(DdcSamplingRateIdx, 2, 4, true),
        ROW(MainFFTIdx, 8, 0, true),
        ROW(CFStepIdx, 7, 11, false),
        ROW(CenterFreq, 14000000, 9650000, true),
        ROW(FreqOffset, 0, -1500, true),
        ROW(RefLevel, 0, -40, false),
        ROW(RefScaleIdx, 3, 4, false),
        ROW(AttenuatorIdx, 0, 3, false),
        ROW(PaletteIDX, 11, 0, true),
        ROW(MemListIdx, 1, 4, false),
        ROW(Preselector, 1, 0, true),
        ROW(AdcPreamp, 0, 1, true),
        ROW(AdcDither, 1, 0, false),
        ROW(DemIdx, 4, 8, true),
        ROW(DispFnIdx, 0, 1, false),
        ROW(SecDispFnIdx, 0, 1, false),
        ROW(TuneMode, 1, 0, false),
        ROW(SmtrMode, 0, 1, false),
        ROW(MainAvgVal, 80, 81, true),
        ROW(SecAvgVal, 100, 800, true),
        ROW(NBVal, -130, -90, false),
        ROW(NBType, 0, 2, false),
        ROW(NRVal, 130, 200, false),
        ROW(VolVal, -100, -55, true),
        ROW(VComPort, 10, 256, false),
        ROW(MouseWheelReverse, 0, 1, false),
        ROW(StrDelayIdx, 1, 5, false),
        ROW(FMDeEmphTau, 50, 75, false),
        ROW(ClientPort, 8014, 9000, false),
        ROW(ServerLastPort, 8014, 8015, false),
    };
    // Used for array elements, whose keys carry an index that ROW's stringizing cannot produce.
    auto add = [&rows](std::string name, std::function<int&(CStatus&)> field, int def, int changed,
                       bool allDefault) {
        rows.push_back({std::move(name), std::move(field), def, changed, allDefault});
    };
    // Keys count from 1 but index from 0. The changed offsets go down to -400000000 for n = 4,
    // still inside the ±960000000 limit that load enforces.
    for (int n = 1; n <= 4; ++n) {
        add(
            "ExtDCOffset" + std::to_string(n),
            [n](CStatus& s) -> int& { return s.ExtDCOffset[n - 1]; }, 0, -100000000 * n, false);
        add(
            "ExtDCGain" + std::to_string(n), [n](CStatus& s) -> int& { return s.ExtDCGain[n - 1]; },
            0, -15500 + n, false);
    }
    // Default brightness and contrast for each of the 12 palette entries. The changed values 250 -
    // i and i stay within the 0..255 range that load clamps to.
    const int bright[] = {197, 92, 185, 57, 197, 75, 110, 86, 150, 191, 214, 104};
    const int contrast[] = {11, 69, 46, 98, 40, 40, 34, 11, 121, 23, 57, 86};
    for (int i = 0; i < 12; ++i) {
        add(
            "PalBright" + std::to_string(i), [i](CStatus& s) -> int& { return s.PalBright[i]; },
            bright[i], 250 - i, false);
        add(
            "PalContrast" + std::to_string(i), [i](CStatus& s) -> int& { return s.PalContrast[i]; },
            contrast[i], i, false);
    }
    // Default filter bandwidths for 7 groups of 7 slots each. For example, g = 0, i = 0 has
    // default 25000 and changed value 24999. FltFc defaults to 0 and changes to -100g - i - 1,
    // which is -607 at g = 6, i = 6 and well inside ±31250.
    const int width[7][7] = {
        {25000, 9000, 9000, 5000, 2500, 1500, 500},   {9000, 9000, 4000, 2000, 1000, 500, 200},
        {9000, 9000, 4000, 2000, 1000, 500, 200},     {2400, 2400, 2400, 2400, 2400, 1400, 700},
        {40000, 15000, 12500, 6000, 3000, 1400, 700}, {40000, 11000, 11000, 6000, 3000, 1400, 700},
        {40000, 24000, 12000, 6000, 3000, 1400, 700},
    };
    for (int g = 0; g < 7; ++g) {
        for (int i = 0; i < 7; ++i) {
            // Both indices are single digits, so joining them without a separator is unambiguous:
            // "FltBw36" is group 3, slot 6.
            const std::string gi = std::to_string(g) + std::to_string(i);
            add(
                "FltBw" + gi, [g, i](CStatus& s) -> int& { return s.FltBw[g][i]; }, width[g][i],
                width[g][i] - 1 - i, true);
            add(
                "FltFc" + gi, [g, i](CStatus& s) -> int& { return s.FltFc[g][i]; }, 0,
                -100 * g - i - 1, true);
        }
    }
    // Per-group default demodulator indices. The "% 7" and "% 9" keep each changed index in range:
    // bw 5 becomes 6, step 7 becomes 8, while 7 and 9 themselves are repaired in the range test.
    const int bw[] = {2, 5, 5, 4, 2, 2, 2};
    const int step[] = {4, 1, 1, 2, 7, 4, 4};
    const int agc[] = {2, 1, 1, 1, 0, 2, 2};
    for (int g = 0; g < 7; ++g) {
        add(
            "DemBwIdx" + std::to_string(g), [g](CStatus& s) -> int& { return s.DemBwIdx[g]; },
            bw[g], (bw[g] + 1) % 7, true);
        add(
            "DemWhStepIdx" + std::to_string(g),
            [g](CStatus& s) -> int& { return s.DemWhStepIdx[g]; }, step[g], (step[g] + 1) % 9,
            false);
        add(
            "DemAgcIdx" + std::to_string(g), [g](CStatus& s) -> int& { return s.DemAgcIdx[g]; },
            agc[g], 3, false);
    }
    return rows;
}

#undef ROW

// A member pointer suffices here because no text field is an array element.
struct TextRow {
    const char* name;
    std::string CStatus::*field;
    const char* defaultValue;
    const char* changed;
};

// The changed texts carry spaces, a backslash, '=', ';', '#', a newline and non-ASCII bytes, so
// the store must write and read each text verbatim. Coordinates are held as six-decimal text.
const TextRow kTextRows[] = {
    {"Userlist1FileName", &CStatus::Userlist1FileName, "userlist1.txt", "/home/u/my list.txt"},
    {"Userlist2FileName", &CStatus::Userlist2FileName, "userlist2.txt", "second\\list.txt"},
    {"ClientNickname", &CStatus::ClientNickname, "", " Listener = 1 "},
    {"ClientCountry", &CStatus::ClientCountry, "",
     "\xC4\x8C"
     "esko"},
    {"ClientLong", &CStatus::ClientLong, "0.000000", "14.420000"},
    {"ClientLat", &CStatus::ClientLat, "0.000000", "-50.080000"},
    {"ServerLastIpAddr", &CStatus::ServerLastIpAddr, "", "sdr.example.net"},
    {"ServerLastPassw", &CStatus::ServerLastPassw, "", "p;a#s=s\nw"},
};

// Linear search by key. If the name is missing it records a non-fatal failure and returns the
// first row, so the loop in the caller goes on with the other cases.
const IntRow& RowNamed(const std::vector<IntRow>& rows, const std::string& name) {
    for (const IntRow& r : rows) {
        if (r.name == name) return r;
    }
    ADD_FAILURE() << "no row " << name;
    return rows.front();
}

// A record loaded from a settings file that holds the given lines in the receiver
// program's section and nothing else.
CStatus LoadFromLines(const std::string& lines, int desktopW = kDesktopW,
                      int desktopH = kDesktopH) {
    // The config home lives only for this call. Load copies everything it needs, so the returned
    // record outlives the directory.
    ScopedConfigHome home;
    // The section header must match the one Load reads, or every line below it is ignored.
    WriteFile(home.Path() / "Quillmarsh s.r.l." / "Tolvane V5.ini",
              "[v5.0b - V5 alpha version]\n" + lines);
    CStatus s;
    s.Load(kTitle, desktopW, desktopH);
    return s;
}

// No settings file exists, so every value comes from the defaults.
TEST(CStatus, FreshStoreGivesEveryDefaultAndKeepsTheAllDefaultFlag) {
    ScopedConfigHome home;
    CStatus s;
    // Constructor values, checked before Load overwrites anything.
    EXPECT_EQ(s.ServerLastPassw, "");
    EXPECT_EQ(s.InputSource, -1);
    EXPECT_EQ(s.FileMode, -1);
    // A missing file is not an error: Load still returns 0.
    ASSERT_EQ(s.Load(kTitle, kDesktopW, kDesktopH), 0);

    for (const IntRow& r : IntRows()) EXPECT_EQ(r.field(s), r.defaultValue) << r.name;
    for (const TextRow& t : kTextRows) EXPECT_EQ(s.*t.field, t.defaultValue) << t.name;
    EXPECT_EQ(s.NetConnTimeOut, 5);
    EXPECT_EQ(s.AllDefault, 1);
    EXPECT_EQ(s.CwReverse, 0);
    EXPECT_EQ(s.RttyReverse, 0);
    EXPECT_EQ(s.FMDeEmphEnable, 0);
    EXPECT_EQ(s.StrDelayEn, 0);
    EXPECT_EQ(s.CurrentRateKsps, 500.0);
    EXPECT_EQ(s.SmeterCalOffset, -4.0);
    EXPECT_EQ(s.ConverterOffset, 0);
    EXPECT_EQ(s.ConverterGain, 0.0);
    EXPECT_EQ(s.MainWidthIdx, 8);
    EXPECT_EQ(s.IfWidthIdx, 5);
    // After a load every FPGA key record is still null.
    for (const std::uint8_t* key : s.FpgaKeyRecords) EXPECT_EQ(key, nullptr);
    // Loading writes nothing.
    EXPECT_TRUE(std::filesystem::is_empty(home.Path()));
}

// Every table value is set to a non-default value, saved, and then checked both in the file and in
// a fresh load.
TEST(CStatus, EveryValueSurvivesASaveAndTheNextLoad) {
    ScopedConfigHome home;
    const std::vector<IntRow> rows = IntRows();
    CStatus saved;
    saved.Load(kTitle, kDesktopW, kDesktopH);
    for (const IntRow& r : rows) r.field(saved) = r.changed;
    for (const TextRow& t : kTextRows) saved.*t.field = t.changed;
    saved.CwReverse = 1;
    saved.RttyReverse = 0;
    saved.FMDeEmphEnable = 1;
    saved.StrDelayEn = 1;
    // NetConnTimeOut is set, but the later checks show it is neither saved nor loaded back.
    saved.NetConnTimeOut = 9;
    // The centre is shown through the selected converter, as a load selects it.
    saved.ConverterOffset = saved.ExtDCOffset[static_cast<std::size_t>(saved.ExtDCOffsetIdx - 1)];
    // Save returns 0 on success and, as a later test shows, -1 when it reaches no file.
    ASSERT_EQ(saved.Save(kTitle), 0);

    // Under the names of the table, in the store's own file.
    const ProfileStore store("Quillmarsh s.r.l.", kTitle);
    const std::string section = "v5.0b - V5 alpha version";
    for (const IntRow& r : rows) {
        // The fallback differs from the expected value, so a key that was never written cannot
        // pass.
        EXPECT_EQ(store.GetProfileInt(section, r.name, r.changed + 1), r.changed) << r.name;
    }
    for (const TextRow& t : kTextRows) {
        EXPECT_EQ(store.GetProfileString(section, t.name, "?"), t.changed) << t.name;
    }
    // The two reverse flags share one key: CW is worth 2 and RTTY 1, so CwReverse = 1 with
    // RttyReverse = 0 is stored as 2.
    EXPECT_EQ(store.GetProfileInt(section, "RTTYCWRev", -1), 2);
    EXPECT_EQ(store.GetProfileInt(section, "FMDeEmphEnable", -1), 1);
    EXPECT_EQ(store.GetProfileInt(section, "StrDelayEn", -1), 1);
    // Getting the fallback -1 back shows the timeout was not written.
    EXPECT_EQ(store.GetProfileInt(section, "NetConnTimeOut", -1), -1);

    CStatus loaded;
    loaded.Load(kTitle, kDesktopW, kDesktopH);
    for (const IntRow& r : rows) EXPECT_EQ(r.field(loaded), r.changed) << r.name;
    for (const TextRow& t : kTextRows) EXPECT_EQ(loaded.*t.field, t.changed) << t.name;
    EXPECT_EQ(loaded.CwReverse, 1);
    EXPECT_EQ(loaded.RttyReverse, 0);
    EXPECT_EQ(loaded.FMDeEmphEnable, 1);
    EXPECT_EQ(loaded.StrDelayEn, 0);  // the stream delay always starts off
    EXPECT_EQ(loaded.NetConnTimeOut, 5);
    // The window size and the other marked values differ from their defaults, so the flag clears.
    EXPECT_EQ(loaded.AllDefault, 0);

    // Loading again over the record that had the delay on switches it off.
    saved.Load(kTitle, kDesktopW, kDesktopH);
    // The switch-off holds even when the record already had the delay on before the load.
    EXPECT_EQ(saved.StrDelayEn, 0);
}

// Each key is stored alone in the file. AllDefault drops to 0 only for the rows marked true.
TEST(CStatus, OnlyTheMarkedValuesClearTheAllDefaultFlag) {
    for (const IntRow& r : IntRows()) {
        // A fresh config home per row keeps one row's file from affecting the next.
        CStatus s = LoadFromLines(r.name + "=" + std::to_string(r.changed) + "\n");
        ASSERT_EQ(r.field(s), r.changed) << r.name;
        EXPECT_EQ(s.AllDefault, r.allDefault ? 0 : 1) << r.name;
    }
}

TEST(CStatus, LoadRepairsValuesOutsideTheirRanges) {
    struct Case {
        const char* name;
        int stored;
        int loaded;
    };
    // Most values are clamped to their limits, but some go to their default instead: LevelBarPos =
    // 3 gives 0 and MkrLogInterval = 9 gives 3. VBFilterTaps becomes 512 above its range and 32
    // below it, and 129 becomes 128, so even an in-range tap count can change.
    const Case cases[] = {
        // Limits of the stored values themselves.
        {"ClientVideoRate", 9, 10},
        {"ClientVideoRate", 101, 100},
        {"DisplayMainRefreshRate", 3, 2},
        {"DisplayMainRefreshRate", -1, 2},
        {"LevelBarPos", 3, 0},
        {"MkrUnits", 2, 0},
        {"MkrLogInterval", 9, 3},
        {"MkrLogInterval", -1, 3},
        {"ExtDCOffset1", 960000001, 960000000},
        {"ExtDCOffset4", INT_MAX, 960000000},
        {"ExtDCOffset2", -960000001, -960000000},
        {"AGCThreshold", 1001, 1000},
        {"AGCRiseTime_ms", 200, 100},
        {"AGCRiseTime_ms", 4, 5},
        {"AMHighPass", 19, 20},
        {"AMHighPass", 501, 500},
        {"CWPitch", 299, 300},
        {"RTTYPitch", 3001, 3000},
        {"VBFilterTaps", 777, 512},
        {"VBFilterTaps", 31, 32},
        {"VBFilterTaps", 129, 128},
        {"VBFilterTaps", -5, 32},
        // The ranges the program computes with: the tuning, the reference level's arrows,
        // the passband's edges, the software settings dialog, the sliders.
        {"CenterFreq", 1000000001, 1000000000},
        {"CenterFreq", -40000001, -40000000},
        {"FreqOffset", 2000001, 2000000},
        {"FreqOffset", -2000001, -2000000},
        {"RefLevel", 21, 20},
        {"RefLevel", -151, -150},
        {"FltBw36", 62501, 62500},
        {"FltBw00", -1, 0},
        {"FltFc65", 31251, 31250},
        {"FltFc02", -31251, -31250},
        {"AGCThreshold", -1, 0},
        {"AdcSamplingRate", 39999999, 40000000},
        {"AdcSamplingRate", 160000001, 160000000},
        {"AudioLatency", 3, 4},
        {"AudioLatency", 21, 20},
        {"RecTime0125K", 81, 80},
        {"RecTime0250K", 41, 40},
        {"RecTime0500K", 21, 20},
        {"RecTime1000K", 11, 10},
        {"RecTime2000K", 9, 8},
        {"RecTime2000K", 0, 1},
        {"FMDeEmphTau", 49, 50},
        {"FMDeEmphTau", 301, 300},
        {"WFVel", 256, 255},
        {"WFVel", -1, 0},
        {"PalBright3", 256, 255},
        {"PalContrast11", -1, 0},
        {"MainAvgVal", 49, 50},
        {"SecAvgVal", 801, 800},
        {"NBVal", -49, -50},
        {"NBVal", -201, -200},
        {"NRVal", 99, 100},
        {"NRVal", 201, 200},
        {"VolVal", 1, 0},
        {"VolVal", -501, -500},
        {"PalUserX1", (1 << 20) + 1, 1 << 20},
        {"PalUserY2", -(1 << 20) - 1, -(1 << 20)},
        // Switches: any value but 0 is on, stored as 1.
        {"WinMaximized", 5, 1},
        {"TuneMode", -1, 1},
        {"AFCEnable", 2, 1},
        {"Preselector", 7, 1},
        {"AdcPreamp", -3, 1},
        {"MouseWheelReverse", 9, 1},
        // Numbers that name something: outside their range, the default.
        {"VComPort", 0, 10},
        {"VComPort", 257, 10},
        {"ClientPort", 4999, 8014},
        {"ClientPort", 65536, 8014},
        {"ServerLastPort", 1, 8014},
        // Indices into tables and lists fall back to their defaults.
        {"DdcSamplingRateIdx", 5, 2},
        {"DdcSamplingRateIdx", -1, 2},
        {"AttenuatorIdx", 4, 0},
        {"DemIdx", 9, 4},
        {"DemBwIdx1", 7, 5},
        {"DemWhStepIdx4", 9, 7},
        {"DemAgcIdx0", 4, 2},
        {"ExtDCOffsetIdx", 5, 0},
        {"ExtDCOffsetIdx", -1, 0},
        {"MainFFTIdx", 9, 8},
        {"MainFFTPhasesIdx", 3, 2},
        {"SnapIdx", 4, 3},
        {"CFStepIdx", 12, 7},
        {"RefScaleIdx", 5, 3},
        {"PaletteIDX", 12, 11},
        {"MemListIdx", 5, 1},
        {"StrDelayIdx", 6, 1},
        {"WFAgc", 3, 2},
        {"DispFnIdx", 2, 0},
        {"SecDispFnIdx", -1, 0},
        {"SmtrMode", 2, 0},
        {"NBType", 3, 0},
    };
    const std::vector<IntRow> rows = IntRows();
    for (const Case& c : cases) {
        // The stored value is written as plain decimal text, so INT_MAX and negative values reach
        // the parser unchanged.
        CStatus s = LoadFromLines(std::string(c.name) + "=" + std::to_string(c.stored) + "\n");
        EXPECT_EQ(RowNamed(rows, c.name).field(s), c.loaded) << c.name << " " << c.stored;
    }
    // The connect's wait, read only: 1 s .. a minute.
    EXPECT_EQ(LoadFromLines("NetConnTimeOut=0\n").NetConnTimeOut, 1);
    // NetConnTimeOut is clamped to 1..60 on load, even though it is never saved.
    EXPECT_EQ(LoadFromLines("NetConnTimeOut=61\n").NetConnTimeOut, 60);
}

TEST(CStatus, LoadKeepsTheWindowInsideTheWorkAreaAndAtLeastAtTheBaseSize) {
    struct Case {
        const char* lines;
        // Holds left, top, right and bottom, as kArea below shows: a 1600 x 970 area at (100, 30).
        CStatus::ScreenArea area;
        int x, y, w, h;
        int allDefault;
    };
    // A work area 1600 x 970 at (100, 30), below a panel and right of another.
    constexpr CStatus::ScreenArea kArea{100, 30, 1700, 1000};
    // Centring in kArea gives x = 100 + (1600 - 1024) / 2 = 388 and y = 30 + (970 - 620) / 2 =
    // 205. The farthest place that still fits is (1700 - 1024, 1000 - 620) = (676, 380).
    const Case cases[] = {
        {"", kArea, 100 + 288, 30 + 175, 1024, 620, 1},  // centred
        {"X=-5000\nY=-5000\n", kArea, 100, 30, 1024, 620, 1},
        {"X=5000\nY=5000\nW=1200\nH=700\n", kArea, 1700 - 1200, 1000 - 700, 1200, 700, 0},
        {"X=99\nY=29\n", kArea, 100, 30, 1024, 620, 1},
        {"X=676\nY=380\n", kArea, 676, 380, 1024, 620, 1},  // the bottom-right corner
        // Below the base size: the base size, which is the default.
        {"W=800\nH=300\n", kArea, 388, 205, 1024, 620, 1},
        // Larger than the area: the area, from its top-left corner.
        {"X=300\nY=300\nW=3000\nH=5000\n", kArea, 100, 30, 1600, 970, 0},
        {"W=2147483647\nH=2147483647\nX=2147483647\nY=2147483647\n", kArea, 100, 30, 1600, 970, 0},
        {"W=-2147483648\nH=-2147483648\nX=-2147483648\nY=-2147483648\n", kArea, 100, 30, 1024, 620, 1},
        // Never wider than 2560.
        {"X=100\nY=100\nW=3000\nH=1500\n", {0, 0, 3840, 2160}, 100, 100, 2560, 1500, 0},
        // An area lower than the window: at its top.
        {"Y=50\n", {0, 0, 1280, 600}, 128, 0, 1024, 620, 1},
        // An area no wider than the window: at its top-left corner, whatever was stored.
        {"X=50\nY=60\nW=1500\nH=900\n", {0, 0, 800, 600}, 0, 0, 1024, 620, 1},
        {"X=50\nY=60\n", {-1024, 40, 0, 808}, -1024, 40, 1024, 620, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        ScopedConfigHome home;
        WriteFile(home.Path() / "Quillmarsh s.r.l." / "Tolvane V5.ini",
                  std::string("[v5.0b - V5 alpha version]\n") + c.lines);
        CStatus s;
        // This overload takes the work area itself instead of a desktop size.
        s.Load(kTitle, c.area);
        EXPECT_EQ(s.X, c.x);
        EXPECT_EQ(s.Y, c.y);
        EXPECT_EQ(s.W, c.w);
        EXPECT_EQ(s.H, c.h);
        // The flag follows the repaired values: W=800 raised to 1024 counts as default, while a
        // window clamped to 1600 x 970 does not.
        EXPECT_EQ(s.AllDefault, c.allDefault);
    }
}

// Checks the values Load computes from the stored ones rather than reading them directly.
TEST(CStatus, LoadDerivesRateCalibrationConverterAndWindowPlace) {
    struct Case {
        const char* lines;
        int desktopW, desktopH;
        double rateKsps, calibrationDb;
        int converterHz;
        double converterDb;
        int x, y;
    };
    // Rate indices 0..4 give 125, 250, 500, 1000 and 2000 ksps. The preamp moves the S-meter
    // calibration from -4 to -7.5 dB. A converter index above 0 selects ExtDCOffset[idx - 1], with
    // its gain in thousandths of a dB (-15500 gives -15.5). On a 1025-wide desktop the centred x
    // is (1025 - 1024) / 2 = 0.
    const Case cases[] = {
        {"DdcSamplingRateIdx=0\n", 1920, 1080, 125.0, -4.0, 0, 0.0, 448, 230},
        {"DdcSamplingRateIdx=1\n", 1920, 1080, 250.0, -4.0, 0, 0.0, 448, 230},
        {"DdcSamplingRateIdx=3\n", 1920, 1080, 1000.0, -4.0, 0, 0.0, 448, 230},
        {"DdcSamplingRateIdx=4\nAdcPreamp=1\n", 1920, 1080, 2000.0, -7.5, 0, 0.0, 448, 230},
        // Centred: a work area lower than the window puts it at the top.
        {"ExtDCOffsetIdx=2\nExtDCOffset2=106000000\nExtDCGain2=-15500\nExtDCOffset1=5\n", 1025, 600,
         500.0, -4.0, 106000000, -15.5, 0, 0},
        {"ExtDCOffsetIdx=0\nExtDCOffset1=106000000\nExtDCGain1=-15500\nX=50\nY=60\n", 1024, 768,
         500.0, -4.0, 0, 0.0, 0, 0},
        {"X=50\nY=60\n", 800, 600, 500.0, -4.0, 0, 0.0, 0, 0},
        {"X=50\nY=60\n", 1280, 1024, 500.0, -4.0, 0, 0.0, 50, 60},
        // Sizes from a broken display system: no overflow, and the window where a screen
        // can show it (a work area beyond 2^24 pixels ends there).
        {"", 1920, INT_MIN, 500.0, -4.0, 0, 0.0, 448, 0},
        {"", INT_MAX, INT_MIN + 5, 500.0, -4.0, 0, 0.0, (1 << 24) - 1024, 0},
    };
    for (const Case& c : cases) {
        const CStatus s = LoadFromLines(c.lines, c.desktopW, c.desktopH);
        SCOPED_TRACE(c.lines);
        EXPECT_EQ(s.CurrentRateKsps, c.rateKsps);
        EXPECT_EQ(s.SmeterCalOffset, c.calibrationDb);
        EXPECT_EQ(s.ConverterOffset, c.converterHz);
        EXPECT_DOUBLE_EQ(s.ConverterGain, c.converterDb);
        EXPECT_EQ(s.X, c.x);
        EXPECT_EQ(s.Y, c.y);
    }
}

// RTTYCWRev is a bit pair: 2 sets CW, 1 sets RTTY, 3 sets both. Any non-zero FMDeEmphEnable turns
// the switch on.
TEST(CStatus, ReverseFlagsAndDeEmphasisSwitchComeFromTheirStoredForms) {
    struct Case {
        const char* lines;
        int cw, rtty, deemph;
    };
    const Case cases[] = {
        {"RTTYCWRev=1\n", 0, 1, 0},
        {"RTTYCWRev=2\n", 1, 0, 0},
        {"RTTYCWRev=3\nFMDeEmphEnable=5\n", 1, 1, 1},
        {"FMDeEmphEnable=-1\n", 0, 0, 1},
    };
    for (const Case& c : cases) {
        const CStatus s = LoadFromLines(c.lines);
        EXPECT_EQ(s.CwReverse, c.cw) << c.lines;
        EXPECT_EQ(s.RttyReverse, c.rtty) << c.lines;
        EXPECT_EQ(s.FMDeEmphEnable, c.deemph) << c.lines;
    }
}

// A non-numeric value, a line without '=', a key under another section, and control bytes are each
// ignored, so every value keeps its default and AllDefault stays 1.
TEST(CStatus, MalformedOrMissingFileGivesTheDefaults) {
    const CStatus s = LoadFromLines("CenterFreq=abc\nDemIdx\n[other]\nVolVal=3\n\x01\x02garbage\n");
    EXPECT_EQ(s.CenterFreq, 14000000);
    EXPECT_EQ(s.DemIdx, 4);
    EXPECT_EQ(s.VolVal, -100);
    EXPECT_EQ(s.AllDefault, 1);

    // A title that is no plain file name reaches no file: defaults, and a save that fails.
    ScopedConfigHome home;
    CStatus elsewhere;
    elsewhere.Load("../Tolvane V5", kDesktopW, kDesktopH);
    EXPECT_EQ(elsewhere.CenterFreq, 14000000);
    EXPECT_EQ(elsewhere.Save("../Tolvane V5"), -1);
}

// In these cases, a is the smallest power of two, at least 1024, not below the truncated 1.25 x
// (width - 205). The main index is 18 - log2(a), down to 0, and the IF index is three less, not
// below 0.
TEST(CStatus, ChooseFFTSizesFollowsTheDisplayWidth) {
    struct Case {
        int width;
        int mainIdx, ifIdx;
    };
    const Case cases[] = {
        {1024, 8, 5},                                     // a = 1024
        {1025, 7, 4},                                     // 1.25 x 820 = 1025: a = 2048
        {1920, 6, 3},                                     // 2143: a = 4096
        {2560, 6, 3},                                     // 2943: a = 4096
        {3482, 6, 3},                                     // 4096.25 truncates to 4096
        {3483, 5, 2},                                     // 4097: a = 8192
        {26420, 3, 0},                                    // 32768.75 truncates to 32768
        {26421, 2, 0},                                    // 32770: a = 65536, beyond every IF size
        {0, 8, 5},     {INT_MIN, 8, 5}, {INT_MAX, 0, 0},  // beyond every size
    };
    for (const Case& c : cases) {
        CStatus s;
        // Both indices start at -1 so the test can see that ChooseFFTSizes writes each of them.
        s.MainWidthIdx = s.IfWidthIdx = -1;
        s.ChooseFFTSizes(c.width);
        EXPECT_EQ(s.MainWidthIdx, c.mainIdx) << c.width;
        EXPECT_EQ(s.IfWidthIdx, c.ifIdx) << c.width;
    }
}

}  // namespace

// A server's or a recording's LO is not stored: the saved centre is the receiver's frequency as
// the stored converter (none, as those sources leave it) shows it, which the next load reads
// back. An LO above the signal mirrors the band.
TEST(CStatus, TheSavedCentreIsTheReceiversFrequencyThroughTheStoredConverter) {
    struct Case {
        int storedIdx;       // ExtDCOffsetIdx, with ExtDCOffset2 = -30 MHz
        int inUseOffsetHz;   // ConverterOffset: the LO the centre is shown through
        int centreHz;
        int savedHz;
    };
    // The receiver frequency is centre - offset for an offset at or above zero, and -offset -
    // centre for a negative one, which mirrors the band. For example, 100000000 - 85990000 =
    // 14010000. The stored converter is then applied the same way: with -30 MHz, 30000000 -
    // 14010000 = 15990000.
    const Case kCases[] = {
        {0, 100000000, 114010000, 14010000},
        {0, -100000000, 85990000, 14010000},
        {0, 0, 14010000, 14010000},
        {2, -30000000, 15990000, 15990000},
        {2, 0, 14010000, 15990000},
    };
    for (const Case& c : kCases) {
        ScopedConfigHome home;
        CStatus s;
        s.Load(kTitle, kDesktopW, kDesktopH);
        s.ExtDCOffset[1] = -30000000;
        s.ExtDCOffsetIdx = c.storedIdx;
        s.ConverterOffset = c.inUseOffsetHz;
        s.CenterFreq = c.centreHz;
        ASSERT_EQ(s.Save(kTitle), 0);
        CStatus loaded;
        loaded.Load(kTitle, kDesktopW, kDesktopH);
        EXPECT_EQ(loaded.CenterFreq, c.savedHz) << c.inUseOffsetHz << " " << c.centreHz;
        // Save converts only what it writes and leaves the running record's centre untouched.
        EXPECT_EQ(s.CenterFreq, c.centreHz);  // the running record keeps what it shows
    }
}

// The pair is the file's text: a load keeps it as written, valid or not (a pair that is not
// valid is refused where a session starts, never repaired), and a save leaves it as it is. A
// file without one gets the default pair, where a user then finds it.
TEST(CStatus, CipherPairIsKeptAsTheFileWritesIt) {
    const std::string section = "v5.0b - V5 alpha version";
    {
        ScopedConfigHome home;
        CStatus s;
        s.Load(kTitle, kDesktopW, kDesktopH);
        // With no file, both texts take the default pair, and a save writes that pair into the
        // file.
        EXPECT_EQ(s.CipherExponentEText, "9E03DEDA7161");
        EXPECT_EQ(s.CipherExponentDText, "0283DB305853");
        ASSERT_EQ(s.Save(kTitle), 0);
        const ProfileStore store("Quillmarsh s.r.l.", kTitle);
        EXPECT_EQ(store.GetProfileString(section, "CipherExponentE", ""), "9E03DEDA7161");
        EXPECT_EQ(store.GetProfileString(section, "CipherExponentD", ""), "0283DB305853");
    }
    // Texts of several forms, some not valid, including an empty one. Load and save carry each
    // exactly. D is absent from these files and takes the default.
    for (const char* text : {"1", "9e03deda7161", "1000000000000", "0x1234", "12G4", "-1",
                             "-2147483648", "0", ""}) {
        ScopedConfigHome home;
        WriteFile(home.Path() / "Quillmarsh s.r.l." / "Tolvane V5.ini",
                  "[" + section + "]\nCipherExponentE=" + text + "\n");
        CStatus s;
        s.Load(kTitle, kDesktopW, kDesktopH);
        EXPECT_EQ(s.CipherExponentEText, text);
        EXPECT_EQ(s.CipherExponentDText, "0283DB305853") << text;
        ASSERT_EQ(s.Save(kTitle), 0);
        const ProfileStore store("Quillmarsh s.r.l.", kTitle);
        EXPECT_EQ(store.GetProfileString(section, "CipherExponentE", "?"), text);
    }
}

// A pair edited in the file while the program runs is read at the next ReadCipherPair (every
// connect), and a save made before that read keeps the edit rather than the pair read last.
TEST(CStatus, CipherPairEditedInTheFileIsReadAgainAndNotSavedOver) {
    ScopedConfigHome home;
    const std::string section = "v5.0b - V5 alpha version";
    const auto file = home.Path() / "Quillmarsh s.r.l." / "Tolvane V5.ini";
    WriteFile(file,
              "[" + section + "]\nCipherExponentE=1D2C3B4A5967\nCipherExponentD=B545F80E5118\n");
    CStatus s;
    s.Load(kTitle, kDesktopW, kDesktopH);
    ASSERT_EQ(s.CipherExponentEText, "1D2C3B4A5967");

    // The file is replaced while the record is live, so only E is present in it.
    WriteFile(file, "[" + section + "]\nCipherExponentE=-1\n");
    // Save takes the pair from the file as it stands (E = -1), with D falling back to the record's
    // last-read value. The record's own texts stay unchanged.
    ASSERT_EQ(s.Save(kTitle), 0);
    const ProfileStore saved("Quillmarsh s.r.l.", kTitle);
    EXPECT_EQ(saved.GetProfileString(section, "CipherExponentE", "?"), "-1");
    // No D in the file when the save ran: the record's, as read last.
    EXPECT_EQ(saved.GetProfileString(section, "CipherExponentD", "?"), "B545F80E5118");
    EXPECT_EQ(s.CipherExponentEText, "1D2C3B4A5967");

    // Rereads the file now: E changes to -1, and D, which the file lacks, keeps the record's
    // value.
    s.ReadCipherPair();
    EXPECT_EQ(s.CipherExponentEText, "-1");
    EXPECT_EQ(s.CipherExponentDText, "B545F80E5118");

    // A record no load filled keeps its own pair.
    CStatus unloaded;
    unloaded.CipherExponentEText = "1";
    // The file in this home holds E = -1, yet an unloaded record's text stays "1".
    unloaded.ReadCipherPair();
    EXPECT_EQ(unloaded.CipherExponentEText, "1");
}
