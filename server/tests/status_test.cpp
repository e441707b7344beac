/*
 * Tests the server's settings record, CStatus: how Load reads the INI-style file in the per-user
 * config home, and how Save writes back only the server's own keys. Load prefers the [v2.0a]
 * section and reads [v1.1a] only when the newer section is missing or holds no key. It repairs
 * values outside their ranges and derives run-time values such as the rate, the calibration and
 * the window's place. The IntRows and kTextRows tables give each loaded value with its default and
 * a valid changed value; the tests load, change, save and reload through them. The password tests
 * cover hashing to argon2id when a password is set and at load, checking a client's 16-byte field,
 * and refusing stored hashes whose cost exceeds the record's limits. Each test makes its own
 * ScopedConfigHome, so no file carries over from one case to the next.
 */
#include "server/status.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/control/cipher_exponents.h"
#include "platform/profile_store.h"
#include "platform/tests/config_home_fixture.h"

namespace {

using platform::ProfileStore;
using platform::testing::ReadFile;
using platform::testing::ScopedConfigHome;
using platform::testing::WriteFile;
using Record = server::CStatus;

// The desktop most tests load against; the defaults in IntRows for X and Y are the centred place
// on this size.
constexpr int kDesktopW = 1920;
constexpr int kDesktopH = 1080;

// The file ProfileStore keeps for this company and program name under the fixture's home. Tests
// write raw text into it to set up a case, and read it back to look at what Load or Save left.
std::filesystem::path SettingsFile(const ScopedConfigHome& home) {
    return home.Path() / "Quillmarsh s.r.l." / "Tolvanesvr.ini";
}

// A record that hashes at the library's lowest cost, so that the tests stay fast.
std::unique_ptr<Record> NewRecord() {
    // Load hashes any clear password it finds, so these limits govern load time as well as
    // SetServerPassword.
    return std::make_unique<Record>(server::MinimumHashLimits());
}

// A record loaded from a settings file of the given text.
std::unique_ptr<Record> LoadFrom(const std::string& fileText) {
    // The home ends when this function returns; callers use only the fields already loaded into
    // the record.
    ScopedConfigHome home;
    WriteFile(SettingsFile(home), fileText);
    auto s = NewRecord();
    s->Load(kDesktopW, kDesktopH);
    return s;
}

// One integer the load reads: its name, its field, its default (on a 1920 x 1080 desktop)
// and a valid value other than the default.
struct IntRow {
    std::string name;
    // Returns a reference into the record, so one row both reads and writes its field, array
    // elements included.
    std::function<int&(Record&)> field;
    int defaultValue;
    // Differs from defaultValue and lies inside the load's range, so a round trip can tell a
    // loaded value from a default or from a repaired one.
    int changed;
};

// The field's own spelling becomes the row's name, which is also its key in the file.
#define ROW(f, def, changed)                                     \
    IntRow {                                                     \
#f, [](Record & s) -> int& { return s.f; }, def, changed \
    }

std::vector<IntRow> IntRows() {
    std::vector<IntRow> rows = {
        ROW(X, 448, 10),
        ROW(Y, 230, 20),
        ROW(MainFFTPhasesIdx, 0, 2),
        ROW(WFVel, 127, 200),
        ROW(WFAgc, 2, 1),
        ROW(WFMode, 1, 0),
        ROW(PalUserX1, 158, 1),
        ROW(PalUserY1, 178, 2),
        ROW(PalUserX2, 278, 3),
        ROW(PalUserY2, 6, 4),
        ROW(ShowOptDlg, 0, 1),
        ROW(RecTime0125K, 15, 80),
        ROW(RecTime0250K, 15, 40),
        ROW(RecTime0500K, 15, 20),
        ROW(RecTime1000K, 10, 9),
        ROW(RecTime2000K, 5, 8),
        ROW(AMPostAGC, 0, 1),
        ROW(AvgMainEnable, 1, 0),
        ROW(AvgSecEnable, 0, 1),
        ROW(NREnable, 0, 1),
        ROW(NBEnable, 0, 1),
        ROW(AFCEnable, 0, 1),
        ROW(RevWF, 1, 0),
        ROW(ShowdBs, 1, 0),
        ROW(PeakSrc, 0, 1),
        ROW(LevelBarPos, 0, 2),
        ROW(MkrUnits, 0, 1),
        ROW(MkrLogInterval, 3, 5),
        ROW(ExtDCFreq, 0, -106000000),
        ROW(AGCDrakeMode, 0, 1),
        ROW(AGCThreshold, 7, 1000),
        ROW(AGCRiseTime_ms, 25, 5),
        ROW(AMHighPass, 100, 5),
        ROW(CWPitch, 600, 700),
        ROW(RTTYPitch, 1360, 2125),
        ROW(VBFilterTaps, 128, 256),
        ROW(AudioLatency, 9, 12),
        ROW(AdcSamplingRate, 80000000, 79999987),
        ROW(DdcSamplingRateIdx, 0, 4),
        ROW(MainFFTIdx, 8, 0),
        ROW(CFStepIdx, 7, 11),
        ROW(CenterFreq, 14150000, 9650000),
        ROW(FreqOffset, 0, -1500),
        ROW(RefLevel, 0, -40),
        ROW(RefScaleIdx, 3, 4),
        ROW(AttenuatorIdx, 3, 0),
        ROW(PaletteIDX, 0, 11),
        ROW(MemListIdx, 1, 4),
        ROW(Preselector, 1, 0),
        ROW(AdcPreamp, 0, 1),
        ROW(AdcDither, 1, 0),
        ROW(DemIdx, 4, 8),
        ROW(DispFnIdx, 0, 1),
        ROW(SecDispFnIdx, 0, 1),
        ROW(TuneMode, 1, 0),
        ROW(SmtrMode, 0, 1),
        ROW(MainAvgVal, 150, 81),
        ROW(SecAvgVal, 150, 800),
        ROW(NBVal, -130, -90),
        ROW(NRVal, 130, 200),
        ROW(VolVal, -100, -55),
        ROW(VComPort, 10, 256),
        ROW(MouseWheelReverse, 0, 1),
        ROW(ServerMode, 1, 2),
        ROW(ServerPort, 8014, 9000),
        ROW(ServerBindIpAddr, 0, 1),
        ROW(ServerListOnDir, 1, 0),
        ROW(ServerAllowUnaut, 1, 0),
        ROW(ServerTimeoutUnaut, 10, 0),
        ROW(ServerTimeoutReconAfter, 5, 120),
    };
    // Defaults of the twelve palette entries. The changed values 250 - i and i stay within the
    // 0..255 that Load keeps, and each differs from its default.
    const int bright[] = {139, 28, 81, 23, 119, 17, 63, 28, 197, 121, 139, 127};
    const int contrast[] = {40, 40, 86, 86, 69, 11, 57, 28, 63, 75, 92, 162};
    for (int i = 0; i < 12; ++i) {
        // The lambda captures i by value, so each row refers to its own array element; the keys
        // run from PalBright0 to PalBright11.
        rows.push_back({"PalBright" + std::to_string(i),
                        [i](Record& s) -> int& { return s.PalBright[i]; }, bright[i], 250 - i});
        rows.push_back({"PalContrast" + std::to_string(i),
                        [i](Record& s) -> int& { return s.PalContrast[i]; }, contrast[i], i});
    }
    return rows;
}

#undef ROW

struct TextRow {
    const char* name;
    // A pointer to member, applied as (*s).*field, so one table serves both reading and assigning.
    std::string Record::*field;
    const char* defaultValue;
    const char* changed;
};

// The changed texts carry leading and trailing spaces, '=', ';', '#', a backslash and multi-byte
// UTF-8, so a round trip shows the file format keeps each of them exactly.
const TextRow kTextRows[] = {
    {"ServerNickName", &Record::ServerNickName, "", "Quill = 1"},
    {"ServerIpAddr", &Record::ServerIpAddr, "", "192.168.1.20"},
    {"ServerWelcomeMsg", &Record::ServerWelcomeMsg, "Welcome to my Tolvane server",
     " Hello; #all\\ "},
    {"ServerCountry", &Record::ServerCountry, "",
     "Brno/\xC4\x8C"
     "esko"},
    {"ServerLong", &Record::ServerLong, "", "16.606836"},
    {"ServerLat", &Record::ServerLat, "", "-49.195061"},
    {"ServerDomainName", &Record::ServerDomainName, "", "sdr.example.net"},
    {"DirectoryHost", &Record::DirectoryHost, "", "directory.example.org"},
};

// Writes every changed value of the tables into one section of the store.
void PutChangedValues(ProfileStore& store, std::string_view section) {
    // Writes only into the section named, so a test can fill the older section and leave the newer
    // one absent.
    for (const IntRow& r : IntRows()) store.WriteProfileInt(section, r.name, r.changed);
    for (const TextRow& t : kTextRows) store.WriteProfileString(section, t.name, t.changed);
}

const IntRow& RowNamed(const std::vector<IntRow>& rows, const std::string& name) {
    for (const IntRow& r : rows) {
        if (r.name == name) return r;
    }
    // An unknown name fails the test but still returns a usable reference, so rows must not be
    // empty.
    ADD_FAILURE() << "no row " << name;
    return rows.front();
}

// Names of the "[v2.0a]" section of a file, in file order.
std::vector<std::string> NamesOfServerSection(const std::string& fileText) {
    std::vector<std::string> names;
    bool inSection = false;
    size_t start = 0;
    // Splits on '\n', and a last line without one still counts. A header switches inSection on
    // only for the exact text [v2.0a], so keys of other sections are skipped.
    while (start < fileText.size()) {
        size_t end = fileText.find('\n', start);
        if (end == std::string::npos) end = fileText.size();
        const std::string line = fileText.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.front() == '[') {
            inSection = line == "[v2.0a]";
        } else if (inSection && line.find('=') != std::string::npos) {
            // Only the text before the first '=' is kept; lines without '=', blank ones included,
            // give no name.
            names.push_back(line.substr(0, line.find('=')));
        }
    }
    return names;
}

// With no file, Load returns 0, every value takes its default, and nothing is created in the home.
TEST(ServerStatus, FreshFileLoadsTheServerDefaultsAndWritesNothing) {
    ScopedConfigHome home;
    auto s = NewRecord();
    ASSERT_EQ(s->Load(kDesktopW, kDesktopH), 0);
    for (const IntRow& r : IntRows()) EXPECT_EQ(r.field(*s), r.defaultValue) << r.name;
    for (const TextRow& t : kTextRows) EXPECT_EQ((*s).*t.field, t.defaultValue) << t.name;
    EXPECT_EQ(s->ExtDCGain, 0.0);
    EXPECT_EQ(s->StrDelayIdx, 1);
    EXPECT_EQ(s->ConfiguredStrDelayIdx(), 1);
    EXPECT_EQ(s->ConfiguredAdcSamplingRate(), 80000000);
    EXPECT_EQ(s->CurrentRateKsps, 125.0);
    EXPECT_EQ(s->SmeterCalOffset, -4.0);
    EXPECT_EQ(s->ConverterOffset, 0);
    EXPECT_EQ(s->ConverterGain, 0.0);
    EXPECT_EQ(s->CipherExponents().e, cipher::kDefaultExponents.e);
    EXPECT_EQ(s->CipherExponents().d, cipher::kDefaultExponents.d);
    EXPECT_FALSE(s->HasServerPassword());
    // The run-time counters start at zero.
    EXPECT_EQ(s->sessionStamp.load(), 0u);
    EXPECT_EQ(s->unauthenticated.load(), 0);
    // Values the server neither reads nor writes keep the receiver program's defaults.
    EXPECT_EQ(s->W, 1024);
    EXPECT_EQ(s->ExtDCOffsetIdx, 0);
    EXPECT_EQ(s->ClientPort, 8014);
    // An empty home shows that Load created neither the file nor its folder.
    EXPECT_TRUE(std::filesystem::is_empty(home.Path()));

    // A record that was never loaded holds the same defaults, but for the centred window
    // and the run-time rate.
    const auto fresh = NewRecord();
    for (const IntRow& r : IntRows()) {
        // Unloaded, the record does not hold the centred place that the loaded defaults give.
        if (r.name == "X" || r.name == "Y") continue;
        EXPECT_EQ(r.field(*fresh), r.defaultValue) << r.name;
    }
    EXPECT_EQ(fresh->CurrentRateKsps, 500.0);
}

// Each case first writes the older section with every changed value. It then appends a newer
// section, or none, to the raw text.
TEST(ServerStatus, ReadsTheOlderSectionOnlyWhenTheNewOneIsMissing) {
    struct Case {
        const char* newSection;  // after the older section; nullptr: none
        bool fromOld;
        int port;
    };
    // A newer section holding even one key counts as present, so the old values are not read: an
    // invalid port there falls to the default 8014 rather than to the old 9000. Only a bare
    // header, or no header at all, reads the older section.
    const Case cases[] = {
        {"[v2.0a]\nServerPort=9001\n", false, 9001},
        {"[v2.0a]\nServerPort=0\n", false, 8014},
        {"[v2.0a]\nServerPort=junk\n", false, 8014},
        {"[v2.0a]\nStrDelayIdx=9\n", false, 8014},
        {"[v2.0a]\n", true, 9000},
        {nullptr, true, 9000},
    };
    const std::vector<IntRow> rows = IntRows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newSection ? c.newSection : "none");
        ScopedConfigHome home;
        {
            // The store's scope ends before the file is read and rewritten by hand below.
            ProfileStore store("Quillmarsh s.r.l.", "Tolvanesvr");
            PutChangedValues(store, "v1.1a");
            // A valid delay step in the older section, so the last check can show that it is never
            // taken.
            store.WriteProfileInt("v1.1a", "StrDelayIdx", 4);
            ASSERT_TRUE(store.Save());
        }
        WriteFile(SettingsFile(home), ReadFile(SettingsFile(home)) + (c.newSection ? c.newSection : ""));

        auto s = NewRecord();
        s->Load(kDesktopW, kDesktopH);
        for (const IntRow& r : rows) {
            // The port is checked per case below, since a present newer section decides it alone.
            if (r.name == "ServerPort") continue;
            EXPECT_EQ(r.field(*s), c.fromOld ? r.changed : r.defaultValue) << r.name;
        }
        for (const TextRow& t : kTextRows) {
            EXPECT_EQ((*s).*t.field, c.fromOld ? t.changed : t.defaultValue) << t.name;
        }
        EXPECT_EQ(s->ServerPort, c.port);
        // The stream delay step comes from the new section either way.
        EXPECT_EQ(s->StrDelayIdx, std::string(c.newSection ? c.newSection : "").find("StrDelayIdx=9") !=
                                              std::string::npos
                                      ? 9
                                      : 1);
    }
}

// A port of 0 (which no listener takes) in a full section: the default port, and every other
// value of the section loaded and saved back as it was.
TEST(ServerStatus, APortOfZeroTakesTheDefaultPortAndKeepsTheRestOfItsSection) {
    ScopedConfigHome home;
    const std::vector<IntRow> rows = IntRows();
    {
        ProfileStore store("Quillmarsh s.r.l.", "Tolvanesvr");
        PutChangedValues(store, "v2.0a");
        // 0 is outside the load's port range, so this key alone falls back.
        store.WriteProfileInt("v2.0a", "ServerPort", 0);
        store.WriteProfileString("v2.0a", "ServerPassword", "opensesame");
        ASSERT_TRUE(store.Save());
    }
    {
        // The load stores the password's hash; the exit's save keeps it.
        auto first = NewRecord();
        ASSERT_EQ(first->Load(kDesktopW, kDesktopH), 0);
        ASSERT_EQ(first->Save(), 0);
    }
    auto s = NewRecord();
    ASSERT_EQ(s->Load(kDesktopW, kDesktopH), 0);
    for (const IntRow& r : rows) EXPECT_EQ(r.field(*s), r.name == "ServerPort" ? 8014 : r.changed) << r.name;
    for (const TextRow& t : kTextRows) EXPECT_EQ((*s).*t.field, t.changed) << t.name;
    // The second argument is the byte count of the client's field, here the password's 10 bytes.
    EXPECT_TRUE(s->VerifyServerPassword("opensesame", 10));
}

// The file holds only the older section, so the first load falls back to it. The save then writes
// the newer section with the server's keys alone, and from then on that section is the one read.
TEST(ServerStatus, FirstSaveAfterAFallbackMakesTheNewSectionTheOneRead) {
    ScopedConfigHome home;
    WriteFile(SettingsFile(home),
              "[v1.1a]\nServerPort=9002\nServerNickName=Old\nCenterFreq=7100000\n"
              "VBFilterTaps=64\n");
    auto first = NewRecord();
    first->Load(kDesktopW, kDesktopH);
    EXPECT_EQ(first->ServerNickName, "Old");
    EXPECT_EQ(first->CenterFreq, 7100000);
    ASSERT_EQ(first->Save(), 0);

    auto second = NewRecord();
    second->Load(kDesktopW, kDesktopH);
    EXPECT_EQ(second->ServerPort, 9002);
    EXPECT_EQ(second->ServerNickName, "Old");
    EXPECT_EQ(second->VBFilterTaps, 64);
    // Only the old section holds the receiver values, and it is no longer read.
    EXPECT_EQ(second->CenterFreq, 14150000);
    const ProfileStore store("Quillmarsh s.r.l.", "Tolvanesvr");
    // The save leaves the older section as it was.
    EXPECT_EQ(store.GetProfileInt("v1.1a", "CenterFreq", 0), 7100000);
}

// Each case loads a file holding a port and one key. Values past a limit clamp to it, while table
// indices and numbers that name something fall back to their defaults. For example,
// ServerTimeoutUnaut clamps to 0..120, ServerTimeoutReconAfter to 2..120 and ExtDCFreq to plus or
// minus 960 MHz, INT_MAX included. The receiver program's switches (AdcPreamp -3, TuneMode 2,
// AMPostAGC 7) load as 1, while the server's own switches turn 2 and -1 into 0.
TEST(ServerStatus, LoadRepairsValuesOutsideTheirRanges) {
    struct Case {
        const char* name;
        int stored;
        int loaded;
    };
    const Case cases[] = {
        {"ServerTimeoutUnaut", 500, 120},
        {"ServerTimeoutUnaut", -1, 0},
        {"ServerTimeoutReconAfter", 1, 2},
        {"ServerTimeoutReconAfter", 121, 120},
        {"ExtDCFreq", -2000000000, -960000000},
        {"ExtDCFreq", INT_MAX, 960000000},
        {"ExtDCFreq", -960000000, -960000000},
        {"AMHighPass", 4, 5},
        {"AMHighPass", 19, 19},
        {"AMHighPass", 501, 500},
        {"AGCRiseTime_ms", 200, 100},
        {"AGCThreshold", 1001, 1000},
        {"CWPitch", 299, 300},
        {"VBFilterTaps", 777, 512},
        {"VBFilterTaps", 31, 32},
        {"MkrLogInterval", 9, 3},
        // Indices into tables and lists fall back to their defaults.
        {"DdcSamplingRateIdx", 5, 0},
        {"AttenuatorIdx", 4, 3},
        {"ServerMode", 3, 1},
        {"ServerMode", -1, 1},
        {"PaletteIDX", 12, 0},
        {"MainFFTPhasesIdx", 3, 0},
        {"DemIdx", 9, 4},
        {"WFAgc", 3, 2},
        {"WFMode", 2, 1},
        {"WFMode", -1, 1},
        // The receiver program's ranges for the values both programs read.
        {"AGCThreshold", -1, 0},
        {"CenterFreq", 1000000001, 1000000000},
        {"CenterFreq", -40000001, -40000000},
        {"FreqOffset", 2000001, 2000000},
        {"FreqOffset", -2000001, -2000000},
        {"RefLevel", 21, 20},
        {"RefLevel", -151, -150},
        {"WFVel", 256, 255},
        {"PalBright3", -1, 0},
        {"PalContrast11", 256, 255},
        {"PalUserX1", (1 << 20) + 1, 1 << 20},
        {"PalUserY2", -(1 << 20) - 1, -(1 << 20)},
        {"RecTime0125K", 81, 80},
        {"RecTime2000K", 0, 1},
        {"AudioLatency", 3, 4},
        {"AudioLatency", 21, 20},
        {"MainAvgVal", 49, 50},
        {"SecAvgVal", 801, 800},
        {"NBVal", -49, -50},
        {"NRVal", 99, 100},
        {"VolVal", 1, 0},
        {"AdcPreamp", -3, 1},
        {"TuneMode", 2, 1},
        {"AMPostAGC", 7, 1},
        // The ADC clock a client takes in the hello: within 10 % of 80 MHz.
        {"AdcSamplingRate", 71999999, 72000000},
        {"AdcSamplingRate", 88000001, 88000000},
        // Numbers that name something: outside their range, the default.
        {"VComPort", 0, 10},
        {"VComPort", 257, 10},
        {"ServerPort", 4999, 8014},
        {"ServerPort", 65536, 8014},
        // The server's own switches are on only at 1.
        {"ServerAllowUnaut", 2, 0},
        {"ServerAllowUnaut", -1, 0},
        {"ServerListOnDir", 2, 0},
        {"ServerBindIpAddr", 2, 0},
    };
    const std::vector<IntRow> rows = IntRows();
    for (const Case& c : cases) {
        // The case's key follows the port line. For the ServerPort cases, both a read of 8014 and
        // a repair of the bad value give 8014, so the check holds whichever of the two lines the
        // store takes.
        const auto s = LoadFrom(std::string("[v2.0a]\nServerPort=8014\n") + c.name + "=" +
                                std::to_string(c.stored) + "\n");
        EXPECT_EQ(RowNamed(rows, c.name).field(*s), c.loaded) << c.name << " " << c.stored;
    }
    // The server's stream delay has twelve steps.
    struct DelayCase {
        int stored, loaded;
    };
    // Valid steps run from 0 to 11, and 12 and -1 fall back to 1. ConfiguredStrDelayIdx follows
    // the loaded step.
    for (const DelayCase c : {DelayCase{11, 11}, {12, 1}, {-1, 1}, {0, 0}}) {
        const auto s = LoadFrom("[v2.0a]\nStrDelayIdx=" + std::to_string(c.stored) + "\n");
        EXPECT_EQ(s->StrDelayIdx, c.loaded) << c.stored;
        EXPECT_EQ(s->ConfiguredStrDelayIdx(), c.loaded) << c.stored;
    }
}

// The rate index gives 125 x 2^index kS/s. Index 4 with the preamp on also moves the calibration
// from -4 to -7.5 dB. ExtDCGain is stored in thousandths of a dB, so -15500 loads as -15.5, and
// both ConverterOffset and ConverterGain copy the converter values.
TEST(ServerStatus, LoadDerivesRateCalibrationConverterAndWindowPlace) {
    struct Case {
        const char* lines;
        int desktopW, desktopH;
        double rateKsps, calibrationDb;
        int converterHz;
        double converterDb;
        int x, y;
    };
    const Case cases[] = {
        {"DdcSamplingRateIdx=1\n", 1920, 1080, 250.0, -4.0, 0, 0.0, 448, 230},
        {"DdcSamplingRateIdx=2\n", 1920, 1080, 500.0, -4.0, 0, 0.0, 448, 230},
        {"DdcSamplingRateIdx=3\n", 1920, 1080, 1000.0, -4.0, 0, 0.0, 448, 230},
        {"DdcSamplingRateIdx=4\nAdcPreamp=1\n", 1920, 1080, 2000.0, -7.5, 0, 0.0, 448, 230},
        // Centred for the receiver program's window, then inside the desktop.
        {"ExtDCFreq=-30000000\nExtDCGain=-15500\n", 1025, 600, 125.0, -4.0, -30000000, -15.5, 0, 0},
        {"ExtDCFreq=106000000\nExtDCGain=2500\nX=50\nY=60\n", 1024, 768, 125.0, -4.0, 106000000,
         2.5, 0, 0},
        {"X=50\nY=60\n", 1280, 1024, 125.0, -4.0, 0, 0.0, 50, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        ScopedConfigHome home;
        WriteFile(SettingsFile(home), std::string("[v2.0a]\nServerPort=8014\n") + c.lines);
        auto s = NewRecord();
        // This overload takes a desktop size; the next test passes a work area instead.
        s->Load(c.desktopW, c.desktopH);
        EXPECT_EQ(s->CurrentRateKsps, c.rateKsps);
        EXPECT_EQ(s->SmeterCalOffset, c.calibrationDb);
        EXPECT_EQ(s->ConverterOffset, c.converterHz);
        EXPECT_DOUBLE_EQ(s->ConverterGain, c.converterDb);
        EXPECT_DOUBLE_EQ(s->ExtDCGain, c.converterDb);
        EXPECT_EQ(s->X, c.x);
        EXPECT_EQ(s->Y, c.y);
    }
}

TEST(ServerStatus, LoadKeepsTheWindowInsideTheWorkArea) {
    struct Case {
        const char* lines;
        Record::ScreenArea area;
        int x, y;
    };
    // A work area 1600 x 970 at (100, 30), below a panel and right of another; the window is
    // 550 x 515.
    constexpr Record::ScreenArea kArea{100, 30, 1700, 1000};
    // The default place is the area's corner plus (1600 - 1024) / 2 = 288 across and 175 down,
    // centring the receiver program's window. A stored place clamps so that the 550 x 515 window
    // stays inside: X = 5000 gives 1700 - 550 = 1150, and Y = 5000 gives 1000 - 515 = 485. INT_MAX
    // and INT_MIN in the file land on the same edges without overflow. With an area spanning
    // INT_MIN to INT_MAX, X comes out as 2^24 - 550.
    const Case cases[] = {
        // Where the receiver program's window would be centred.
        {"", kArea, 100 + 288, 30 + 175},
        {"X=-5000\nY=-5000\n", kArea, 100, 30},
        {"X=5000\nY=5000\n", kArea, 1700 - 550, 1000 - 515},
        {"X=1150\nY=485\n", kArea, 1150, 485},  // the bottom-right corner
        {"X=2147483647\nY=2147483647\n", kArea, 1150, 485},
        {"X=-2147483648\nY=-2147483648\n", kArea, 100, 30},
        // An area lower than the window: at its top.
        {"X=200\nY=50\n", {0, 0, 1280, 400}, 200, 0},
        // An area at most 1024 wide: at its top-left corner, whatever was stored.
        {"X=50\nY=60\n", {0, 0, 1024, 768}, 0, 0},
        {"X=50\nY=60\n", {-1024, 40, 0, 808}, -1024, 40},
        // Sizes from a broken display system: no overflow, and the window where a screen
        // can show it.
        {"", {0, 0, 1920, INT_MIN}, 448, 0},
        {"X=2147483647\n", {INT_MIN, 0, INT_MAX, 1080}, (1 << 24) - 550, 230},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        ScopedConfigHome home;
        WriteFile(SettingsFile(home), std::string("[v2.0a]\nServerPort=8014\n") + c.lines);
        auto s = NewRecord();
        s->Load(c.area);
        EXPECT_EQ(s->X, c.x);
        EXPECT_EQ(s->Y, c.y);
    }
}

// Save writes the [v2.0a] keys in a fixed order, and the file it writes has mode 0600.
TEST(ServerStatus, SaveWritesOnlyTheServerConfigurationInItsOrder) {
    ScopedConfigHome home;
    auto s = NewRecord();
    s->Load(kDesktopW, kDesktopH);
    ASSERT_EQ(s->Save(), 0);
    const std::vector<std::string> expected = {
        "VBFilterTaps",
        "X",
        "Y",
        "AdcSamplingRate",
        "ExtDCFreq",
        "ExtDCGain",
        "StrDelayIdx",
        "ServerMode",
        "ServerPort",
        "ServerNickName",
        "ServerBindIpAddr",
        "ServerIpAddr",
        "ServerWelcomeMsg",
        "ServerListOnDir",
        "ServerCountry",
        "ServerLong",
        "ServerLat",
        "ServerPassword",
        "ServerAllowUnaut",
        "ServerDomainName",
        "ServerTimeoutUnaut",
        "ServerTimeoutReconAfter",
        "CipherExponentE",
        "CipherExponentD",
        "DirectoryHost",
    };
    // Only names from [v2.0a] are compared, so the list also shows which keys Save leaves out,
    // CenterFreq among them.
    EXPECT_EQ(NamesOfServerSection(ReadFile(SettingsFile(home))), expected);
    struct stat st {};
    ASSERT_EQ(stat(SettingsFile(home).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Keys Save does not write keep their loaded text in the file, other sections included.
// AdcSamplingRate and StrDelayIdx are written from their configured copies, not from the fields a
// session changes.
TEST(ServerStatus, WhatAClientChangesNeverReachesTheStoredConfiguration) {
    ScopedConfigHome home;
    WriteFile(SettingsFile(home),
              "[v2.0a]\nServerPort=8014\nCenterFreq=7100000\nAttenuatorIdx=1\n"
              "AdcSamplingRate=80000123\nStrDelayIdx=2\nDemIdx=0\n[elsewhere]\nkeep=1\n");
    auto s = NewRecord();
    s->Load(kDesktopW, kDesktopH);
    // A session retunes, re-calibrates the ADC clock and changes the stream delay.
    s->CenterFreq = 9650000;
    s->AttenuatorIdx = 0;
    s->DemIdx = 5;
    s->AdcSamplingRate = 79000000;
    s->StrDelayIdx = 11;
    ASSERT_EQ(s->Save(), 0);

    const ProfileStore store("Quillmarsh s.r.l.", "Tolvanesvr");
    EXPECT_EQ(store.GetProfileInt("v2.0a", "CenterFreq", 0), 7100000);
    EXPECT_EQ(store.GetProfileInt("v2.0a", "AttenuatorIdx", 0), 1);
    EXPECT_EQ(store.GetProfileInt("v2.0a", "DemIdx", -1), 0);
    EXPECT_EQ(store.GetProfileInt("v2.0a", "AdcSamplingRate", 0), 80000123);
    EXPECT_EQ(store.GetProfileInt("v2.0a", "StrDelayIdx", 0), 2);
    EXPECT_EQ(store.GetProfileInt("elsewhere", "keep", 0), 1);

    // The server's own dialog changes both the session's value and the stored one.
    s->ConfigureAdcSamplingRate(80000456);
    s->ConfigureStrDelayIdx(3);
    EXPECT_EQ(s->AdcSamplingRate, 80000456);
    EXPECT_EQ(s->StrDelayIdx, 3);
    ASSERT_EQ(s->Save(), 0);
    auto loaded = NewRecord();
    loaded->Load(kDesktopW, kDesktopH);
    EXPECT_EQ(loaded->AdcSamplingRate, 80000456);
    EXPECT_EQ(loaded->StrDelayIdx, 3);
    EXPECT_EQ(loaded->CenterFreq, 7100000);
}

// Only keys that Save writes are changed here; the other rows of IntRows would come back as
// loaded.
TEST(ServerStatus, EveryServerValueSurvivesASaveAndTheNextLoad) {
    ScopedConfigHome home;
    auto saved = NewRecord();
    saved->Load(kDesktopW, kDesktopH);
    const char* const kSaved[] = {"VBFilterTaps",
                                  "X",
                                  "Y",
                                  "ServerMode",
                                  "ServerPort",
                                  "ServerBindIpAddr",
                                  "ServerListOnDir",
                                  "ServerAllowUnaut",
                                  "ServerTimeoutUnaut",
                                  "ServerTimeoutReconAfter"};
    const std::vector<IntRow> rows = IntRows();
    for (const char* name : kSaved)
        RowNamed(rows, name).field(*saved) = RowNamed(rows, name).changed;
    for (const TextRow& t : kTextRows) (*saved).*t.field = t.changed;
    // Sets ExtDCFreq, ExtDCGain and the Converter pair together; the gain is saved in thousandths
    // of a dB.
    saved->SetDownConverter(-106000000, -15.5);
    saved->ConfigureAdcSamplingRate(79999987);
    saved->ConfigureStrDelayIdx(11);
    // Written as given and read back as 12 upper-case hexadecimal digits, zero-padded on the left.
    saved->CipherExponentEText = "1234";
    saved->CipherExponentDText = "abcdef012345";
    // 16 bytes, the longest password accepted.
    ASSERT_TRUE(saved->SetServerPassword("Secret#16bytes!!"));
    ASSERT_EQ(saved->Save(), 0);

    auto loaded = NewRecord();
    ASSERT_EQ(loaded->Load(kDesktopW, kDesktopH), 0);
    for (const char* name : kSaved) {
        EXPECT_EQ(RowNamed(rows, name).field(*loaded), RowNamed(rows, name).changed) << name;
    }
    for (const TextRow& t : kTextRows) EXPECT_EQ((*loaded).*t.field, t.changed) << t.name;
    EXPECT_EQ(loaded->ExtDCFreq, -106000000);
    EXPECT_DOUBLE_EQ(loaded->ExtDCGain, -15.5);
    EXPECT_EQ(loaded->ConverterOffset, -106000000);
    EXPECT_DOUBLE_EQ(loaded->ConverterGain, -15.5);
    EXPECT_EQ(loaded->AdcSamplingRate, 79999987);
    EXPECT_EQ(loaded->StrDelayIdx, 11);
    // The pair as 12 hexadecimal digits.
    EXPECT_EQ(loaded->CipherExponentEText, "000000001234");
    EXPECT_EQ(loaded->CipherExponentDText, "ABCDEF012345");
    EXPECT_EQ(loaded->CipherExponents().e, 0x1234u);
    EXPECT_EQ(loaded->CipherExponents().d, 0xABCDEF012345u);
    // The stored hash text loads as it is, with no fresh salt.
    EXPECT_EQ(loaded->ServerPasswordHash(), saved->ServerPasswordHash());
    EXPECT_TRUE(loaded->VerifyServerPassword("Secret#16bytes!!", 16));
}

TEST(ServerStatus, ConverterGainSavesBackAsLoaded) {
    // Stored gains in thousandths of a dB whose product with 0.001, times 1000, lies just
    // below the integer; they must not drift by one at each start.
    for (const int stored : {-65526, -15500, 4007, 12299, 80000, -1}) {
        ScopedConfigHome home;
        WriteFile(SettingsFile(home),
                  "[v2.0a]\nServerPort=8014\nExtDCGain=" + std::to_string(stored) + "\n");
        auto s = NewRecord();
        s->Load(kDesktopW, kDesktopH);
        ASSERT_EQ(s->Save(), 0);
        const ProfileStore store("Quillmarsh s.r.l.", "Tolvanesvr");
        EXPECT_EQ(store.GetProfileInt("v2.0a", "ExtDCGain", 0), stored);
    }
    // Gains past the dialog's 80 dB either way, which no client would take in the hello,
    // are brought back to it.
    struct Case {
        int stored;
        double loadedDb;
    };
    for (const Case c : {Case{80001, 80.0}, {INT_MAX, 80.0}, {-80001, -80.0}, {INT_MIN, -80.0}}) {
        const auto s =
            LoadFrom("[v2.0a]\nServerPort=8014\nExtDCGain=" + std::to_string(c.stored) + "\n");
        EXPECT_DOUBLE_EQ(s->ExtDCGain, c.loadedDb) << c.stored;
        EXPECT_DOUBLE_EQ(s->ConverterGain, c.loadedDb) << c.stored;
    }
    // Clamps of the dialog's side.
    auto s = NewRecord();
    // The dialog's setter clamps the frequency to -960 MHz as the load does, and keeps a gain
    // within 80 dB as it was given.
    s->SetDownConverter(-2000000000, 12.3);
    EXPECT_EQ(s->ExtDCFreq, -960000000);
    EXPECT_EQ(s->ConverterOffset, -960000000);
    EXPECT_DOUBLE_EQ(s->ConverterGain, 12.3);
    for (const double db : {95.0, -95.0}) {
        s->SetDownConverter(0, db);
        // copysign gives +80 for 95 and -80 for -95, so one check covers both sides.
        EXPECT_DOUBLE_EQ(s->ExtDCGain, std::copysign(80.0, db));
        EXPECT_DOUBLE_EQ(s->ConverterGain, std::copysign(80.0, db));
    }
}

// ---- Password ----

TEST(ServerStatus, PasswordIsStoredOnlyAsASaltedHash) {
    ScopedConfigHome home;
    auto s = NewRecord();
    ASSERT_TRUE(s->SetServerPassword("tuner-42"));
    const std::string hash = s->ServerPasswordHash();
    // The hash is an argon2id string in the encoded form that carries its own parameters and salt;
    // the clear text appears neither in it nor in the file.
    EXPECT_TRUE(hash.starts_with("$argon2id$")) << hash;
    EXPECT_EQ(hash.find("tuner-42"), std::string::npos);
    ASSERT_EQ(s->Save(), 0);

    const std::string file = ReadFile(SettingsFile(home));
    EXPECT_EQ(file.find("tuner-42"), std::string::npos);
    // Stored verbatim as the value of ServerPassword.
    EXPECT_NE(file.find("ServerPassword=" + hash + "\n"), std::string::npos) << file;

    // The same password set again gets another salt.
    auto other = NewRecord();
    ASSERT_TRUE(other->SetServerPassword("tuner-42"));
    EXPECT_NE(other->ServerPasswordHash(), hash);
    EXPECT_TRUE(other->VerifyServerPassword("tuner-42", 8));

    // Passwords no client could send are refused and change nothing.
    EXPECT_FALSE(s->SetServerPassword("seventeen-bytes!!"));
    // An embedded NUL is refused too, as the client's field ends at its first NUL.
    EXPECT_FALSE(s->SetServerPassword(std::string("nul\0inside", 10)));
    EXPECT_EQ(s->ServerPasswordHash(), hash);
    // An empty one removes the password.
    EXPECT_TRUE(s->SetServerPassword(""));
    EXPECT_FALSE(s->HasServerPassword());
    ASSERT_EQ(s->Save(), 0);
    // With no password, Save writes an empty value, which is why the fallback "?" does not appear.
    EXPECT_EQ(ProfileStore("Quillmarsh s.r.l.", "Tolvanesvr")
                  .GetProfileString("v2.0a", "ServerPassword", "?"),
              "");
}

// A clear password in the section that is read gets hashed at Load and written back at once,
// before any Save. A clear password in the section not read is hashed or emptied too.
TEST(ServerStatus, PlainPasswordOfAnOlderFileIsHashedAtLoad) {
    struct Case {
        const char* text;
        const char* password;  // the one that verifies afterwards, or nullptr
    };
    const Case cases[] = {
        {"[v2.0a]\nServerPort=8014\nServerPassword=plain-new\n", "plain-new"},
        {"[v1.1a]\nServerPort=8014\nServerPassword=plain-old\n", "plain-old"},
        // The section not read is cleaned as well.
        {"[v1.1a]\nServerPassword=plain-old\n[v2.0a]\nServerPort=8014\n", nullptr},
        {"[v1.1a]\nServerPassword=plain-old\n[v2.0a]\nServerPort=8014\n"
         "ServerPassword=plain-new\n",
         "plain-new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ScopedConfigHome home;
        WriteFile(SettingsFile(home), c.text);
        auto s = NewRecord();
        ASSERT_EQ(s->Load(kDesktopW, kDesktopH), 0);
        EXPECT_EQ(s->HasServerPassword(), c.password != nullptr);
        if (c.password) {
            EXPECT_TRUE(s->VerifyServerPassword(c.password, std::strlen(c.password)));
        }
        const std::string file = ReadFile(SettingsFile(home));
        // Right after Load, with no Save yet, no clear text is left in the file.
        EXPECT_EQ(file.find("plain-"), std::string::npos) << file;
        const ProfileStore store("Quillmarsh s.r.l.", "Tolvanesvr");
        for (const char* section : {"v1.1a", "v2.0a"}) {
            const std::string stored = store.GetProfileString(section, "ServerPassword", "");
            EXPECT_TRUE(stored.empty() || stored.starts_with("$argon2id$")) << stored;
        }
        ASSERT_EQ(s->Save(), 0);
        EXPECT_EQ(ReadFile(SettingsFile(home)).find("plain-"), std::string::npos);

        // The hash now in the file loads as it is.
        auto again = NewRecord();
        again->Load(kDesktopW, kDesktopH);
        EXPECT_EQ(again->ServerPasswordHash(), s->ServerPasswordHash());
    }
}

// A password in the clear that the load cannot hash (limits the library refuses stand in for
// a library that cannot make one) stays in the file in the clear, the record holds none, and
// the load says so for the start to say.
TEST(ServerStatus, AClearPasswordTheLoadCannotHashIsSaid) {
    ScopedConfigHome home;
    const std::string text = "[v2.0a]\nServerPort=8014\nServerPassword=plain-new\n";
    WriteFile(SettingsFile(home), text);
    // Limits of zero make the library refuse to hash.
    Record s(server::PasswordHashLimits{0, 0});
    // -1 signals that a clear password was kept; ClearPasswordKept holds the text for the start to
    // report.
    EXPECT_EQ(s.Load(kDesktopW, kDesktopH), -1);
    EXPECT_FALSE(s.HasServerPassword());
    EXPECT_EQ(s.ClearPasswordKept(),
              "The server password is still in the clear in the settings file: it could not be "
              "hashed, and no password is set");
    // The file stays byte for byte as it was.
    EXPECT_EQ(ReadFile(SettingsFile(home)), text);

    auto hashed = NewRecord();
    ASSERT_EQ(hashed->Load(kDesktopW, kDesktopH), 0);
    // After a successful hash the message is empty.
    EXPECT_EQ(hashed->ClearPasswordKept(), "");
}

TEST(ServerStatus, VerifiesTheClientsPasswordFieldAgainstTheHash) {
    auto s = NewRecord();
    ASSERT_TRUE(s->SetServerPassword("abcdefghijklmnop"));  // 16 bytes, the field's size
    auto shortOne = NewRecord();
    ASSERT_TRUE(shortOne->SetServerPassword("secret12"));
    struct Case {
        const Record* record;
        std::string bytes;
        bool verifies;
    };
    // The field is read up to its first NUL or its 16th byte, whichever comes first. Trailing NULs
    // and anything after a NUL are ignored, a leading NUL leaves an empty password, and 16 bytes
    // with no NUL must match in full. A single changed letter or one byte too many or too few
    // fails.
    const Case cases[] = {
        {s.get(), "abcdefghijklmnop", true},   // 16 bytes without a terminator
        {s.get(), "abcdefghijklmnopq", true},  // 17 bytes: the 17th is not looked at
        {s.get(), "abcdefghijklmno", false},
        {s.get(), "abcdefghijklmnoP", false},
        {s.get(), "", false},
        {s.get(), std::string(16, '\0'), false},
        {shortOne.get(), "secret12", true},
        {shortOne.get(), std::string("secret12\0\0\0\0\0\0\0\0", 16), true},
        {shortOne.get(), std::string("secret12\0garbage", 16), true},
        {shortOne.get(), "sedtdj35cfoofr23h", false},
        {shortOne.get(), "Secret12", false},
        {shortOne.get(), "secret1", false},
        {shortOne.get(), "secret123", false},
        {shortOne.get(), std::string("\0secret12", 9), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.record->VerifyServerPassword(c.bytes.data(), c.bytes.size()), c.verifies)
            << c.bytes;
    }
    // A null pointer with a non-zero size verifies nothing.
    EXPECT_FALSE(shortOne->VerifyServerPassword(nullptr, 8));
}

// A stored hash states its own cost, and checking a client's password pays it on the
// connection's thread during the hand-shake. A hash that asks more than the server's own
// (2 passes over 64 MiB, one lane) is not taken: the record holds no password, so nothing is
// checked against it (at t = 1 000 000 one check would take days) and the load says so. The
// file keeps it as it was, through every save, until a new password is set.
TEST(ServerStatus, AStoredHashCostingMoreThanTheServersOwnLoadsAsNoPasswordAndStaysStored) {
    // A fixed salt-and-digest tail shared by every case, so only the parameters before it vary.
    const std::string tail = "$c29tZXNhbHRzb21lc2FsdA$aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGhhc2g";
    struct Case {
        const char* what;
        std::string hash;
        bool taken;
    };
    // Refused cases are any parameter above the server's own m=65536, t=2, p=1, in either variant,
    // with or without a version field, plus a number too long to parse. Accepted cases are equal
    // or lower costs.
    const Case cases[] = {
        {"t = 1 000 000", "$argon2id$v=19$m=65536,t=1000000,p=1" + tail, false},
        {"t = 2^32 - 1", "$argon2id$v=19$m=65536,t=4294967295,p=1" + tail, false},
        {"4 GiB", "$argon2id$v=19$m=4194304,t=2,p=1" + tail, false},
        {"64 MiB + 1 KiB", "$argon2id$v=19$m=65537,t=2,p=1" + tail, false},
        {"3 passes", "$argon2id$v=19$m=65536,t=3,p=1" + tail, false},
        {"two lanes", "$argon2id$v=19$m=65536,t=2,p=2" + tail, false},
        {"argon2i, t = 1 000 000", "$argon2i$v=19$m=4096,t=1000000,p=1" + tail, false},
        {"no version, t = 1 000 000", "$argon2id$m=65536,t=1000000,p=1" + tail, false},
        {"a number past 64 bits", "$argon2id$v=19$m=65536,t=99999999999999999999999,p=1" + tail, false},
        {"the server's own cost", "$argon2id$v=19$m=65536,t=2,p=1" + tail, true},
        {"less", "$argon2i$v=19$m=8,t=1,p=1" + tail, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedConfigHome home;
        WriteFile(SettingsFile(home), "[v2.0a]\nServerPort=8014\nServerPassword=" + c.hash + "\n");
        // InteractiveHashLimits sets the server's own cost as the ceiling, unlike the minimum that
        // NewRecord uses.
        Record s{server::InteractiveHashLimits()};
        ASSERT_EQ(s.Load(kDesktopW, kDesktopH), 0);
        EXPECT_EQ(s.HasServerPassword(), c.taken);
        // RefusedPasswordHash tells the start that a stored hash was set aside.
        EXPECT_EQ(s.RefusedPasswordHash(), !c.taken);
        if (c.taken) continue;
        EXPECT_FALSE(s.VerifyServerPassword("secret12", 8));
        // Save writes the refused hash back unchanged.
        ASSERT_EQ(s.Save(), 0);
        EXPECT_EQ(ProfileStore("Quillmarsh s.r.l.", "Tolvanesvr")
                      .GetProfileString("v2.0a", "ServerPassword", "?"),
                  c.hash);
    }

    // Kept through two starts, the first of which reads it from the older section; then
    // replaced by a new password. (A record of the lowest cost refuses the server's own cost,
    // and hashes the new password quickly.)
    const std::string own = "$argon2id$v=19$m=65536,t=2,p=1" + tail;
    ScopedConfigHome home;
    WriteFile(SettingsFile(home), "[v1.1a]\nServerPort=8014\nServerPassword=" + own + "\n");
    const auto stored = [] {
        return ProfileStore("Quillmarsh s.r.l.", "Tolvanesvr")
            .GetProfileString("v2.0a", "ServerPassword", "?");
    };
    // The first start reads the hash from [v1.1a] and saves it into [v2.0a], and the second start
    // reads it from there; both times it is refused and kept.
    for (int start = 0; start < 2; ++start) {
        auto s = NewRecord();
        ASSERT_EQ(s->Load(kDesktopW, kDesktopH), 0);
        EXPECT_TRUE(s->RefusedPasswordHash());
        EXPECT_FALSE(s->HasServerPassword());
        ASSERT_EQ(s->Save(), 0);
        EXPECT_EQ(stored(), own) << start;
    }
    // A new password replaces it; so does an empty one, which removes the password.
    for (const char* password : {"fresh-pw", ""}) {
        // The file is rewritten each round, so both passwords start from the refused hash.
        WriteFile(SettingsFile(home), "[v2.0a]\nServerPort=8014\nServerPassword=" + own + "\n");
        auto s = NewRecord();
        ASSERT_EQ(s->Load(kDesktopW, kDesktopH), 0);
        ASSERT_TRUE(s->SetServerPassword(password));
        ASSERT_EQ(s->Save(), 0);
        EXPECT_EQ(stored(), s->ServerPasswordHash()) << password;
        auto again = NewRecord();
        ASSERT_EQ(again->Load(kDesktopW, kDesktopH), 0);
        EXPECT_FALSE(again->RefusedPasswordHash());
        // An empty password leaves nothing that verifies, which *password != 0 expects.
        EXPECT_EQ(again->VerifyServerPassword(password, std::strlen(password)), *password != 0);
    }
}

// Four records with no password: one never set, one with an empty value in the file, one with a
// malformed hash, and one set and then cleared. No attempt verifies, not even one equal to the
// malformed hash's text.
TEST(ServerStatus, NothingVerifiesWithoutAStoredPassword) {
    const auto fresh = NewRecord();
    const auto loaded = LoadFrom("[v2.0a]\nServerPort=8014\nServerPassword=\n");
    const auto broken = LoadFrom("[v2.0a]\nServerPort=8014\nServerPassword=$argon2id$v=19$x\n");
    const auto cleared = NewRecord();
    ASSERT_TRUE(cleared->SetServerPassword("secret12"));
    ASSERT_TRUE(cleared->SetServerPassword(""));
    const std::string attempts[] = {"", std::string(16, '\0'), "secret12", "$argon2id$v=19$x"};
    for (const Record* r : {fresh.get(), loaded.get(), broken.get(), cleared.get()}) {
        for (const std::string& a : attempts) {
            EXPECT_FALSE(r->VerifyServerPassword(a.data(), a.size())) << a;
        }
    }
    // The empty stored value counts as no password at all.
    EXPECT_FALSE(fresh->HasServerPassword());
    EXPECT_FALSE(loaded->HasServerPassword());
}

}  // namespace
