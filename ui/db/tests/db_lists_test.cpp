/*
 * Tests the fixed-column readers of the HFCC and sked frequency lists, and the rules around them.
 * The rules covered are key-list capacity and byte order, frequency lookup and list limits, on-air
 * times and days, which folder station and user list files come from, the refusal of list files
 * that are not regular files, and the default data and share folders. Each test builds a fresh
 * list, either from in-memory streams of lines made by Line or from files written into a
 * ScratchFolder under a DbPaths of a data and a share folder. Entries are counted from 1:
 * LastIndex 0 means an empty list, and FindFrequency gives the entry or null. Tests that set
 * XDG_DATA_HOME put back its earlier value or unset it at the end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ui/db/db_hfcc.h"
#include "ui/db/db_sked.h"
#include "ui/db/tests/db_test_support.h"

namespace {

using ui::testing::Line;

// Sites put the code at column 0, the name at 4, latitude at 39 and longitude at 45; the ';'
// header is not one of the three codes the tests expect, and the last line ends in CRLF so the
// last field's carriage return is checked.
const std::string kSites =
    "; code name                           lat   long\n" +
    Line({{0, "ZZZ"}, {4, "Last"}, {39, "00N00"}, {45, "000E00"}}) + "\n" +  // out of order
    Line({{0, "ABC"}, {4, "Berlin  Tegel"}, {39, "52N31"}, {45, "013E17"}}) + "\n" +
    Line({{0, "SNG"}, {4, "Singapore Kranji"}, {39, "01N25"}, {45, "103E43"}}) + "\r\n";
// Broadcaster lines are a three-letter code, a blank and the name to the end of the line; the ';'
// header is not counted, and BBB's line ends in CRLF.
const std::string kBroadcasters =
    "; code name\n"
    "XYZ Radio Test International\n"
    "BBB Short\r\n";

// Follows the singly linked stations of an entry through next, in the list's own order, which the
// sked test below shows to be the reverse of file order.
std::vector<const CDbStation*> Chain(const CDbFreq& entry) {
    std::vector<const CDbStation*> chain;
    for (const CDbStation* s = entry.stations; s != nullptr; s = s->next) chain.push_back(s);
    return chain;
}

// Sites load before broadcasters; each case gets a new list so entries and stations never carry
// over from one case to the next.
std::unique_ptr<CDbHFCCFreqList> HfccWithKeys() {
    auto list = std::make_unique<CDbHFCCFreqList>();
    std::istringstream sites(kSites), broadcasters(kBroadcasters);
    list->LoadSites(sites);
    list->LoadBroadcasters(broadcasters);
    return list;
}

// HFCC columns: kHz right-aligned in 0..4, start at 6, end at 11, site code at 47, power at 51,
// azimuth at 56, days at 72, text at 102 and broadcaster at 117; "ignored" at 16 lies in no field.
const std::string kHfccOrdinary = Line({{0, " 9999"},
                                        {6, "0600"},
                                        {11, "0800"},
                                        {16, "ignored"},
                                        {47, "ABC"},
                                        {51, " 250"},
                                        {56, "    120"},
                                        {72, "1234567"},
                                        {102, "TEXTFIELD1"},
                                        {117, "XYZ"}});

// kHz 0 means the line must create no entry at all; a non-zero kHz with station false means the
// entry exists but has no station attached.
struct HfccCase {
    const char* name;
    std::string line;
    bool station;  // a station was added
    int kHz;
    int start, end, power, azimuth;
    std::string days, text, display;
};

// Days and text missing from a short line come back as blanks of their widths, 7 and 10. An
// unknown site code leaves the site part of the display blank. Power shows right-aligned in three
// places: 250 as "250", 50 as " 50", 1 as "  1". A bad start time or missing azimuth still leaves
// the frequency entry behind.
const HfccCase kHfccCases[] = {
    {"ordinary", kHfccOrdinary, true, 9999, 600, 800, 250, 120, "1234567", "TEXTFIELD1",
     "0600 0800 Radio Test International - Berlin  52N31 013E17 250 kW"},
    {"short line, no days or broadcaster",
     Line({{0, "15000"}, {6, "2300"}, {11, "0100"}, {47, "SNG"}, {51, "  50"}, {56, "     90"}}),
     true, 15000, 2300, 100, 50, 90, "       ", "          ",
     "2300 0100   - Singapore Kranji  01N25 103E43  50 kW"},
    {"unknown site code",
     Line({{0, " 6000"},
           {6, "0000"},
           {11, "2400"},
           {47, "QQQ"},
           {51, "   1"},
           {56, "0"},
           {117, "BBB"}}),
     true, 6000, 0, 2400, 1, 0, "       ", "          ", "0000 2400 Short -         1 kW"},
    {"comment", ";" + kHfccOrdinary.substr(1), false, 0, 0, 0, 0, 0, "", "", ""},
    {"start time not a number",
     Line({{0, " 7000"}, {6, "ab00"}, {11, "0800"}, {51, " 250"}, {56, "1"}}), false, 7000, 0, 0, 0,
     0, "", "", ""},
    {"azimuth missing", Line({{0, " 7100"}, {6, "0600"}, {11, "0800"}, {51, " 250"}}), false, 7100,
     0, 0, 0, 0, "", "", ""},
    {"frequency not a number", Line({{0, "abcde"}, {6, "0600"}, {11, "0800"}}), false, 0, 0, 0, 0,
     0, "", "", ""},
};

// ParseScheduleLine's result must equal whether a station was added, and each case then checks
// every parsed field and the formatted text.
TEST(HfccList, ParsesScheduleLinesAndFormatsThem) {
    for (const HfccCase& c : kHfccCases) {
        const auto list = HfccWithKeys();
        EXPECT_EQ(list->ParseScheduleLine(c.line), c.station) << c.name;
        if (c.kHz == 0) {
            EXPECT_EQ(list->LastIndex(), 0) << c.name;
            continue;
        }
        const CDbFreq* entry = list->FindFrequency(c.kHz);
        ASSERT_NE(entry, nullptr) << c.name;  // a started entry stays, even without stations
        if (!c.station) {
            EXPECT_EQ(entry->stations, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(entry->stations, nullptr) << c.name;
        // A reference dynamic_cast throws when the first station is of another kind, so the test
        // fails instead of reading the wrong fields.
        const auto& s = dynamic_cast<const CDbHFCCStation&>(*entry->stations);
        EXPECT_EQ(s.start, c.start) << c.name;
        EXPECT_EQ(s.end, c.end) << c.name;
        EXPECT_EQ(s.powerKw, c.power) << c.name;
        EXPECT_EQ(s.azimuth, c.azimuth) << c.name;
        EXPECT_EQ(std::string(s.days), c.days) << c.name;
        EXPECT_EQ(s.text, c.text) << c.name;
        // GetText is given the list because it looks the site and broadcaster codes up in the
        // list's keys to fill in their names and coordinates.
        EXPECT_EQ(s.GetText(*list), c.display) << c.name;
    }
}

// Loading sorts the codes, so FindCode gives an index into the sorted keys, or -1 when the exact
// code is absent.
TEST(HfccList, ReadsKeyFilesWithTheirFieldsAndSortsTheCodes) {
    const auto list = HfccWithKeys();
    const CDbKeyList& sites = *list->SiteKeys();
    ASSERT_EQ(sites.Count(), 3);
    const int zzz = sites.FindCode("ZZZ"), abc = sites.FindCode("ABC");
    ASSERT_GE(zzz, 0);  // found although the file lists it first
    ASSERT_GE(abc, 0);
    // ABD sits between ABC and the other codes, yet gives -1: the lookup matches only whole codes,
    // never the nearest one.
    EXPECT_EQ(sites.FindCode("ABD"), -1);
    const auto* berlin = static_cast<const CDbSite*>(sites.Key(abc).record);
    EXPECT_EQ(berlin->name, "Berlin ");  // the double blank ends the name, one blank kept
    EXPECT_EQ(berlin->field1, "52N31");
    EXPECT_EQ(berlin->field2, "013E17");
    // The carriage return of a CRLF line is not part of the last field.
    const auto* sng = static_cast<const CDbSite*>(sites.Key(sites.FindCode("SNG")).record);
    EXPECT_EQ(sng->name, "Singapore Kranji ");  // padding blanks end the name like a double
    EXPECT_EQ(sng->field2, "103E43");

    const CDbKeyList& brc = *list->BroadcasterKeys();
    ASSERT_EQ(brc.Count(), 2);
    EXPECT_EQ(static_cast<const CDbBrc*>(brc.Key(brc.FindCode("XYZ")).record)->name,
              "Radio Test International");
    EXPECT_EQ(static_cast<const CDbBrc*>(brc.Key(brc.FindCode("BBB")).record)->name, "Short");
}

TEST(HfccList, ShortAndOverlongKeyLinesReadSafely) {
    CDbHFCCFreqList list;
    // "AB" ends before its code does; a 300-character line whose dropped rest would parse
    // as a line of its own.
    std::string overlong = "LNG " + std::string(127, 'x') + "\n";
    overlong.insert(overlong.size() - 1, "XX2 Second");
    std::istringstream sites("AB\n" + overlong), brc("B\n");
    list.LoadSites(sites);
    list.LoadBroadcasters(brc);
    ASSERT_EQ(list.SiteKeys()->Count(), 2);
    EXPECT_EQ(list.SiteKeys()->FindCode("XX2"), -1);
    // A line shorter than a code gives a code padded with a blank to three characters, "AB ".
    const int ab = list.SiteKeys()->FindCode("AB ");
    ASSERT_GE(ab, 0);
    // Padding blanks end the name like a double blank.
    EXPECT_EQ(static_cast<const CDbSite*>(list.SiteKeys()->Key(ab).record)->name, " ");
    // "B" still yields one broadcaster key, although it has no name and is shorter than a code.
    ASSERT_EQ(list.BroadcasterKeys()->Count(), 1);
}

// Counting i in base 26 from AAA makes 1100 distinct codes in ascending order, so Sort leaves each
// at index i. BNJ is 676 + 13*26 + 9 = 1023, the last one the full list keeps.
TEST(KeyList, StopsAtItsCapacityAndComparesBytes) {
    CDbKeyList keys;
    int added = 0;
    for (int i = 0; i < 1100; ++i) {
        const char code[4] = {static_cast<char>('A' + i / 676),
                              static_cast<char>('A' + i / 26 % 26), static_cast<char>('A' + i % 26),
                              0};
        // Add answers false once the list is full, so added counts only the accepted codes.
        added += keys.Add(nullptr, code) ? 1 : 0;
    }
    EXPECT_EQ(added, CDbKeyList::kCapacity);
    keys.Sort();
    EXPECT_EQ(keys.FindCode("AAA"), 0);
    EXPECT_EQ(keys.FindCode("BNJ"), 1023);  // the last code that fits
    EXPECT_EQ(keys.FindCode("BNK"), -1);
    // Lower-case codes sort after upper-case ones byte by byte, and "aaa" is not found as "AAA".
    EXPECT_EQ(keys.FindCode("aaa"), -1);  // byte order, not case-folded
}

TEST(HfccList, OverlongScheduleLineDropsItsRest) {
    CDbHFCCFreqList list;
    std::string line = kHfccOrdinary;
    // The ordinary line is padded to 255 characters, so the second line's fields start at column
    // 255 of one long line.
    line.resize(255, ' ');
    line += Line({{0, "12345"}, {6, "0100"}, {11, "0200"}, {51, "   1"}, {56, "1"}});
    std::istringstream in(line + "\n");
    list.LoadSchedule(in);
    // Only 9999 makes an entry: the text past the read limit is thrown away, not parsed as a line
    // of 12345.
    EXPECT_EQ(list.LastIndex(), 1);
    EXPECT_EQ(list.FindFrequency(12345), nullptr);
}

// Sked columns: kHz from 0, start at 14, end at 19, country at 30, name at 34, language at 59,
// target at 63 and remark at 75. The ".5" of 9999.5 is not kept, since the case expects 9999. The
// "1 3 5" at 24 is not taken as days: every case expects all seven.
const std::string kSkedOrdinary = Line({{0, "  9999.5"},
                                        {14, "0600"},
                                        {19, "0800"},
                                        {24, "1 3 5"},
                                        {30, "D"},
                                        {34, "Deutsche Welle  Relay"},
                                        {59, "G"},
                                        {63, "Eu"},
                                        {67, "ignored"},
                                        {75, "rem"}});

struct SkedCase {
    const char* name;
    std::string line;
    bool station;
    int kHz;
    int start, end;
    std::string country, station_name, language, target, remark, display;
};

// Cutting at 40 characters leaves "Deutsc" in columns 34..39, read as "Deutsc " with language,
// target and remark empty. A 24-letter name is kept without a trailing blank. The remark keeps
// seven characters, so "more" at 82 is dropped. Lines that start with ';' or a letter, and empty
// lines, make no entry.
const SkedCase kSkedCases[] = {
    {"ordinary", kSkedOrdinary, true, 9999, 600, 800, "D", "Deutsche Welle ", "G", "Eu", "rem",
     "0600 0800 Deutsche Welle  - D (G)   rem"},
    {"40 characters", kSkedOrdinary.substr(0, 40), true, 9999, 600, 800, "D", "Deutsc ", "", "", "",
     "0600 0800 Deutsc  - D ()   "},
    {"full-width fields",
     Line({{0, "21500"},
           {14, "2300"},
           {19, "0100"},
           {30, "USA"},
           {34, "ABCDEFGHIJKLMNOPQRSTUVWX"},
           {59, "Eng"},
           {63, "NAmX"},
           {75, "REMARKS"},
           {82, "more"}}),
     true, 21500, 2300, 100, "USA", "ABCDEFGHIJKLMNOPQRSTUVWX", "Eng", "NAmX", "REMARKS",
     "2300 0100 ABCDEFGHIJKLMNOPQRSTUVWX - USA (Eng)   REMARKS"},
    {"comment", "; 9999 0600 0800", false, 0, 0, 0, "", "", "", "", "", ""},
    {"letters first", "kHz  start end", false, 0, 0, 0, "", "", "", "", "", ""},
    {"empty", "", false, 0, 0, 0, "", "", "", "", "", ""},
    {"end time missing", Line({{0, "7000"}, {14, "0600"}}), false, 7000, 0, 0, "", "", "", "", "",
     ""},
};

TEST(SkedList, ParsesLinesAndFormatsThem) {
    for (const SkedCase& c : kSkedCases) {
        CDbSkedFreqList list;
        EXPECT_EQ(list.ParseLine(c.line), c.station) << c.name;
        if (c.kHz == 0) {
            EXPECT_EQ(list.LastIndex(), 0) << c.name;
            continue;
        }
        const CDbFreq* entry = list.FindFrequency(c.kHz);
        ASSERT_NE(entry, nullptr) << c.name;
        if (!c.station) {
            EXPECT_EQ(entry->stations, nullptr) << c.name;
            continue;
        }
        const auto& s = dynamic_cast<const CDbSkedStation&>(*entry->stations);
        EXPECT_EQ(s.start, c.start) << c.name;
        EXPECT_EQ(s.end, c.end) << c.name;
        EXPECT_EQ(s.country, c.country) << c.name;
        EXPECT_EQ(s.name, c.station_name) << c.name;
        EXPECT_EQ(s.language, c.language) << c.name;
        EXPECT_EQ(s.target, c.target) << c.name;
        EXPECT_EQ(s.remark, c.remark) << c.name;
        // A sked station is on air every day, whatever the line holds at the days column.
        EXPECT_EQ(std::string(s.days), "1234567") << c.name;
        EXPECT_EQ(s.GetText(list), c.display) << c.name;
    }
}

// Each new station of a frequency goes to the head of its chain, so the second line's station
// comes first.
TEST(SkedList, ChainsAFrequencysStationsInReverseFileOrder) {
    CDbSkedFreqList list;
    std::istringstream in(Line({{0, "5000"}, {14, "0000"}, {19, "0100"}, {34, "First"}}) + "\n" +
                          Line({{0, "5000"}, {14, "0100"}, {19, "0200"}, {34, "Second"}}) + "\r\n" +
                          Line({{0, "6000"}, {14, "0000"}, {19, "0100"}}));
    list.Load(in);
    // Both 5000 lines share one entry and 6000 adds the second, even though its line has no line
    // feed.
    ASSERT_EQ(list.LastIndex(), 2);
    const auto chain = Chain(*list.FindFrequency(5000));
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(dynamic_cast<const CDbSkedStation&>(*chain[0]).name, "Second ");
    EXPECT_EQ(dynamic_cast<const CDbSkedStation&>(*chain[1]).name, "First ");
    EXPECT_NE(list.FindFrequency(6000), nullptr);  // the last line has no line feed
}

// The lookup must find every stored frequency from the lowest, 100, to the highest, 29999, and
// nothing below or above them.
TEST(FrequencyLookup, FindsEveryFrequencyIncludingTheHighest) {
    CDbSkedFreqList list;
    const int kHz[] = {100, 153, 999, 5000, 9999, 10000, 29999};
    for (int f : kHz) list.ParseLine(Line({{0, std::to_string(f)}, {14, "0000"}, {19, "2400"}}));
    for (int f : kHz) {
        const CDbFreq* entry = list.FindFrequency(f);
        ASSERT_NE(entry, nullptr) << f;
        EXPECT_EQ(entry->kHz, f);
    }
    EXPECT_EQ(list.FindFrequency(0), nullptr);  // entry 0 is no frequency
    EXPECT_EQ(list.FindFrequency(99), nullptr);
    EXPECT_EQ(list.FindFrequency(30000), nullptr);
}

// A line joins an existing entry only when that entry's frequency matches the last one added, so
// the second 100 starts a third entry. The lookup reaches just one of the two 100 entries, each
// holding a single station.
TEST(FrequencyLookup, NonConsecutiveDuplicatesMakeTwoEntries) {
    CDbSkedFreqList list;
    for (int f : {100, 200, 100}) {
        list.ParseLine(Line({{0, std::to_string(f)}, {14, "0000"}, {19, "2400"}}));
    }
    EXPECT_EQ(list.LastIndex(), 3);
    const CDbFreq* found = list.FindFrequency(100);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Chain(*found).size(), 1u);  // only one of the two entries is reached
}

TEST(FrequencyLookup, AFullListIgnoresLaterFrequencies) {
    // Frequencies 1 to capacity+5 are offered one each. LastIndex ends at capacity-1 because slot
    // 0 is never a frequency, so frequency capacity-1 is the last kept and capacity is refused.
    auto fill = [](auto& list, int capacity, auto parse) {
        for (int f = 1; f <= capacity + 5; ++f) parse(list, f);
        EXPECT_EQ(list.LastIndex(), capacity - 1);
        EXPECT_NE(list.FindFrequency(capacity - 1), nullptr);
        EXPECT_EQ(list.FindFrequency(capacity), nullptr);
    };
    CDbSkedFreqList sked;
    auto skedLine = [](int f, const char* start) {
        return Line({{0, std::to_string(f)}, {14, start}, {19, "2400"}});
    };
    fill(sked, 8192, [&](CDbSkedFreqList& l, int f) { l.ParseLine(skedLine(f, "0000")); });
    // Lines of the last frequency are still taken; a new one is not.
    EXPECT_TRUE(sked.ParseLine(skedLine(8191, "0100")));
    EXPECT_EQ(Chain(*sked.FindFrequency(8191)).size(), 2u);
    // A new frequency has no free entry left, so ParseScheduleLine-style refusal shows as false.
    EXPECT_FALSE(sked.ParseLine(skedLine(9000, "0000")));

    CDbHFCCFreqList hfcc;
    fill(hfcc, 4096, [](CDbHFCCFreqList& l, int f) {
        std::string kHz = std::to_string(f);
        // HFCC frequencies are right-aligned in five columns: 42 becomes "   42".
        kHz.insert(0, 5 - kHz.size(), ' ');
        l.ParseScheduleLine(Line({{0, kHz}, {6, "0000"}, {11, "2400"}, {51, "1"}, {56, "1"}}));
    });
}

// Start counts as on air and end does not. When start is later than end the span wraps past
// midnight: 2300..0100 is on at 2330 and 0030, off at 0100 and 2259.
TEST(OnAir, FollowsTimesAcrossMidnight) {
    CDbSkedStation s;
    s.start = 2300;
    s.end = 100;
    struct Case {
        int hhmm;
        bool onAir;
    };
    for (const Case c : {Case{30, true}, Case{2330, true}, Case{2300, true}, Case{100, false},
                         Case{2259, false}, Case{1200, false}}) {
        EXPECT_EQ(s.IsOnAir(c.hhmm, '4'), c.onAir) << c.hhmm;
    }
    s.start = 600;
    s.end = 800;
    for (const Case c : {Case{559, false}, Case{600, true}, Case{759, true}, Case{800, false}}) {
        EXPECT_EQ(s.IsOnAir(c.hhmm, '4'), c.onAir) << c.hhmm;
    }
}

// Each weekday digit in the days field makes the station on air that day. "abcdefg" counts as
// every day, all blanks as none, and "24 7" as days 2 and 4 only.
TEST(OnAir, ReadsTheDaysField) {
    struct Case {
        const char* days;
        const char* onAirDays;
    };
    const Case kCases[] = {
        {"135    ", "135"}, {"1234567", "1234567"}, {"abcdefg", "1234567"},
        {"7      ", "7"},   {"       ", ""},        {"24 7   ", "24"},
    };
    for (const Case& c : kCases) {
        CDbHFCCStation s;
        s.start = 0;
        s.end = 2400;
        // days is a fixed char array; snprintf bounds the copy by its size and ends it with a
        // zero.
        std::snprintf(s.days, sizeof s.days, "%s", c.days);
        for (char d = '1'; d <= '7'; ++d) {
            const bool expected = std::string(c.onAirDays).find(d) != std::string::npos;
            EXPECT_EQ(s.IsOnAir(1200, d), expected) << c.days << " on " << d;
        }
    }
}

// Only the share folder has files at first, so both lists read them. A sked.txt written in the
// data folder then shadows the share copy: 7000 is found and 9000 is not.
TEST(StationFiles, ComeFromTheDataFolderElseTheShareFolder) {
    ui::testing::ScratchFolder root;
    const ui::DbPaths paths{root.Path() / "data", root.Path() / "share"};
    const std::string sked9 = Line({{0, "9000"}, {14, "0000"}, {19, "2400"}}) + "\n";
    const std::string sked7 = Line({{0, "7000"}, {14, "0000"}, {19, "2400"}}) + "\n";
    ui::testing::WriteFile(paths.shareFolder / "sked.txt", sked9);
    ui::testing::WriteFile(paths.shareFolder / "hfcc.txt",
                           Line({{0, " 6000"}, {6, "0000"}, {11, "2400"}, {51, "1"}, {56, "1"}}));
    {
        CDbSkedFreqList sked("", paths);
        EXPECT_TRUE(sked.IsLoaded());
        EXPECT_NE(sked.FindFrequency(9000), nullptr);
        CDbHFCCFreqList hfcc(paths);
        EXPECT_NE(hfcc.FindFrequency(6000), nullptr);
    }
    ui::testing::WriteFile(paths.dataFolder / "sked.txt", sked7);
    CDbSkedFreqList sked("", paths);
    EXPECT_NE(sked.FindFrequency(7000), nullptr);
    EXPECT_EQ(sked.FindFrequency(9000), nullptr);
    // A missing file leaves the list empty.
    CDbSkedFreqList none("", ui::DbPaths{root.Path() / "nothing", root.Path() / "nothing"});
    EXPECT_FALSE(none.IsLoaded());
    EXPECT_EQ(none.LastIndex(), 0);
}

// A relative name is taken in the data folder and an absolute one as it stands. LoadNamed gives 1
// once the list is loaded, 0 when nothing could be read.
TEST(UserLists, TakeRelativeNamesInTheDataFolderAndLoadOnce) {
    ui::testing::ScratchFolder root;
    const ui::DbPaths paths{root.Path() / "data", root.Path() / "share"};
    ui::testing::WriteFile(paths.dataFolder / "userlist1.txt",
                           Line({{0, "3000"}, {14, "0000"}, {19, "2400"}}));
    ui::testing::WriteFile(root.Path() / "elsewhere.txt",
                           Line({{0, "4000"}, {14, "0000"}, {19, "2400"}}));
    ui::testing::WriteFile(paths.shareFolder / "sked.txt",
                           Line({{0, "5000"}, {14, "0000"}, {19, "2400"}}));

    CDbUserFreqList user1(paths);  // "dontinit": nothing read yet
    EXPECT_FALSE(user1.IsLoaded());
    EXPECT_EQ(user1.LastIndex(), 0);
    EXPECT_EQ(user1.LoadNamed("userlist1.txt"), 1);
    EXPECT_NE(user1.FindFrequency(3000), nullptr);
    // Already loaded, the list answers 1 without reading elsewhere.txt, so 4000 stays absent.
    EXPECT_EQ(user1.LoadNamed((root.Path() / "elsewhere.txt").string()), 1);  // once only
    EXPECT_EQ(user1.FindFrequency(4000), nullptr);

    CDbUserFreqList user2(paths);
    EXPECT_EQ(user2.LoadNamed((root.Path() / "elsewhere.txt").string()), 1);
    EXPECT_NE(user2.FindFrequency(4000), nullptr);
    CDbUserFreqList missing(paths);
    // Neither a name missing from the data folder nor an empty name loads anything; both give 0.
    EXPECT_EQ(missing.LoadNamed("userlist2.txt"), 0);
    EXPECT_EQ(missing.LoadNamed(""), 0);
}

// A list file that is not a regular file is refused unread (a FIFO is never waited on,
// /dev/zero never read), named once by TakeRefusals, and the list stays empty; once a regular
// file takes its place it loads.
TEST(ListFiles, ThatAreNotRegularFilesAreRefusedAndNamedOnce) {
    ui::testing::ScratchFolder root;
    const ui::DbPaths paths{root.Path() / "data", root.Path() / "share"};
    std::filesystem::create_directories(paths.dataFolder);
    const std::filesystem::path fifo = paths.dataFolder / "fifo.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directories(paths.dataFolder / "folder.txt");
    const std::filesystem::path big = paths.dataFolder / "big.txt";
    ui::testing::WriteFile(big, "");
    // resize_file makes the file one byte over kMaxFileBytes without writing its bytes; the
    // refusal text gives the limit as 16 MiB.
    std::filesystem::resize_file(big, CDbFreqList::kMaxFileBytes + 1);
    const std::string line = Line({{0, "3000"}, {14, "0000"}, {19, "2400"}});

    const struct {
        std::string name;
        std::string why;
    } kCases[] = {
        {"/dev/zero", "/dev/zero is not a regular file (a character device)"},
        {"fifo.txt", fifo.string() + " is not a regular file (a FIFO)"},
        {"folder.txt", (paths.dataFolder / "folder.txt").string() + " is not a regular file (a folder)"},
        {"big.txt", big.string() + " is larger than 16 MiB"},
    };
    for (const auto& c : kCases) {
        CDbUserFreqList list(paths);
        EXPECT_EQ(list.LoadNamed(c.name), 0) << c.name;
        EXPECT_EQ(list.LastIndex(), 0) << c.name;
        // TakeRefusals hands back the refusals gathered since the last call and clears them, which
        // is why the second call after the same refusal is empty.
        EXPECT_EQ(list.TakeRefusals(), std::vector<std::string>{c.why}) << c.name;
        EXPECT_EQ(list.LoadNamed(c.name), 0) << c.name;
        EXPECT_TRUE(list.TakeRefusals().empty()) << c.name;  // told once
        // /dev/zero cannot be swapped for a list file. The other names are removed (an empty
        // folder included) and rewritten as a one-line file, which then loads.
        if (c.name[0] != '/') {
            std::filesystem::remove(paths.dataFolder / c.name);
            ui::testing::WriteFile(paths.dataFolder / c.name, line);
            EXPECT_EQ(list.LoadNamed(c.name), 1) << c.name;
            EXPECT_NE(list.FindFrequency(3000), nullptr) << c.name;
        }
    }

    // The station files of the data folder are held to the same check.
    for (const char* name : {"site.txt", "broadcas.txt", "hfcc.txt", "sked.txt"}) {
        // Each station file in the data folder becomes a link to /dev/zero, so the check must look
        // at what a link leads to, not at the link itself.
        std::filesystem::create_symlink("/dev/zero", paths.dataFolder / name);
    }
    CDbHFCCFreqList hfcc(paths);
    // The HFCC list reads site.txt, broadcas.txt and hfcc.txt, and refuses each of them; the sked
    // list reads only sked.txt.
    EXPECT_EQ(hfcc.TakeRefusals().size(), 3u);
    EXPECT_EQ(hfcc.LastIndex(), 0);
    CDbSkedFreqList sked("", paths);
    EXPECT_EQ(sked.TakeRefusals(),
              std::vector<std::string>{(paths.dataFolder / "sked.txt").string() +
                                       " is not a regular file (a character device)"});
}

// With no station file of the user's, the program reads the installed copy's, from
// <prefix>/share/tolvane, never from a folder at the root of the file system.
TEST(ShareFolder, IsTheShareFolderUnderTheInstallPrefix) {
    ui::testing::ScratchFolder root;
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old ? old : "";
    // The data folder is pointed at an empty scratch folder, so the station file can come only
    // from the share folder.
    setenv("XDG_DATA_HOME", root.Path().c_str(), 1);
    const ui::DbPaths paths = ui::DefaultDbPaths();
    // TOLVANE_TEST_INSTALL_PREFIX comes from the build; the share folder must be tolvane under its
    // share.
    const std::filesystem::path share =
        std::filesystem::path(TOLVANE_TEST_INSTALL_PREFIX) / "share" / "tolvane";
    EXPECT_EQ(paths.shareFolder, share);
    EXPECT_EQ(ui::StationFile(paths, "site.txt"), share / "site.txt");
    // The earlier XDG_DATA_HOME is put back, or unset when there was none, so later tests see the
    // environment they started with.
    if (old) {
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

TEST(DataFolder, FollowsXdgDataHome) {
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old ? old : "";
    // An absolute XDG_DATA_HOME is used as it stands, with tolvane below it.
    setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(ui::DefaultDbPaths().dataFolder, std::filesystem::path("/srv/data/tolvane"));
    setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: the home folder's
    const char* home = std::getenv("HOME");
    // The fallback to HOME's .local/share/tolvane is checked only when HOME is set and absolute.
    if (home != nullptr && std::filesystem::path(home).is_absolute()) {
        EXPECT_EQ(ui::DefaultDbPaths().dataFolder,
                  std::filesystem::path(home) / ".local/share/tolvane");
    }
    if (old) {
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

}  // namespace
